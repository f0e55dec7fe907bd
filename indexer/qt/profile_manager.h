// Tf_indexes: the profile manager ("Vexa Indexer"), the indexer's main window in the
// interactive mode.
//
// It lists every profile of ProfilesFolder() with the state of its index (rows from
// AppendProfileRows), shows the selected row's index in the group "Index File", and offers
// six actions: New and Edit open the profile editor; Delete, Refresh, Rebuild and Delete
// Index work on the marked rows, or on the highlighted row when none is marked. Each row
// and the group also say how the profile's last run ended (from its log file), with a
// link to the skipped-files report of that run. Refresh and Rebuild hide this window while the run
// window runs the marked profiles and shows them until the user closes it. Every action
// ends with RefreshList(), which rebuilds the rows and so clears every mark.
//
// The editor, the run window, the options (optFull, set for the time of a Rebuild) and the
// prompts are given at construction and must outlive the window. Thread-safety: GUI
// thread only.
#pragma once

#include <QMainWindow>

#include "indexer/qt/profile_list.h"

class QAction;
class QLabel;
class QTableWidget;

namespace vexa {

struct CommandLineOptions;
class Prompts;
namespace editor {
class TForm1;
}
class Tindexf;

class Tf_indexes : public QMainWindow {
  Q_OBJECT

 public:
  // Grid columns, in order; the last four are hidden.
  enum Column {
    kMark = 0,
    kProfile,
    kContent,
    kLastRun,
    kIfile,
    kRebuilt,
    kSize,
    kNfiles,
    kColumns
  };

  Tf_indexes(editor::TForm1& editor, Tindexf& runWindow, CommandLineOptions& options,
             Prompts& prompts, QWidget* parent = nullptr);

  // Fills the grid from the profiles folder, selects RememberedRow when it is a row, else
  // the first row. An unreadable profile or index stops the filling with an error box;
  // the rows before it stay.
  void RefreshList();
  // The profile files of the marked rows, in row order.
  std::vector<std::string> MarkedProfilePaths() const;
  // The profile files the row actions act on: the marked rows', else the highlighted
  // row's.
  std::vector<std::string> TargetProfilePaths() const;

  // Handlers, by the names of the actions and components.
  void FormShow();
  void gSelectCell(int row);
  void NewExecute();
  void EditExecute();
  void DeleteExecute();
  void RefreshExecute();
  void RebuildExecute();
  void Delete_indexExecute();
  // Starts the watch of the target rows, or stops it when one of them is watched.
  void WatchExecute();
  void EditUpdate();
  void RefreshUpdate();
  void Hell1Click();
  void About1Click();

  int RememberedRow = 0;

  // Components.
  QAction* New;
  QAction* Edit;
  QAction* Delete;
  QAction* Refresh;
  QAction* Rebuild;
  QAction* Delete_index;
  QAction* Watch;  // "Start Watching" / "Stop Watching"
  QTableWidget* g;
  QLabel* lfile;
  QLabel* lreb;
  QLabel* lsize;
  QLabel* lnfiles;
  QLabel* llast;      // the selected row's last run, with the report link
  QLabel* emptyNote;  // what to do first, shown while there is no profile

 signals:
  // The window was closed (the interactive program ends).
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  using Deletion = void (*)(const std::vector<MarkedProfile>&, TindexList&, const AskUser&);
  // Runs one of the deletions on the marked rows with the user's answers, then refreshes;
  // errors of the list of indexes end in an error box.
  void RunDeletion(Deletion deletion);
  void AddRow(const ProfileRow& row);
  std::vector<MarkedProfile> MarkedRows() const;
  // MarkedRows(), or the highlighted row when none is marked.
  std::vector<MarkedProfile> TargetRows() const;
  std::vector<int> TargetRowNumbers() const;  // the rows of TargetRows()
  bool AnyTargetWatched() const;
  QString Cell(int row, Column column) const;
  void UpdateActions();
  // Highlights the row of the profile `name`; nothing happens when there is none.
  void HighlightProfile(const std::string& name);

  editor::TForm1& editor_;
  Tindexf& runWindow_;
  CommandLineOptions& options_;
  Prompts& prompts_;
  std::vector<LastRun> lastRuns_;  // per row
  std::vector<pid_t> watchers_;    // per row: the watch's process, or 0
};

}  // namespace vexa
