#include "indexer/qt/profile_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "config/day_count.h"
#include "config/paths.h"
#include "config/profiles.h"
#include "config/text.h"
#include "index/settings_keys.h"
#include "index/tindex.h"
#include "indexer/index_lock.h"
#include "indexer/run_files.h"
#include "intake/scanner.h"

namespace vexa {
namespace {

bool FileExists(const std::string& path, std::int64_t* size = nullptr) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (size) *size = st.st_size;
  return true;
}

// Profile file paths of `folder`, ordered by name without regard to letter case (the
// folder listing of Linux has no useful order).
std::vector<std::string> ProfileFiles(const std::string& folder) {
  TF_tree tree;
  tree.IncludeMasks = {"*.indp"};
  tree.Recursive = false;
  tree.Scan(folder);
  std::vector<std::string> files;
  for (int i = 0; i < tree.EntryCount(); ++i) files.push_back(tree.EntryPath(i));
  const auto folded = [](const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
  };
  std::sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
    const std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
  });
  return files;
}

// Deletes an index file with the journal files SQLite may have left beside it (a stale
// journal would otherwise be applied to a new index created under the same name).
void RemoveIndexFile(const std::string& path) {
  std::remove(path.c_str());
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Report rows written since `started` (a start line's date and time).
int SkippedSince(const std::string& reportPath, const std::string& started) {
  struct stat st {};
  if (stat(reportPath.c_str(), &st) != 0) return 0;
  const double start = DayCountOfText(started);
  // Start texts hold the second rounded to the nearest, so a report written within half
  // a second of the start may carry the second before; an unreadable text dates nothing.
  if (!IsKnownDayCount(start) || st.st_mtime + 1 < TimeFromDayCount(start)) return 0;
  int rows = 0;
  for (const std::string& line : ReadLogLines(reportPath)) rows += StartsWith(line, "<tr><td>");
  return rows;
}

}  // namespace

LastRun ReadLastRun(const std::string& logPath, const std::string& reportPath) {
  constexpr std::string_view kStarted = "------------------ Indexing started ";
  constexpr std::string_view kEnded = "------------------ Indexing ended";
  const std::vector<std::string> lines = ReadLogLines(logPath);
  LastRun run;
  if (lines.empty() || !StartsWith(lines[0], kStarted)) return run;
  run.ending = LastRun::Ending::kUnfinished;
  run.started = lines[0].substr(kStarted.size());
  for (std::size_t i = 1; i < lines.size() && !StartsWith(lines[i], kEnded); ++i) {
    const std::string& line = lines[i];
    if (line == "Indexing finished") {
      run.ending = LastRun::Ending::kFinished;
    } else if (line == "Indexing was aborted due to user request") {
      run.ending = LastRun::Ending::kCancelled;
    } else if (StartsWith(line, "Reindexing error - ") && run.error.empty()) {
      run.ending = LastRun::Ending::kFailed;
      run.error = line;
    }
  }
  run.skipped = SkippedSince(reportPath, run.started);
  if (run.skipped > 0) run.report = reportPath;
  return run;
}

std::string LastRunCell(const LastRun& run) {
  static constexpr const char* kEndings[] = {"", "Finished", "Cancelled", "Failed", "Not finished"};
  static constexpr std::string_view kErrorPrefix = "Reindexing error - ";
  std::string cell = kEndings[static_cast<int>(run.ending)];
  // `error` is the whole log line, which starts with kErrorPrefix.
  if (run.error.size() > kErrorPrefix.size()) cell += "\n" + run.error.substr(kErrorPrefix.size());
  if (run.skipped > 0)
    cell +=
        "\n" + std::to_string(run.skipped) + (run.skipped == 1 ? " file" : " files") + " skipped";
  return cell;
}

std::string SettingsCellHtml(const TIndp& profile) {
  std::string html = "<b>" + HtmlEscape(profile.title) + "</b>";
  for (const TIndpItem& item : profile.items) {
    html += "<br>";
    if (item.en) {
      html += HtmlEscape(item.path);
    } else {
      html += "<font color=\"#777777\">" + HtmlEscape(item.path) + "</font>";
    }
  }
  return html;
}

void AppendProfileRows(const std::string& folder, const std::string& logsFolder,
                       std::vector<ProfileRow>& rows) {
  for (const std::string& file : ProfileFiles(folder)) {
    TIndp profile;
    profile.LoadProfile(file, "Index");
    const std::string name = ProfileName(file);
    ProfileRow row{
        name,
        SettingsCellHtml(profile),
        profile.ifile,
        kIndexNotCreated,
        "",
        "",
        ReadLastRun(logsFolder + "/" + name + ".log", logsFolder + "/" + name + "_skipped.html")};
    if (const auto holder = IndexLock::HeldBy(profile.ifile); holder && holder->kind == "watch")
      row.watcher = holder->pid;
    std::int64_t size = 0;
    if (FileExists(profile.ifile, &size)) {
      row.size = SizeText(size);
      // A file of another kind gets a sentence instead of the database's own text.
      if (!TIndex::IsIndexFileOrEmpty(profile.ifile)) {
        row.rebuilt = std::string(kIndexUnreadable) + "it is not an index file";
      } else {
        try {
          TIndex index;
          index.FileName = profile.ifile;
          index.OpenForSearch();
          row.rebuilt = index.GetTextSetting(kIndexingFinishedKey, "");
          row.nfiles = std::to_string(index.DocumentCount());
        } catch (const std::exception& e) {
          // One unreadable index must not hide the profiles listed after it.
          std::string reason = e.what();
          std::replace(reason.begin(), reason.end(), '\r', ' ');
          row.rebuilt = kIndexUnreadable + reason;
        }
      }
    }
    rows.push_back(std::move(row));
  }
}

void DeleteProfiles(const std::vector<MarkedProfile>& marked, TindexList& list,
                    const AskUser& ask) {
  list.LoadIndexList();
  for (const MarkedProfile& row : marked) {
    if (!ask("Do you really want to remove the Index Profile " + row.profile + " ?")) continue;
    std::remove(ProfilePath(row.profile).c_str());
    if (FileExists(row.ifile)) {
      if (ask("Do you want to remove the Index File " + row.ifile + " created via profile " +
              row.profile + " ?")) {
        RemoveIndexFile(row.ifile);
        list.RemoveIndex(row.ifile);
      }
    } else {
      list.RemoveIndex(row.ifile);
    }
  }
  list.SaveIndexList();
}

void DeleteIndexFiles(const std::vector<MarkedProfile>& marked, TindexList& list,
                      const AskUser& ask) {
  list.LoadIndexList();
  for (const MarkedProfile& row : marked) {
    if (FileExists(row.ifile)) {
      if (!ask("Do you really want to remove the Index file " + row.ifile + " ?")) continue;
      RemoveIndexFile(row.ifile);
    }
    list.RemoveIndex(row.ifile);
  }
  list.SaveIndexList();
}

}  // namespace vexa
