#include "indexer/indexing_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "config/day_count.h"
#include "config/folders.h"
#include "config/paths.h"
#include "config/profiles.h"
#include "config/text.h"
#include "index/settings_keys.h"
#include "index/tindex.h"
#include "indexer/change_gatherer.h"
#include "indexer/index_lock.h"
#include "indexer/run_files.h"
#include "intake/text_filter.h"

namespace vexa {

namespace {

constexpr auto kSizeTimerInterval = std::chrono::seconds(10);

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A folder the scanner can list and enter (a file or a pattern is left to the scanner).
// errno tells why not. A folder that can be listed but not entered would give names and
// nothing of what they hold.
bool FolderReadable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  return faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) == 0;
}

// Whether the runs before left `index` fully maintained: the last one completed (not
// cancelled, not failed, not killed), no maintenance step was left unfinished, and the
// postings are sorted, with their indexes and the synonym index in place.
bool LeftMaintained(TIndex& index) {
  if (index.GetTextSetting(kIndexBrokenKey, "") != "0") return false;
  if (index.GetTextSetting(kIndexingFinishedKey, "").empty()) return false;
  for (const char* key :
       {kCreateIndexesDocsKey, kMakeDocsNnKey, kMakeSynKey, kDocsRebuildingKey, kVacuumKey}) {
    if (index.GetTextSetting(key, "") == "*") return false;
  }
  return index.GetTextSetting(kPrepareSortKey, "") == "1" &&
         index.GetTextSetting(kPrepareClrwKey, "") == "1" && index.ObjectExists("DOCS_K") &&
         index.ObjectExists("DOCS_F") && index.ObjectExists("WORDS_S");
}

// The folder passes of a run: every enabled item whole, with its masks.
std::vector<ScopedFolder> WholeItems(const TIndp& profile) {
  std::vector<ScopedFolder> folders;
  for (const TIndpItem& item : profile.items) {
    if (item.en) folders.push_back({item.path, SplitFields(item.incl, ' '), true});
  }
  return folders;
}

// Where a full run builds its index: beside the old one, so the final rename is atomic.
std::string RebuildPath(const std::string& ifile) { return ifile + ".rebuilding"; }

// Removes an index file and the rollback journal it may have left.
void RemoveIndexFiles(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path + "-journal", ignored);
}

// Puts the finished rebuild in the place of `ifile`. A journal of the old file left by a
// killed run must not outlive it, or SQLite would play it back into the new one; opening
// the old file first lets SQLite roll it back properly.
void InstallRebuild(const std::string& build, const std::string& ifile) {
  if (FileExists(ifile + "-journal")) {
    try {
      TIndex old;
      old.FileName = ifile;
      old.OpenForSearch();
    } catch (const std::exception&) {
      // The old file is replaced anyway; the journal goes below.
    }
    std::error_code ignored;
    std::filesystem::remove(ifile + "-journal", ignored);
  }
  std::filesystem::rename(build, ifile);
}

}  // namespace

IndexingRun::IndexingRun(RunView& view, CommandLineOptions& options)
    : view_(view), options_(options) {}

IndexingRun::~IndexingRun() = default;

void IndexingRun::AddLogLine(const std::string& message) {
  if (!message.empty() && message.front() == '-') {
    if (!view_has_lines_ || !view_last_line_.ends_with("...")) return;
    const std::string tail = " " + message;
    view_last_line_ += tail;
    if (!run_log_.empty()) run_log_.back() += tail;
    view_.ExtendLastLogLine(tail);
    return;
  }
  view_last_line_ = message;
  view_has_lines_ = true;
  run_log_.push_back(message);
  view_.AppendLogLine(message);
}

void IndexingRun::ShowProgress(const std::string& name, std::int32_t, double, int added,
                               int total) {
  view_.ShowLastFile(name);
  const long long percent = total > 0 ? static_cast<long long>(added) * 100 / total : 0;
  view_.ShowProgressText(std::to_string(added) + "/" + std::to_string(total) + " (" +
                         std::to_string(percent) + "%)");
  view_.ShowProgress(added, total);
  YieldToUser();
}

void IndexingRun::AddSkippedFile(const std::string& name, std::int32_t code) {
  ++skipped_count_;
  report_lines_.push_back(SkippedReportRow(skipped_count_, name, FilterErrorText(code)));
  YieldToUser();
}

void IndexingRun::ShowStage(int stage) {
  view_.ShowProgress(stage * 25, 100);
  YieldToUser();
}

void IndexingRun::YieldToUser() {
  view_.ProcessPendingInput();
  if (!size_timer_ || std::chrono::steady_clock::now() < next_size_tick_) return;
  next_size_tick_ = std::chrono::steady_clock::now() + kSizeTimerInterval;
  struct stat st {};
  if (!index_file_shown_.empty() && stat(index_file_shown_.c_str(), &st) == 0) {
    view_.ShowFileSize(SizeText(st.st_size));
  }
}

