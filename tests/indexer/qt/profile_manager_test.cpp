// The profile manager window: action enabling, marks, the "Index File" group, and
// Refresh/Rebuild through the run window.
#include "indexer/qt/profile_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>

#include "config/day_count.h"
#include "indexer/qt/profile_editor.h"
#include "indexer/qt/run_window.h"
#include "indexer/qt/scripted_prompts.h"
#include "indexer/run_files.h"
#include "run_fixture.h"

namespace vexa {
namespace {

// A run window whose user closes it as soon as it waits modally after a batch, and which
// notes whether the manager was hidden while the batch ran.
class ClosingRunWindow : public Tindexf {
 public:
  using Tindexf::Tindexf;
  // Set by a test to the profile manager; while it stays null, no visibility check is made.
  QWidget* manager = nullptr;
  // Becomes true if the manager was visible at any ProcessPendingInput call, which is each point
  // where a running batch handles input; the Rebuild test expects it to stay false.
  bool managerSeen = false;
  // Left empty, so the modal wait after a manager's batch returns at once, and RefreshExecute and
  // RebuildExecute come back to the test without anyone clicking Close.
  void ShowModal() override {}
  // Samples the manager's visibility before the base class handles input, so every pause point of
  // a batch is checked.
  void ProcessPendingInput() override {
    if (manager && manager->isVisible()) managerSeen = true;
    Tindexf::ProcessPendingInput();
  }
};

// Fields are constructed in declaration order: editor_ takes prompts_, runWindow_ takes options_
// and prompts_, and manager_ takes all four. Moving a field above one it uses would hand it an
// object not yet constructed.
class ProfileManagerTest : public test::RunFixture {
 protected:
  // Enabling of New, Edit, Delete, Refresh, Rebuild, Delete Index, as "1" and "0".
  std::string Enabling() const {
    // One character per action in the fixed order New, Edit, Delete, Refresh, Rebuild, Delete
    // Index, so "100000" means only New is enabled.
    std::string flags;
    for (QAction* action : {manager_.New, manager_.Edit, manager_.Delete, manager_.Refresh,
                            manager_.Rebuild, manager_.Delete_index})
      flags += action->isEnabled() ? '1' : '0';
    return flags;
  }
  // Checks the Mark cell of an existing row; the row must already be in the table, or item() has
  // nothing to return.
  void Mark(int row) { manager_.g->item(row, Tf_indexes::kMark)->setCheckState(Qt::Checked); }
  // "Full" or "Incremental" for each profile run in the run window's log, in order.
  std::vector<std::string> RunKinds() const {
    std::vector<std::string> kinds;
    // Splits the log into lines and matches by prefix, so a line that starts with neither text
    // adds no entry.
    for (const QString& line : runWindow_.m->toPlainText().split(QLatin1Char('\n'))) {
      if (line.startsWith(QStringLiteral("Full Reindexing"))) kinds.push_back("Full");
      if (line.startsWith(QStringLiteral("Incremental Reindexing"))) kinds.push_back("Incremental");
    }
    return kinds;
  }

