// TIndex: the folder pass of an indexing run (scan, extract, add in batches of 50) and the
// purge of entries whose files are gone. Linked only into the indexer (vexa_folder_pass),
// since it pulls in the document filters.
//
// Files whose extraction failed or gave no text are remembered in the table SKIPPED
// (created by the first pass that needs it; readers of the index never look at it), with
// the size and date they had, and are not extracted again until either changes: a large
// broken file would otherwise cost its whole extraction at every run. They are reported
// at every pass all the same. A name is never in SKIPPED and in FILES or FILES_S at once.
// Failures that cost nothing to meet again (see WorthRemembering) are not remembered.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/day_count.h"
#include "config/folders.h"
#include "config/paths.h"
#include "config/text.h"
#include "index/settings_keys.h"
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
struct RememberedFailure {
  std::int32_t size;
  double date;
  std::int32_t code;
};

// The remembered files below `folder`, by name; creates the table when missing.
std::unordered_map<std::string, RememberedFailure> RememberedUnder(SqlDatabase& db,
                                                                   const std::string& folder) {
  db.Execute(
      "CREATE TABLE IF NOT EXISTS SKIPPED (FName text primary key, Len integer, DT DateTime, "
      "Code integer)");
  std::unordered_map<std::string, RememberedFailure> remembered;
  SqlStatement rows = db.Prepare("select FName, Len, DT, Code from SKIPPED where FName like :p",
                                 {{":p", NamesUnder(folder)}});
  while (rows.NextRow()) {
    remembered.emplace(
        std::string(rows.ColumnText(0)),
        RememberedFailure{static_cast<std::int32_t>(rows.ColumnInt(1)), rows.ColumnDouble(2),
                          static_cast<std::int32_t>(rows.ColumnInt(3))});
  }
  return remembered;
}

// Whether a failure is worth remembering: retrying it costs a whole extraction. A file
// that could not be opened, or whose helper program could not be started, fails again
// at once, and may be mended without a change to its size or date (permissions, an
// installed helper), so it is simply tried again.
bool WorthRemembering(std::int32_t code) {
  return code != FILTER_E_ACCESS && code != kFilterHelperFailed;
}

std::vector<std::string> PathsOf(const TF_tree& tree) {
  std::vector<std::string> paths(static_cast<std::size_t>(tree.EntryCount()));
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = tree.EntryPath(static_cast<int>(i));
  return paths;
}

// A file's size as FILES stores it: 32 bits, wrapping for files of 2 GB and more.
std::int32_t StoredSize(const Tfiler& file) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(file.Size));
}

}  // namespace

// One IndexFolder call over a listed folder: which files to read, the texts read ahead
// of the pass, and the batch of added documents.
class TIndex::FolderPass {
 public:
  FolderPass(TIndex& index, const TF_tree& tree, const std::string& folder);
  void Run();

 private:
  // What the pass knows of a listed file before extracting it.
  enum class Known : char {
    kNothing,      // extract it (the stale entry of a changed file is removed first)
    kCurrent,      // its stored entry is up to date
    kStillFailing  // remembered as skipped, unchanged since
  };

  // Settles what is known of the files up to kAhead beyond `k` and lets the read-ahead
  // take those to extract. Looking them up ahead is safe: between a file's look-up and
  // its turn only other names are added or removed.
  void LookAhead(std::size_t k);
  // True when file k needs no extraction (reported when it still fails).
  bool Unchanged(std::size_t k);
  void Ingest(std::size_t k, TextPrefetch::Result& result);
  void RememberFailure(std::size_t k, std::int32_t code);
  void ThrowIfCancelled();

  TIndex& index_;
  SqlDatabase& db_;
  const TF_tree& tree_;
  const int total_;
  const std::string folder_;  // whose indexed files the pass may meet again
  std::vector<std::string> paths_;
  const std::size_t reachable_;  // files MaxScan leaves to this pass
  const bool indexed_before_;
  SqlTransaction batch_;
  const std::unordered_map<std::string, RememberedFailure> remembered_;
  const bool look_up_;  // files may be current or remembered, so each is looked up
  TextPrefetch texts_;
  std::vector<Known> known_;
  std::size_t looked_up_ = 0;
  const int added_before_;
  int added_;
  int documents_ = 0;  // added in this pass
  int replaced_before_file_ = 0;
};