void IndexingRun::ShowIndexFile(const std::string& path, const std::string& measured) {
  index_file_shown_ = measured;
  view_.ShowIndexFile(path);
}

void IndexingRun::ShowButtonCaption(const std::string& caption) {
  button_caption_ = caption;
  view_.ShowButtonCaption(caption);
}

void IndexingRun::ButtonClick() {
  if (button_caption_ == "Cancel") {
    Cancel();
  } else {
    view_.CloseWindow();
  }
}

void IndexingRun::Cancel() {
  if (current_index_) current_index_->Cancelled = true;
}

void IndexingRun::UpdateIndexList(const TIndp& profile) {
  TindexList list(Config());
  list.LoadIndexList();
  if (TIndexItem* item = list.FindIndex(profile.ifile)) {
    item->title = profile.title;
    item->tag = profile.tag;
    item->dt = Now();
  } else {
    list.items.push_back({profile.ifile, profile.title, Now(), profile.tag});
  }
  list.SaveIndexList();
}

IndexingRun::Outcome IndexingRun::RunPass(const std::string& profilePath, const PassScope& scope) {
  scope_ = &scope;
  const Outcome outcome = RunProfile(profilePath);
  scope_ = nullptr;
  return outcome;
}

IndexingRun::Outcome IndexingRun::RunProfile(const std::string& profilePath) {
  run_log_.clear();
  log_written_ = false;
  if (!FileExists(profilePath)) {
    AddLogLine("File \"" + profilePath + "\" is not found");
    return Outcome::kNotFound;
  }
  const std::string name = NameWithoutExtension(FileNamePart(profilePath));
  AddLogLine("Executing profile " + name);
  for (const std::string& note : std::exchange(notes_, {})) AddLogLine(note);
  running_ = true;
  const double start = Now();
  view_.ShowLastFile("");
  view_.ShowProgressText("");
  view_.ShowFileSize("");
  view_.ShowProgress(0, 100);
  report_lines_.clear();
  skipped_count_ = 0;
  report_path_.clear();
  errors_ = false;

  Outcome outcome = Outcome::kCompleted;
  try {
    TIndp profile;
    profile.LoadProfile(profilePath, "Index");
    const bool cancelled = RunSteps(profile, name);
    outcome = cancelled ? Outcome::kCancelled
              : errors_ ? Outcome::kCompletedWithErrors
                        : Outcome::kCompleted;
  } catch (const std::exception& e) {
    Fail(e.what());
    outcome = Outcome::kFailed;
  } catch (...) {
    Fail("unknown error");
    outcome = Outcome::kFailed;
  }
  current_index_.reset();
  size_timer_ = false;
  WriteLogFile(name, start);
  try {
    view_.ScrollLogToEnd();
  } catch (...) {
    // The caret is a nicety; the run is complete without it.
  }
  report_lines_.clear();
  running_ = false;
  return outcome;
}

bool IndexingRun::RunSteps(const TIndp& profile, const std::string& name) {
  if (profile.ifile.empty()) {
    throw std::runtime_error("the profile names no index file (its \"ifile\" is empty)");
  }
  std::optional<IndexLock> lock;
  if (!locks_held_by_caller_) lock.emplace(profile.ifile);
  if (!TIndex::IsIndexFileOrEmpty(profile.ifile)) {
    throw std::runtime_error("The file \"" + profile.ifile +
                             "\" is not an index file; it was left as it is");
  }
  // A full run builds the new index beside the old one and puts it in its place only
  // when it is complete: until then readers search the previous index, and an
  // interruption leaves that untouched.
  const bool full = options_.optFull || !FileExists(profile.ifile);
  const std::string build = RebuildPath(profile.ifile);
  RemoveIndexFiles(build);  // what an interrupted rebuild left
  bool cancelled = false;
  try {
    cancelled = IndexProfile(profile, name, full ? build : profile.ifile);
    if (full) {
      current_index_->Close();
      if (!cancelled || !FileExists(profile.ifile)) {
        InstallRebuild(build, profile.ifile);
      } else {
        RemoveIndexFiles(build);
        AddLogLine("The index file was left as it was before the run");
      }
    }
  } catch (...) {
    if (full) {
      current_index_.reset();
      RemoveIndexFiles(build);
    }
    throw;
  }
  current_index_.reset();
  if (!cancelled) {
    try {
      UpdateIndexList(profile);
    } catch (const std::exception& e) {
      AddLogLine(std::string("The list of indexes could not be saved - ") + e.what());
      errors_ = true;
    }
  }
  return cancelled;
}