  CommandLineOptions options_;
  test::ScriptedPrompts prompts_;
  editor::TForm1 editor_{prompts_};
  ClosingRunWindow runWindow_{options_, prompts_};
  Tf_indexes manager_{editor_, runWindow_, options_, prompts_};
};

TEST_F(ProfileManagerTest, ActionsFollowTheRowsAndTheMarks) {
  // FormShow is called with no profile files, so the table starts empty.
  manager_.FormShow();
  EXPECT_EQ(manager_.g->rowCount(), 0);
  EXPECT_EQ(Enabling(), "100000");  // no profiles: only New

  EXPECT_FALSE(manager_.emptyNote->isHidden());  // the first run says what to do

  MakeProfile("docs", 1);
  MakeProfile("mail", 1);
  manager_.RefreshList();
  EXPECT_TRUE(manager_.emptyNote->isHidden());
  EXPECT_EQ(Enabling(), "111111");  // none marked: the actions apply to the highlighted row
  // After a refresh with no remembered choice, the first row ("docs") is highlighted and its index
  // file fills the group.
  EXPECT_EQ(manager_.lfile->text().toStdString(), IndexFile("docs"));
  EXPECT_EQ(manager_.lreb->text(), QStringLiteral("the Index is not created yet"));

  // Moving the highlight updates both the index file label and RememberedRow.
  manager_.g->setCurrentCell(1, Tf_indexes::kProfile);
  EXPECT_EQ(manager_.lfile->text().toStdString(), IndexFile("mail"));
  EXPECT_EQ(manager_.RememberedRow, 1);
  Mark(1);
  EXPECT_EQ(Enabling(), "111111");

  manager_.RefreshList();  // every refresh clears the marks and keeps the remembered row
  EXPECT_EQ(manager_.g->currentRow(), 1);
  EXPECT_TRUE(manager_.MarkedProfilePaths().empty());
  // With no marks, the target is the highlighted row ("mail").
  EXPECT_EQ(manager_.TargetProfilePaths(), std::vector<std::string>{ProfilePath("mail")});
  Mark(0);
  // Once any row is marked, the marks decide: marking row 0 while row 1 stays highlighted gives
  // "docs".
  EXPECT_EQ(manager_.TargetProfilePaths(), std::vector<std::string>{ProfilePath("docs")});
}

TEST_F(ProfileManagerTest, WithNothingMarkedTheHighlightedProfileRunsAndIsNamed) {
  MakeProfile("docs", 1);
  MakeProfile("mail", 1);
  manager_.RefreshList();
  manager_.g->setCurrentCell(1, Tf_indexes::kProfile);
  // Scripts a Yes for the rebuild question; without an answer, ScriptedPrompts fails the test.
  prompts_.answers = {true};
  manager_.RebuildExecute();
  // The question names only the highlighted profile, as nothing is marked.
  EXPECT_EQ(prompts_.shown, (std::vector<std::string>{
                                "? Do you really want to rebuild selected indexes from scratch?"
                                "\n\nProfiles: mail"}));
  const std::string log = runWindow_.m->toPlainText().toStdString();
  EXPECT_NE(log.find("Executing profile mail"), std::string::npos) << log;
  EXPECT_EQ(log.find("Executing profile docs"), std::string::npos) << log;
  EXPECT_EQ(RunKinds(), std::vector<std::string>{"Full"});
}

TEST_F(ProfileManagerTest, AddHighlightsTheNewProfileSoRefreshRunsIt) {
  MakeProfile("docs", 1);
  MakeProfile("mail", 1);
  manager_.RefreshList();
  manager_.g->setCurrentCell(1, Tf_indexes::kProfile);
  const std::string folder = (home_ / "docs-alpha").string();
  test::WriteFile(folder + "/a.txt", "alpha things\n");

  // The user fills the editor in and saves ("alpha" sorts before the highlighted "mail"),
  // or cancels it.
  const auto add = [&](bool save) {
    // Posted with a zero delay so the script runs from the event loop once NewExecute has opened
    // the editor; NewExecute returns only when the editor is saved or cancelled.
    QTimer::singleShot(0, &editor_, [&, save] {
      editor_.e_prof->setText(QStringLiteral("alpha"));
      editor_.e_title->setText(QStringLiteral("Alpha"));
      editor_.e_ind->setText(QString::fromStdString(IndexFile("alpha")));
      // AddPathClick takes its folder from the scripted chooser.
      prompts_.folder = QString::fromStdString(folder);
      editor_.AddPathClick();
      if (save) {
        editor_.SaveClick();
      } else {
        editor_.cancel->click();
      }
    });
    manager_.NewExecute();
    // Reads the profile name in whichever row is highlighted after the editor closes.
    return manager_.g->item(manager_.g->currentRow(), Tf_indexes::kProfile)->text().toStdString();
  };
  EXPECT_EQ(add(false), "mail");  // nothing saved: the highlight stays
  // Rows are in name order, so the new "alpha" lands in row 0 ahead of "docs" and "mail", which
  // gives the RememberedRow of 0 checked below.
  EXPECT_EQ(add(true), "alpha");
  EXPECT_EQ(manager_.g->rowCount(), 3);
  EXPECT_EQ(manager_.RememberedRow, 0);
  EXPECT_EQ(manager_.lfile->text().toStdString(), IndexFile("alpha"));

  // Nothing is marked, so Refresh runs only the highlighted new profile.
  manager_.RefreshExecute();
  const std::string log = runWindow_.m->toPlainText().toStdString();
  EXPECT_NE(log.find("Executing profile alpha"), std::string::npos) << log;
  EXPECT_EQ(log.find("Executing profile mail"), std::string::npos) << log;
}

TEST_F(ProfileManagerTest, EachRowSaysHowItsLastRunEnded) {
  MakeProfile("broken", 1);
  MakeProfile("docs", 1);
  MakeProfile("stopped", 1);
  const std::string start = DateTimeText(Now());
  // Writes <name>.log in the logs folder, framed by the start and end lines of a run, with the
  // same time on both.
  const auto log = [&](const std::string& name, const std::vector<std::string>& lines) {
    std::vector<std::string> text{"------------------ Indexing started " + start};
    text.insert(text.end(), lines.begin(), lines.end());
    text.push_back("------------------ Indexing ended   " + start + "    duration 00:00:01");
    WriteLines(LogsFolder() + "/" + name + ".log", text);
  };
  // An error line gives "Failed" followed by the text after "Reindexing error - ".
  log("broken", {"Executing profile broken", "Reindexing error - disk I/O error"});
  // The abort line gives "Cancelled"; the one-row skipped report beside it adds "1 file skipped".
  log("stopped", {"", "Indexing was aborted due to user request"});
  WriteLines(LogsFolder() + "/stopped_skipped.html",
             {SkippedReportHeader("/p"), SkippedReportRow(1, "/d/x.doc", "Access denied"),
              kSkippedReportFooter});
  manager_.RefreshList();

  std::vector<std::string> cells;
  for (int row = 0; row < manager_.g->rowCount(); ++row)
    cells.push_back(manager_.g->item(row, Tf_indexes::kLastRun)->text().toStdString());
  // Rows run in name order: broken, docs, stopped. "docs" has no log, so its cell stays empty.
  EXPECT_EQ(cells,
            (std::vector<std::string>{"Failed\ndisk I/O error", "", "Cancelled\n1 file skipped"}));

  const auto group = [&](int row) {
    // Highlighting a row refills the "last run" group for that row.
    manager_.g->setCurrentCell(row, Tf_indexes::kProfile);
    return manager_.llast->text().toStdString();
  };
  EXPECT_NE(group(0).find("Reindexing error - disk I/O error"), std::string::npos) << group(0);
  EXPECT_EQ(group(1), "No run yet");
  EXPECT_NE(group(2).find("Cancelled"), std::string::npos);
  EXPECT_NE(group(2).find("stopped_skipped.html\">1 file skipped</a>"), std::string::npos)
      << group(2);
}

TEST_F(ProfileManagerTest, RebuildRunsFullOnceAndRefreshFollowsTheCommandLine) {
  // Two files per profile, so the file count column reads "2" once the runs end.
  MakeProfile("docs", 2);
  MakeProfile("mail", 2);
  options_.optFull = true;  // "-full" on the command line
  runWindow_.manager = &manager_;
  manager_.show();

  using Kinds = std::vector<std::string>;
  // Marks both rows before every action because each refresh clears the marks.
  const auto runMarked = [&](void (Tf_indexes::*action)()) {
    Mark(0);
    Mark(1);
    (manager_.*action)();
    return RunKinds();
  };
  // "-full" turns a Refresh into full runs.
  EXPECT_EQ(runMarked(&Tf_indexes::RefreshExecute), (Kinds{"Full", "Full"}));  // "-full" holds
  prompts_.answers = {true};
  EXPECT_EQ(runMarked(&Tf_indexes::RebuildExecute), (Kinds{"Full", "Full"}));
  // Rebuild clears the "-full" option, so the next Refresh runs incrementally.
  EXPECT_FALSE(options_.optFull);  // cleared when the Rebuild has ended
  EXPECT_EQ(runMarked(&Tf_indexes::RefreshExecute), (Kinds{"Incremental", "Incremental"}));

  // One question in all: only Rebuild asks, and the two Refreshes ask nothing.
  EXPECT_EQ(prompts_.shown, (std::vector<std::string>{
                                "? Do you really want to rebuild selected indexes from scratch?"
                                "\n\nProfiles: docs, mail"}));
  EXPECT_FALSE(runWindow_.managerSeen);  // hidden while its batches ran
  EXPECT_TRUE(manager_.isVisible());
  EXPECT_EQ(manager_.g->item(0, Tf_indexes::kNfiles)->text(), QStringLiteral("2"));
}

TEST_F(ProfileManagerTest, RebuildRunsTheMarkedProfilesInRowOrderAfterAYes) {
  MakeProfile("a", 1);
  MakeProfile("b", 1);
  MakeProfile("c", 1);
  manager_.RefreshList();
  // Marked in reverse order, yet MarkedProfilePaths returns them in row order: a, then c.
  Mark(2);
  Mark(0);
  EXPECT_EQ(manager_.MarkedProfilePaths(),
            (std::vector<std::string>{ProfilePath("a"), ProfilePath("c")}));
  prompts_.answers = {false};  // No: nothing runs
  manager_.RebuildExecute();
  // After a No, the run window's log stays empty.
  EXPECT_TRUE(runWindow_.m->toPlainText().isEmpty());

  Mark(2);
  Mark(0);
  prompts_.answers = {true};
  manager_.RebuildExecute();
  const std::string log = runWindow_.m->toPlainText().toStdString();
  const auto a = log.find("Executing profile a"), c = log.find("Executing profile c");
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(c, std::string::npos) << log;
  // Profile a runs before c, following row order.
  EXPECT_LT(a, c);
  EXPECT_EQ(log.find("Executing profile b"), std::string::npos);
}

}  // namespace
}  // namespace vexa
