// The profile manager's logic without widgets: the rows of its list (one per profile file,
// with the state of the profile's index) and the two deletions, which ask their
// questions through a callback.
//
// Texts are UTF-8. Thread-safety: none needed; the manager calls these on the GUI thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vexa {

class TIndp;
class TindexList;

// How the newest run of a profile ended, read from its log file (the newest block, at the
// top) and its skipped-files report.
struct LastRun {
  enum class Ending { kNever, kFinished, kCancelled, kFailed, kUnfinished };
  Ending ending = Ending::kNever;  // kUnfinished: the block has no outcome line
  std::string started;             // the block's start date and time, as written
  std::string error;               // kFailed: the first "Reindexing error - " line
  int skipped = 0;                 // rows of the report written by this run
  std::string report;              // the report's path when `skipped` > 0

  friend bool operator==(const LastRun&, const LastRun&) = default;
};

// The newest run in the log file `logPath`; the report `reportPath` counts when it was
// written at or after that run's start (a run that skipped nothing leaves the previous
// run's report in place).
LastRun ReadLastRun(const std::string& logPath, const std::string& reportPath);

// The grid cell of a last run: "Finished", "Cancelled", "Failed", "Not finished" or
// empty; for a failed run the error on the next line, without its "Reindexing error - ";
// then "N files skipped" on a line of its own.
std::string LastRunCell(const LastRun& run);

// One row of the list.
struct ProfileRow {
  std::string profile;  // the profile's name (file name without folder and extension)
  std::string content;  // the "Settings" cell, HTML (SettingsCellHtml)
  std::string ifile;    // the profile's index file
  std::string rebuilt;  // "Indexing_finished" of the index, or kIndexNotCreated
  std::string size;     // SizeText of the index file; empty without one
  std::string nfiles;   // the index's DocumentCount in decimal; empty without one
  LastRun last;         // from LogsFolder()/NAME.log and NAME_skipped.html
  pid_t watcher = 0;    // the process of `xvexai -watch` keeping the index current, or 0
};

inline constexpr char kIndexNotCreated[] = "the Index is not created yet";
// The `rebuilt` text of an index file that cannot be read, before the reason.
inline constexpr char kIndexUnreadable[] = "the index file cannot be read - ";

// The "Settings" cell: the title in bold, then "<br>" and each folder in order, a folder
// that takes no part in runs in grey ("#777777"). Title and folders are HTML-escaped: a
// folder may be named "<b>" or "R&D".
std::string SettingsCellHtml(const TIndp& profile);

// Appends to `rows` one row per "*.indp" file directly in `folder`, in the order of
// their names (letter case ignored). A profile whose index file exists gets the index's
// state from a short-lived TIndex (kIndexUnreadable and the reason for a file that is
// no index), and every row its last run from `logsFolder`. Throws the reader's error for
// a profile file that cannot be parsed; the rows appended before stay.
void AppendProfileRows(const std::string& folder, const std::string& logsFolder,
                       std::vector<ProfileRow>& rows);

// The identity of a marked row for the deletions.
struct MarkedProfile {
  std::string profile;  // name
  std::string ifile;    // index file
};

// A yes/no question to the user; true for Yes.
using AskUser = std::function<bool(const std::string& question)>;

// Deletes the marked profiles (DeleteExecute): for each, in order, asks "Do you really
// want to remove the Index Profile NAME ?"; on Yes deletes its file (a file that cannot
// be deleted stays, silently) and then, when its index file exists, asks "Do you want to
// remove the Index File IFILE created via profile NAME ?" and on Yes deletes the index file
// and its entry in the list of indexes; a missing index file only loses its entry. An
// index file goes with the journal files SQLite may have left beside it. The list is
// loaded first and saved at the end. Throws what the list's load and save throw.
void DeleteProfiles(const std::vector<MarkedProfile>& marked, TindexList& list, const AskUser& ask);

// Deletes the index files of the marked profiles (Delete_indexExecute): for each, in
// order, an existing index file is deleted after "Do you really want to remove the Index
// file IFILE ?" (No skips the row); then its entry leaves the list of indexes. A missing
// file asks nothing and only loses its entry. Loads and saves the list as above.
void DeleteIndexFiles(const std::vector<MarkedProfile>& marked, TindexList& list,
                      const AskUser& ask);

}  // namespace vexa
