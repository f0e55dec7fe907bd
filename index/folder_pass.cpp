// TIndex: the folder pass of an indexing run (scan, extract, add in batches of 50) and the
// purge of entries whose files are gone. Linked only into the indexer (vexa_folder_pass),
// since it pulls in the document filters.
//
// Files whose extraction failed or gave no text are remembered in the table SKIPPED
// (created by the first pass that needs it; readers of the index never look at it), with
// the size and date they had, and are not extracted again until either changes: a large
// broken file would otherwise cost its whole extraction at every run. They are reported
// at every pass all the same. A name is never in SKIPPED and in FILES or FILES_S at once.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/day_count.h"
#include "config/folders.h"
#include "config/paths.h"
#include "config/text.h"
#include "index/text_prefetch.h"
#include "index/tindex.h"
#include "intake/scanner.h"
#include "intake/text_filter.h"
#include "intake/user_filters.h"

namespace vexa {

namespace {

constexpr std::size_t kMaxTextChars = 200000;
constexpr int kBatch = 50;

bool FileExists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0;
}

// The folder whose indexed files a pass over `path` may meet again: the path itself when
// it names a folder, else (a single file or a pattern) the folder part of it.
std::string FolderOfPass(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  return FilePathPart(path);
}

// The LIKE pattern of every name below `folder`.
std::string NamesUnder(std::string_view folder) { return WithTrailingSuffix(folder, "/") + "%"; }

// A file remembered as skipped: what it was when its extraction failed, and the code.
struct Remembered {
  std::int32_t size;
  double date;
  std::int32_t code;
};

// The remembered files below `folder`, by name (the table exists).
std::unordered_map<std::string, Remembered> RememberedUnder(SqlDatabase& db,
                                                            const std::string& folder) {
  std::unordered_map<std::string, Remembered> remembered;
  SqlStatement rows = db.Prepare("select FName, Len, DT, Code from SKIPPED where FName like :p",
                                 {{":p", NamesUnder(folder)}});
  while (rows.NextRow()) {
    remembered.emplace(
        std::string(rows.ColumnText(0)),
        Remembered{static_cast<std::int32_t>(rows.ColumnInt(1)), rows.ColumnDouble(2),
                   static_cast<std::int32_t>(rows.ColumnInt(3))});
  }
  return remembered;
}

// What the pass knows of a listed file before extracting it.
enum class Known : char {
  kNothing,      // extract it (and look it up in FILES first when the folder has entries)
  kCurrent,      // its stored entry is up to date
  kStillFailing  // remembered as skipped, unchanged since
};

}  // namespace