TIndex::FolderPass::FolderPass(TIndex& index, const TF_tree& tree, const std::string& folder)
    : index_(index),
      db_(index.db_),
      tree_(tree),
      total_(tree.EntryCount()),
      folder_(FolderOfPass(folder)),
      paths_(PathsOf(tree)),
      reachable_(index.MaxScan > 0 ? static_cast<std::size_t>(
                                         std::clamp(index.MaxScan - index.Scanned, 0, total_))
                                   : static_cast<std::size_t>(total_)),
      indexed_before_(index.HasDocumentsUnder(folder_)),
      batch_(db_),
      remembered_(RememberedUnder(db_, folder_)),
      look_up_(indexed_before_ || !remembered_.empty()),
      texts_(paths_, reachable_, index.Codepage(), ReadUserFilters(Config()), kMaxTextChars),
      known_(reachable_, Known::kNothing),
      added_before_(index.GetIntSetting(kAddedFilesKey, 0)),
      added_(added_before_) {
  if (!look_up_) texts_.AllowAll();
}

void TIndex::FolderPass::Run() {
  for (int i = 0; i < total_; ++i) {
    ThrowIfCancelled();
    ++index_.Scanned;
    if (index_.MaxScan > 0 && index_.Scanned > index_.MaxScan) break;
    const auto k = static_cast<std::size_t>(i);
    replaced_before_file_ = index_.Replaced;
    if (look_up_ && Unchanged(k)) continue;
    TextPrefetch::Result result = texts_.Take(k);
    if (result.threw) continue;  // a filter that fails this way has nothing to report
    if (result.code == 0 && !result.text.empty()) {
      Ingest(k, result);
    } else {
      RememberFailure(k, result.code);
    }
  }
  // A pass that added nothing writes nothing, so its commit costs no disk flush.
  if (added_ != added_before_) index_.SetIntSetting(kAddedFilesKey, added_);
  batch_.Commit();
}

void TIndex::FolderPass::ThrowIfCancelled() {
  if (!index_.Cancelled) return;
  batch_.Rollback();
  sqlite3_interrupt(db_.Handle());
  throw RunAbort();
}

void TIndex::FolderPass::LookAhead(std::size_t k) {
  for (; looked_up_ < std::min(k + TextPrefetch::kAhead + 1, reachable_); ++looked_up_) {
    const Tfiler& file = tree_.Entry(static_cast<int>(looked_up_));
    Known& state = known_[looked_up_];
    if (const auto it = remembered_.find(paths_[looked_up_]); it != remembered_.end()) {
      if (WorthRemembering(it->second.code) && it->second.size == StoredSize(file) &&
          it->second.date == file.Time) {
        state = Known::kStillFailing;
      }
    } else if (indexed_before_) {
      const FindResult found = index_.FindDocument(paths_[looked_up_], StoredSize(file), file.Time);
      if (found.found && found.changes == 0) state = Known::kCurrent;
    }
    texts_.Allow(looked_up_, state == Known::kNothing);
  }
}

bool TIndex::FolderPass::Unchanged(std::size_t k) {
  LookAhead(k);
  const std::string& name = paths_[k];
  const Tfiler& file = tree_.Entry(static_cast<int>(k));
  if (known_[k] == Known::kStillFailing) {
    if (index_.OnSkip) index_.OnSkip(name, remembered_.at(name).code);
    return true;
  }
  // NeedsIndexing of an up-to-date entry only looks it up again.
  return known_[k] == Known::kCurrent ||
         (indexed_before_ && !index_.NeedsIndexing(name, StoredSize(file), file.Time));
}

void TIndex::FolderPass::Ingest(std::size_t k, TextPrefetch::Result& result) {
  const std::string& name = paths_[k];
  const Tfiler& file = tree_.Entry(static_cast<int>(k));
  if (remembered_.contains(name)) db_.Execute("delete from SKIPPED where FName=:f", {{":f", name}});
  if (result.prepared) {
    index_.StoreDocument(name, StoredSize(file), file.Time, *result.prepared);
  } else {
    index_.AddDocument(name, StoredSize(file), result.text, file.Time);
  }
  ++documents_;
  ++added_;
  if (index_.OnProgress) index_.OnProgress(name, StoredSize(file), file.Time, documents_, total_);
  if (documents_ % kBatch == 0) {
    index_.SetIntSetting(kAddedFilesKey, added_);
    batch_.CommitAndBegin();
  }
}

