// The run window: what its log shows, Cancel and Close, and closing it during a run.
#include "indexer/qt/run_window.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/qt/no_desktop_applications.h"
#include "config/text.h"
#include "index/tindex.h"
#include "indexer/qt/scripted_prompts.h"
#include "run_fixture.h"

namespace vexa {
namespace {

// A run window whose user acts at a chosen moment: `act` runs at the given call of
// ProcessPendingInput, the points where a real click would be handled.
class ActingRunWindow : public Tindexf {
 public:
  using Tindexf::Tindexf;
  // Counts calls from 1, so the default of -1 never matches and nothing happens.
  int actAt = -1;
  std::function<void()> act;
  // Keeps counting across runs; a test resets it to 0 before the next run so that actAt can match
  // again.
  int calls = 0;

  void ProcessPendingInput() override {
    // The action runs before the base class handles input, so a click it makes is handled within
    // this same call.
    if (++calls == actAt && act) act();
    Tindexf::ProcessPendingInput();
  }
};

class RunWindowTest : public test::RunFixture {
 protected:
  std::string LogText() const { return window_.m->toPlainText().toStdString(); }
  // Wraps the log in newlines to match whole lines only: "Indexing finished" matches a line equal
  // to it, not one that merely starts with it.
  bool LogHas(const std::string& line) const {
    return ("\n" + LogText() + "\n").find("\n" + line + "\n") != std::string::npos;
  }

  CommandLineOptions options_;
  test::ScriptedPrompts prompts_;
  ActingRunWindow window_{options_, prompts_};
};

TEST_F(RunWindowTest, ContinuationJoinsOnlyALineEndingInAnEllipsis) {
  // Each message is added in turn. "- Done" after a line ending in "..." joins it after a space;
  // after any other line, or as the first line, it is dropped. Only the first continuation joins,
  // and empty messages stay as empty lines.
  const struct {
    std::vector<std::string> messages;
    const char* shown;
  } cases[] = {
      {{"Clearing index from unexisted files ...", "- Done"},
       "Clearing index from unexisted files ... - Done"},
      {{"Indexing finished", "- Done"}, "Indexing finished"},
      {{"- Done"}, ""},
      {{"Preparing Index ...", "", "- Done"}, "Preparing Index ...\n"},
      {{"a ...", "- one", "- two"}, "a ... - one"},
      {{"", "b", ""}, "\nb\n"},
  };
  for (const auto& c : cases) {
    // A fresh window for each case, so each log starts empty.
    ActingRunWindow window(options_, prompts_);
    for (const std::string& message : c.messages) window.Run().AddLogLine(message);
    // The first message names the failing case in the output.
    EXPECT_EQ(window.m->toPlainText().toStdString(), c.shown) << c.messages.front();
  }
}

TEST_F(RunWindowTest, AddressesInTheLogAreLinks) {
  window_.Run().AddLogLine("see https://example.org/a?b=1 and file:///tmp/x y");
  EXPECT_EQ(LogText(), "see https://example.org/a?b=1 and file:///tmp/x y");
  const QString html = window_.m->toHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.org/a?b=1\"")))
      << html.toStdString();
  // The link ends at the space, so "y" stays plain text.
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"file:///tmp/x\"")));

  // Without a browser, the link of a skipped-files report opens it in a window of the
  // program's own.
  test::NoDesktopApplications desktop;
  const std::string report = (home_ / "docs_skipped.html").string();
  test::WriteFile(report, "<html><body>The list of skipped files</body></html>");
  // Emitting the signal acts as a click on the report's link.
  emit window_.m->anchorClicked(QUrl::fromLocalFile(QString::fromStdString(report)));
  // The page is found by its object name among the window's children.
  const auto* page = window_.findChild<QDialog*>(QStringLiteral("vexaPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
}

TEST_F(RunWindowTest, CancelStopsTheProfileAndTheNextOneRunsNormally) {
  // 120 files keep the first run going long enough for the click on the tenth call.
  const std::string first = MakeProfile("first", 120);
  const std::string second = MakeProfile("second", 3);
  window_.actAt = 10;  // the user clicks while the first folder pass adds its documents
  window_.act = [this] {
    EXPECT_EQ(window_.Button1->text(), QStringLiteral("Cancel"));
    window_.Button1->click();
  };
  window_.Run().RunProfiles({first, second}, false);

  const std::string log = LogText();
  const auto aborted = log.find("Indexing was aborted due to user request");
  const auto secondStart = log.find("Executing profile second");
  ASSERT_NE(aborted, std::string::npos) << log;
  ASSERT_NE(secondStart, std::string::npos);
  EXPECT_LT(aborted, secondStart);
  // The cancelled profile never reached "Preparing Index".
  EXPECT_EQ(log.substr(0, secondStart).find("Preparing Index"), std::string::npos) << log;
  EXPECT_NE(log.find("3 files were scanned, 3 files were added to index", secondStart),
            std::string::npos)
      << log;
  // Cancel stops the run without a question.
  EXPECT_TRUE(prompts_.shown.empty());

  TIndex index;
  index.FileName = IndexFile("first");
  index.Open(false);
  // The cancelled run leaves fewer than all 120 documents in the index and sets Index_broken to 1.
  EXPECT_LT(index.DocumentCount(), 120);
  EXPECT_EQ(index.GetIntSetting("Index_broken", -1), 1);
}

TEST_F(RunWindowTest, CancelWithNothingRunningDoesNothingAndCloseCloses) {
  int closed = 0;
  QObject::connect(&window_, &Tindexf::closed, [&] { ++closed; });
  window_.show();
  window_.Button1->click();  // "Cancel", no profile running
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(window_.isVisible());

  // The manager's batch keeps the window open with "Close" until the user closes it.
  QTimer user;
  // Polls every 5 ms until the window turns modal, which happens only once the batch has ended.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!window_.isModal()) return;  // the run is still going on
    user.stop();
    EXPECT_EQ(window_.Button1->text(), QStringLiteral("Close"));
    window_.Button1->click();
  });
  user.start(5);
  // The true argument makes this a manager batch that waits modally with "Close"; with false, as
  // in the other tests, RunProfiles returns when the runs end.
  window_.Run().RunProfiles({MakeProfile("docs", 2)}, true);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window_.isVisible());
  // After closing, the button reads "Cancel" again for the next run.
  EXPECT_EQ(window_.Button1->text(), QStringLiteral("Cancel"));
}