bool IndexingRun::IndexProfile(const TIndp& profile, const std::string& name,
                               const std::string& file) {
  TIndex& index = OpenIndex(profile, file);
  const bool full = index.Unpublished;
  // A watch's pass updates the index in place; a rebuild takes up the whole profile.
  const PassScope* const scope = full ? nullptr : scope_;
  const std::int64_t count_at_start = index.DocumentCount();
  const bool maintained_before = !full && LeftMaintained(index);
  if (scope) index.TrackChanges();
  report_lines_.push_back(SkippedReportHeader(ProgramFolder()));
  WriteStartSettings(index);
  if (scope && !scope->everything) {
    const std::vector<WatchedItem> items = WatchedItems(profile.items.All());
    const std::vector<std::string> removed = RemovedNames(items, *scope);
    if (profile.clear_files != 0 && !removed.empty()) ClearMissing(index, &removed);
    PassFolders(index, ScopedFolders(items, *scope), false);
  } else {
    if (profile.clear_files != 0) ClearMissing(index, nullptr);
    PassFolders(index, WholeItems(profile), true);
  }
  WriteSkippedReport(name);
  Maintenance maintenance = Maintenance::kSkipped;
  if (!index.Cancelled)
    maintenance = MaintainIndex(index, count_at_start, maintained_before, scope != nullptr);
  // A cancel during the maintenance does not stop it but still marks the run aborted.
  const bool cancelled = index.Cancelled;
  LogOutcome(profile, index, cancelled, maintenance);
  WriteEndSettings(index, cancelled);
  return cancelled;
}

TIndex& IndexingRun::OpenIndex(const TIndp& profile, const std::string& file) {
  current_index_ = std::make_unique<TIndex>();
  TIndex& index = *current_index_;
  index.FileName = file;
  ShowIndexFile(profile.ifile, file);
  const bool full = file != profile.ifile;
  index.Unpublished = full;
  index.Added = index.Deleted = index.Scanned = index.Replaced = 0;
  index.Open(full);
  AddLogLine(std::string(full ? "Full Reindexing" : "Incremental Reindexing") +
             ", index file is  " + profile.ifile);
  index.OnProgress = [this](const std::string& path, std::int32_t size, double time, int added,
                            int total) { ShowProgress(path, size, time, added, total); };
  index.OnSkip = [this](const std::string& path, std::int32_t code) { AddSkippedFile(path, code); };
  index.MaxScan = profile.maxscan;
  index.Flags = profile.flags;
  return index;
}

void IndexingRun::WriteStartSettings(TIndex& index) {
  // Settings written together are flushed to disk once.
  SqlTransaction transaction(index.Database());
  index.SetTextSetting(kIndexingStartedKey, DateTimeText(Now()));
  index.SetTextSetting(kIndexingFinishedKey, "");
  index.SetTextSetting(kIndexBrokenKey, "");
  index.SetTextSetting(kFlagsKey, index.Flags);
  transaction.Commit();
}

void IndexingRun::ClearMissing(TIndex& index, const std::vector<std::string>* under) {
  AddLogLine("Clearing index from unexisted files ...");
  if (under) {
    index.PurgeMissingUnder(*under);
  } else {
    index.PurgeMissing();
  }
  AddLogLine("- Done");
}

void IndexingRun::PassFolders(TIndex& index, const std::vector<ScopedFolder>& folders,
                              bool whole_items) {
  const double passes_start = Now();
  YieldToUser();
  size_timer_ = true;
  next_size_tick_ = std::chrono::steady_clock::now() + kSizeTimerInterval;
  for (const ScopedFolder& folder : folders) {
    index.IncludeMasks = folder.masks;
    const PathCheck check = CheckPath(folder.path);
    if (!check.exists) {
      if (whole_items) {
        AddLogLine(check.message);
        errors_ = true;
      }
      continue;
    }
    if (!FolderReadable(folder.path)) {
      AddLogLine("\"" + folder.path + "\" - the folder cannot be read (" + std::strerror(errno) +
                 ")");
      errors_ = true;
      continue;
    }
    AddLogLine("... " + folder.path);
    try {
      index.IndexFolder(folder.path, folder.subfolders);
    } catch (const RunAbort&) {
      break;
    }
  }
  index.PathTime = DurationText(passes_start, Now());
}

void IndexingRun::WriteSkippedReport(const std::string& name) {
  report_lines_.push_back(kSkippedReportFooter);
  if (skipped_count_ == 0) return;
  report_path_ = LogsFolder() + "/" + name + "_skipped.html";
  WriteLines(report_path_, report_lines_);
}