void TIndex::FolderPass::RememberFailure(std::size_t k, std::int32_t code) {
  const std::string& name = paths_[k];
  const Tfiler& file = tree_.Entry(static_cast<int>(k));
  if (WorthRemembering(code)) {
    db_.Execute("insert or replace into SKIPPED (FName, Len, DT, Code) values (:f, :l, :d, :c)",
                {{":f", name}, {":l", StoredSize(file)}, {":d", file.Time}, {":c", code}});
  } else if (remembered_.contains(name)) {
    db_.Execute("delete from SKIPPED where FName=:f", {{":f", name}});
  }
  if (index_.OnSkip) index_.OnSkip(name, code);
  if (index_.Replaced > replaced_before_file_) {
    // Its old entry is gone and nothing took its place (emptied, or now unreadable): the
    // log must say deleted, not replaced.
    --index_.Replaced;
    ++index_.Deleted;
    index_.SetIntSetting(kDeletedFilesKey, index_.GetIntSetting(kDeletedFilesKey, 0) + 1);
  }
}

void TIndex::IndexFolder(const std::string& folder, bool subfolders) {
  TF_tree tree;
  tree.IncludeMasks = IncludeMasks;
  tree.Recursive = subfolders;
  tree.Scan(folder);
  if (OnSkip) {
    for (const TF_tree::Skipped& entry : tree.SkippedEntries()) OnSkip(entry.path, entry.code);
  }
  if (tree.EntryCount() == 0) return;
  Cancelled = false;
  FolderPass pass(*this, tree, folder);
  pass.Run();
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
  PurgeNames([this](std::vector<std::string>& names) {
    const auto read_names = [&](const char* sql) {
      SqlStatement rows = db_.Prepare(sql);
      while (rows.NextRow()) names.emplace_back(rows.ColumnText(0));
    };
    read_names("select Fname from Files union all select Fname from Files_s");
    const std::size_t documents = names.size();
    if (ObjectExists("SKIPPED")) read_names("select FName from SKIPPED");
    return documents;
  });
}

void TIndex::PurgeMissingUnder(const std::vector<std::string>& paths) {
  PurgeNames([&](std::vector<std::string>& names) {
    // Each path itself and the names of the range below it, read through the tables'
    // name indexes; a name met twice (a path below another) is taken once.
    std::unordered_set<std::string> seen;
    const auto read_names = [&](const char* table) {
      SqlStatement rows = db_.Prepare(std::string("select FName from ") + table +
                                      " where FName=?1 union all select FName from " + table +
                                      " where FName>=?2 and FName<?3");
      for (const std::string& path : paths) {
        std::string below = WithTrailingSuffix(path, "/");
        rows.BindText(1, path);
        rows.BindText(2, below);
        below.back() = '/' + 1;
        rows.BindText(3, below);
        while (rows.NextRow()) {
          std::string name(rows.ColumnText(0));
          if (seen.insert(name).second) names.push_back(std::move(name));
        }
        rows.Reset();
      }
    };
    read_names("FILES");
    read_names("FILES_S");
    const std::size_t documents = names.size();
    if (ObjectExists("SKIPPED")) read_names("SKIPPED");
    return documents;
  });
}

void TIndex::PurgeNames(const std::function<std::size_t(std::vector<std::string>&)>& read) {
  const double start = Now();
  SqlTransaction transaction(db_);
  std::vector<std::string> names;             // read before any is removed
  const std::size_t documents = read(names);  // the names after these are remembered skips
  const int removed_before = GetIntSetting(kDeletedFilesKey, 0);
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
  if (removed != removed_before) SetIntSetting(kDeletedFilesKey, removed);
  transaction.Commit();
  PurgeTime = DurationText(start, Now());
}

}  // namespace vexa