TEST_F(RunWindowTest, ClosingDuringARunAsksOrReturnsToTheTray) {
  int closed = 0;
  QObject::connect(&window_, &Tindexf::closed, [&] { ++closed; });
  std::vector<std::string> states;
  const auto state = [this] {
    return std::string(window_.isVisible() ? "visible" : "hidden") +
           (window_.isMinimized() ? " minimized" : "");
  };
  window_.actAt = 5;
  window_.act = [&] {
    prompts_.answers = {false};  // keep running: the window stays (no tray offscreen)
    // close() returns false during a run: the window stays open either way.
    EXPECT_FALSE(window_.close());
    states.push_back(state());
    // Once the window has been brought up from the tray, the next close hides it without asking.
    window_.trDblClick();  // brought up from the tray: closing goes back there, unasked
    states.push_back(state());
    EXPECT_FALSE(window_.close());
    states.push_back(state() + (window_.ShownFromTray() ? " from tray" : ""));
  };
  window_.Run().RunProfiles({MakeProfile("docs", 20)}, false);
  // Only the third state is hidden, the one reached by closing after the tray double-click.
  EXPECT_EQ(states, (std::vector<std::string>{"visible", "visible", "hidden"}));
  // One question in all: the close after the tray double-click asked nothing.
  EXPECT_EQ(prompts_.shown, std::vector<std::string>{std::string("? ") + kCloseDuringRun});
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(LogHas("Indexing finished")) << LogText();  // the run went on

  // Yes cancels the run.
  window_.calls = 0;
  window_.act = [&] {
    prompts_.answers = {true};
    EXPECT_FALSE(window_.close());
  };
  window_.Run().RunProfiles({MakeProfile("more", 20)}, false);
  EXPECT_TRUE(LogHas("Indexing was aborted due to user request")) << LogText();
}

TEST_F(RunWindowTest, TheEndOfARunShowsTheFileSizeAndTheLogFromItsLeftEdge) {
  TIndp profile;
  profile.ifile = (home_ / "not-an-index.db").string();
  profile.items.Add({(home_ / "docs").string(), "", "", true});
  // A file that is not an index and holds one 5000-character line, so the error line it causes is
  // wider than the window.
  test::WriteFile(profile.ifile, std::string(5000, 'x') + " a long line for the error");
  profile.SaveProfile(ProfilePath("wide"));
  window_.resize(300, 300);
  // "wide" fails and "docs" succeeds; the size field shows the index of docs, the last profile
  // run.
  window_.Run().RunProfiles({ProfilePath("wide"), MakeProfile("docs", 3)}, false);
  EXPECT_EQ(window_.m->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(window_.esize->text().toStdString(),
            SizeText(static_cast<std::int64_t>(std::filesystem::file_size(IndexFile("docs")))));

  window_.Run().RunProfiles({ProfilePath("wide")}, false);  // ends on the error line
  EXPECT_NE(LogText().find("Reindexing error - "), std::string::npos);
  // A maximum above zero shows the error line overflows the width, yet the log stays scrolled to
  // its left edge.
  EXPECT_GT(window_.m->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(window_.m->horizontalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace vexa