void TIndex::IndexFolder(const std::string& folder) {
  TF_tree tree;
  tree.IncludeMasks = IncludeMasks;
  tree.Scan(folder);
  if (OnSkip) {
    for (const TF_tree::Skipped& entry : tree.SkippedEntries()) OnSkip(entry.path, entry.code);
  }
  const int total = tree.EntryCount();
  if (total == 0) return;

  const int added_before = GetIntSetting("Added_files", 0);
  int added = added_before;
  const std::string pass_folder = FolderOfPass(folder);
  const bool indexed_before = HasDocumentsUnder(pass_folder);
  int n = 0;

  // Texts are read ahead on a second thread, for the files this pass can reach (MaxScan)
  // and will want: all of them in a folder indexed for the first time without remembered
  // skips, else those whose stored entry is missing or stale and that are not remembered
  // as still failing. That look-up is done once per file, ahead: between it and the
  // file's turn only other names are added or removed, which leaves its answer unchanged.
  std::vector<std::string> paths(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) paths[static_cast<std::size_t>(i)] = tree.EntryPath(i);
  const std::size_t reachable =
      MaxScan > 0 ? static_cast<std::size_t>(std::clamp(MaxScan - Scanned, 0, total))
                  : static_cast<std::size_t>(total);
  TextPrefetch texts(paths, reachable, Codepage(), ReadUserFilters(Config()), kMaxTextChars);
  std::vector<Known> known(reachable, Known::kNothing);
  std::size_t looked_up = 0;

  db_.Begin();
  Cancelled = false;
  db_.Execute(
      "CREATE TABLE IF NOT EXISTS SKIPPED (FName text primary key, Len integer, DT DateTime, "
      "Code integer)");
  const auto remembered = RememberedUnder(db_, pass_folder);
  const bool look_up = indexed_before || !remembered.empty();
  if (!look_up) texts.AllowAll();
  const auto size_of = [](const Tfiler& file) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(file.Size));
  };

  for (int i = 0; i < total; ++i) {
    if (Cancelled) {
      db_.Rollback();
      sqlite3_interrupt(db_.Handle());
      throw RunAbort();
    }
    ++Scanned;
    if (MaxScan > 0 && Scanned > MaxScan) break;

    const std::size_t k = static_cast<std::size_t>(i);
    const std::string& name = paths[k];
    const Tfiler& file = tree.Entry(i);
    const std::int32_t size = size_of(file);
    const auto skip = remembered.find(name);
    const int replaced_before = Replaced;
    if (look_up) {
      for (; looked_up < std::min(k + TextPrefetch::kAhead + 1, reachable); ++looked_up) {
        const Tfiler& ahead = tree.Entry(static_cast<int>(looked_up));
        Known& state = known[looked_up];
        if (const auto it = remembered.find(paths[looked_up]); it != remembered.end()) {
          if (it->second.size == size_of(ahead) && it->second.date == ahead.Time) {
            state = Known::kStillFailing;
          }
        } else if (indexed_before) {
          const FindResult found = FindDocument(paths[looked_up], size_of(ahead), ahead.Time);
          if (found.found && found.changes == 0) state = Known::kCurrent;
        }
        texts.Allow(looked_up, state == Known::kNothing);
      }
      if (known[k] == Known::kStillFailing) {
        if (OnSkip) OnSkip(name, skip->second.code);
        continue;
      }
      // NeedsIndexing of an up-to-date entry only looks it up again.
      if (known[k] == Known::kCurrent ||
          (indexed_before && !NeedsIndexing(name, size, file.Time))) {
        continue;
      }
    }

    TextPrefetch::Result result = texts.Take(k);
    if (result.threw) continue;  // a filter that fails this way has nothing to report
    if (result.code == 0 && !result.text.empty()) {
      if (skip != remembered.end())
        db_.Execute("delete from SKIPPED where FName=:f", {{":f", name}});
      if (result.prepared) {
        StoreDocument(name, size, file.Time, *result.prepared);
      } else {
        AddDocument(name, size, result.text, file.Time);
      }
      ++n;
      ++added;
      if (OnProgress) OnProgress(name, size, file.Time, n, total);
      if (n % kBatch == 0) {
        SetIntSetting("Added_files", added);
        db_.Commit();
        db_.Begin();
      }
    } else {
      db_.Execute("insert or replace into SKIPPED (FName, Len, DT, Code) values (:f, :l, :d, :c)",
                  {{":f", name}, {":l", size}, {":d", file.Time}, {":c", result.code}});
      if (OnSkip) OnSkip(name, result.code);
      if (Replaced > replaced_before) {
        // Its old entry is gone and nothing took its place (emptied, or now unreadable):
        // the log must say deleted, not replaced.
        --Replaced;
        ++Deleted;
        SetIntSetting("Deleted_files", GetIntSetting("Deleted_files", 0) + 1);
      }
    }
  }
  // A pass that added nothing writes nothing, so its commit costs no disk flush.
  if (added != added_before) SetIntSetting("Added_files", added);
  db_.Commit();
}

bool TIndex::HasDocumentsUnder(std::string_view folder) {
  std::string pattern;
  for (const char c : NamesUnder(folder)) {
    pattern += c;
    if (c == '\'') pattern += c;
  }
  return !db_.Query("select IDf from FILES where fname like '" + pattern +
                    "' union all select IDf from FILES_S where fname like '" + pattern +
                    "' limit 1")
              .Eof();
}

void TIndex::PurgeMissing() {
  const double start = Now();
  db_.Begin();
  std::vector<std::string> names;
  const auto read_names = [&](const char* sql) {
    SqlStatement rows = db_.Prepare(sql);
    while (rows.NextRow()) names.emplace_back(rows.ColumnText(0));
  };
  read_names("select Fname from Files union all select Fname from Files_s");
  const std::size_t documents = names.size();  // the names after these are remembered skips
  if (ObjectExists("SKIPPED")) read_names("select FName from SKIPPED");
  const int removed_before = GetIntSetting("Deleted_files", 0);
  int removed = removed_before;
  const std::vector<Mount> mounts = CurrentMounts();
  std::string last_drive;
  bool last_reachable = false;
  bool any_missing = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (FileExists(name)) continue;
    const Drive drive = DriveOf(name, mounts);
    if (!any_missing || drive.root != last_drive) {
      last_drive = drive.root;
      last_reachable = drive.reachable;
      any_missing = true;
    }
    if (!last_reachable) continue;
    if (i < documents) {
      RemoveDocument(name);
      ++removed;
    } else {
      db_.Execute("delete from SKIPPED where FName=:f", {{":f", name}});
    }
  }
  if (removed != removed_before) SetIntSetting("Deleted_files", removed);
  db_.Commit();
  PurgeTime = DurationText(start, Now());
}

}  // namespace vexa