IndexingRun::Maintenance IndexingRun::MaintainIndex(TIndex& index, std::int64_t count_at_start,
                                                    bool maintained_before, bool watch_pass) {
  AddLogLine("Preparing Index ...");
  view_.ShowLastFile("");
  view_.ShowProgressText("");
  const std::int64_t changed = std::int64_t{index.GetIntSetting(kAddedFilesKey, 0)} +
                               index.GetIntSetting(kDeletedFilesKey, 0);
  const bool rebuild = count_at_start == 0 || changed * 100 / count_at_start > 2;
  if (rebuild) {
    index.SetIntSetting(kPrepareClrwKey, 0);
    index.SetIntSetting(kPrepareSortKey, 0);
  }
  // Maintenance of an index it left complete, after a run that added, replaced and
  // removed nothing, would write back what is there: the counts, words and groups
  // depend on the documents alone.
  Maintenance maintenance = Maintenance::kWhole;
  if (maintained_before && !rebuild && index.Added == 0 && index.Replaced == 0 &&
      index.Deleted == 0) {
    maintenance = Maintenance::kSkipped;
  } else if (watch_pass && maintained_before && !rebuild && !index.FullMaintenanceDue()) {
    // What a whole maintenance would change lies in the words the pass touched.
    maintenance = Maintenance::kChangedWords;
  }
  const auto stage = [this](int n) { ShowStage(n); };
  if (maintenance == Maintenance::kWhole) index.Maintain(stage);
  if (maintenance == Maintenance::kChangedWords) index.MaintainChanged(stage);
  AddLogLine("- Done");
  if (!index.MaintainWarning.empty()) {
    AddLogLine("Warning - the index is complete but could not be compacted - " +
               index.MaintainWarning);
  }
  return maintenance;
}

void IndexingRun::LogOutcome(const TIndp& profile, const TIndex& index, bool cancelled,
                             Maintenance maintenance) {
  AddLogLine("");
  if (cancelled) {
    AddLogLine("Indexing was aborted due to user request");
  } else {
    AddLogLine("Indexing finished");
    AddLogLine(std::to_string(index.Scanned) + " files were scanned, " +
               std::to_string(index.Added) + " files were added to index");
    if (index.Replaced > 0)
      AddLogLine(std::to_string(index.Replaced) + " files were replaced in index");
    if (index.Deleted > 0)
      AddLogLine(std::to_string(index.Deleted) + " files were deleted in index");
  }
  if (profile.debug != 0) {
    AddLogLine("Time_Clear_Files =" + index.PurgeTime);
    AddLogLine("Time_Process_Path=" + index.PathTime);
    AddLogLine("Time_Resort_Docs =" + index.ResortTime);
    if (maintenance == Maintenance::kSkipped && !cancelled)
      AddLogLine("Maintenance skipped: nothing changed");
    if (maintenance == Maintenance::kChangedWords)
      AddLogLine("Maintenance of the changed words only");
  }
  AddLogLine("");
}

void IndexingRun::WriteEndSettings(TIndex& index, bool cancelled) {
  SqlTransaction transaction(index.Database());
  index.SetIntSetting(kIndexBrokenKey, cancelled ? 1 : 0);
  index.SetTextSetting(kIndexingFinishedKey, DateTimeText(Now()));
  transaction.Commit();
}

void IndexingRun::Fail(const std::string& what) {
  const std::string message = "Reindexing error - " + what;
  if (!options_.optUnv) view_.ShowErrorBox(message);
  AddLogLine(message);
}

void IndexingRun::WriteLogFile(const std::string& name, double start) {
  const std::string path = LogsFolder() + "/" + name + ".log";
  const double end = Now();
  try {
    WriteLines(path, ComposeLogFile(DateTimeText(start), run_log_, DateTimeText(end),
                                    DurationText(start, end), ReadLogLines(path)));
    log_written_ = true;
  } catch (const std::exception& e) {
    // The run itself is complete; say so where the user looks and go on.
    AddLogLine(std::string("The log file could not be written - ") + e.what());
  }
}

void IndexingRun::RunProfiles(const std::vector<std::string>& profilePaths, bool keepOpen) {
  view_.ClearLog();
  view_has_lines_ = false;
  view_last_line_.clear();
  view_.ShowWindow();
  for (const std::string& path : profilePaths) RunProfile(path);
  YieldToUser();
  view_.HideWindow();
  if (keepOpen) {
    ShowButtonCaption("Close");
    view_.ShowModal();
    ShowButtonCaption("Cancel");
  }
}

bool IndexingRun::RunCommandLineProfiles() {
  bool all_completed = true;
  for (const std::string& path : options_.profiles) {
    all_completed = RunProfile(path) == Outcome::kCompleted && log_written_ && all_completed;
  }
  if (options_.optWait) {
    ShowButtonCaption("Close");
    view_.ShowWindow();
  } else {
    view_.CloseWindow();
  }
  return all_completed;
}

}  // namespace vexa
