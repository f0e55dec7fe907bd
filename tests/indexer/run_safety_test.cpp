// What no interruption, mistake or neighbour may do to an index: the runs that refuse to
// start, the full rebuild that replaces the index only when it is complete, the readers
// searching beside a run, and a kill at any statement of a run.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/folders.h"
#include "config/profiles.h"
#include "index/tindex.h"
#include "indexer/index_lock.h"
#include "indexer/indexing_run.h"
#include "support/kill_point.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

// A RunView that shows nothing, so runs here write nothing to a screen. Its one behaviour is in
// ProcessPendingInput, which calls on_input whenever a run polls for input. That gives each test a
// hook in the middle of a run: it can open a reader, cancel, or throw.
class QuietView : public RunView {
 public:
  // Empty unless a test sets it. A throw from it reaches the run, and the rebuild test expects
  // that run to end as kFailed.
  std::function<void()> on_input;
  void ClearLog() override {}
  void AppendLogLine(const std::string&) override {}
  void ExtendLastLogLine(const std::string&) override {}
  void ScrollLogToEnd() override {}
  void ShowIndexFile(const std::string&) override {}
  void ShowFileSize(const std::string&) override {}
  void ShowLastFile(const std::string&) override {}
  void ShowProgressText(const std::string&) override {}
  void ShowProgress(int, int) override {}
  void ShowButtonCaption(const std::string&) override {}
  void ProcessPendingInput() override {
    if (on_input) on_input();
  }
  void ShowErrorBox(const std::string&) override {}
  void ShowWindow() override {}
  void HideWindow() override {}
  void ShowModal() override {}
  void CloseWindow() override {}
};

// Each test gets a fresh temporary home with profile "p". The profile indexes *.txt in docs/a and
// docs/b into home/index.db. Run keeps the last run's log in log_ so that failure messages can
// show it.
class RunSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is called first, so that the profile saved below and the index list read later lie
    // inside the temporary home.
    InitPathsAt((home_ / "bin").string());
    options_.optUnv = true;
    profile_.title = "Docs";
    profile_.ifile = (home_ / "index.db").string();
    for (const char* folder : {"a", "b"}) profile_.items.Add({Folder(folder), "*.txt", "", true});
    SaveProfile();
  }

  // The folder does not need to exist. The missing-folder case points an item at docs/gone.
  std::string Folder(const std::string& name) { return (home_ / "docs" / name).string(); }
  // n files per folder, each with words of its own, and one pair of equal texts.
  void WriteDocuments(int n, const std::string& version = "") {
    // With n = 2 this writes a/f0.txt, a/f1.txt, b/f0.txt, b/f1.txt and then b/same.txt, so 2n + 1
    // files in all. A version changes every text: "v2" turns "common text  worda0 number0" into
    // "common text v2 worda0 number0".
    for (const char* folder : {"a", "b"}) {
      for (int i = 0; i < n; ++i) {
        test::WriteFile(Folder(folder) + "/f" + std::to_string(i) + ".txt",
                        "common text " + version + " word" + std::string(folder) +
                            std::to_string(i) + " number" + std::to_string(i * 7));
      }
    }
    // same.txt never carries the version. With 60 files per folder, a search for "v2" therefore
    // finds 120 documents out of 121.
    test::WriteFile(Folder("b") + "/same.txt", "common text f0 of a");
  }
  // A case's setup changes profile_ only in memory. Every change must be saved before Run, because
  // the run reads the profile from the file named "p".
  void SaveProfile() { profile_.SaveProfile(ProfilePath("p")); }
  // optFull is set before the run is built from options_. log_ is cleared first, so it only ever
  // holds the latest run's log.
  IndexingRun::Outcome Run(bool full = false) {
    options_.optFull = full;
    IndexingRun run(view_, options_);
    const IndexingRun::Outcome outcome = run.RunProfile(ProfilePath("p"));
    log_.clear();
    for (const std::string& line : run.RunLog()) log_ += line + "\n";
    return outcome;
  }
  // The names indexed, FILES and FILES_S, as one sorted list.
  std::string IndexedNames(const std::string& file) {
    TIndex index;
    index.FileName = file;
    index.OpenForSearch();
    std::set<std::string> names;
    for (SqlTable rows =
             index.Database().Query("select FName from FILES union all select FName from FILES_S");
         !rows.Eof(); rows.Next()) {
      names.insert(rows.Text(0));
    }
    std::string out;
    for (const std::string& name : names) out += fs::path(name).filename().string() + " ";
    return out;
  }
  std::string IntegrityCheck(const std::string& file) {
    TIndex index;
    index.FileName = file;
    index.OpenForSearch();
    // This is the first row of SQLite's integrity check, which reads "ok" when it finds no
    // problem.
    return index.Database().Query("pragma integrity_check").Text(0);
  }

  test::TempHome home_;
  TIndp profile_;
  QuietView view_;
  CommandLineOptions options_;
  std::string log_;
};

TEST_F(RunSafetyTest, RunsThatCannotDoTheirWorkSayWhyAndTouchNothing) {
  WriteDocuments(2);
  struct Case {
    const char* name;
    std::function<void()> setup;
    IndexingRun::Outcome outcome;
    std::string log_line;
  };
  const std::string notes = (home_ / "notes.txt").string();
  // The lock is held outside the cases, so the lock taken in the "another run" setup lives through
  // that case's Run. The reset at the end of each case releases it.
  std::unique_ptr<IndexLock> held;
  const Case cases[] = {
      {"no index file named", [&] { profile_.ifile.clear(); }, IndexingRun::Outcome::kFailed,
       "Reindexing error - the profile names no index file (its \"ifile\" is empty)"},
      {"a file that is no index",
       [&] {
         profile_.ifile = notes;
         test::WriteFile(notes, "keep me");
         // This only takes effect because the loop passes options_.optFull back into Run. It is
         // cleared again after the case.
         options_.optFull = true;
       },
       IndexingRun::Outcome::kFailed,
       "Reindexing error - The file \"" + notes + "\" is not an index file; it was left as it is"},
      {"another run of the index", [&] { held = std::make_unique<IndexLock>(profile_.ifile); },
       IndexingRun::Outcome::kFailed,
       "Reindexing error - The index \"" + (home_ / "index.db").string() +
           "\" is being updated by another indexing run"},
      {"a folder that is missing", [&] { profile_.items.Item(1).path = Folder("gone"); },
       IndexingRun::Outcome::kCompletedWithErrors,
       "\"" + Folder("gone") + "\" - the file or path is not found (No such file or directory)"},
  };
  for (const Case& c : cases) {
    // Each case starts from the same profile. The restored profile is only saved by the next
    // case's SaveProfile.
    const TIndp saved = profile_;
    c.setup();
    SaveProfile();
    EXPECT_EQ(Run(options_.optFull), c.outcome) << c.name << "\n" << log_;
    EXPECT_NE(log_.find(c.log_line + "\n"), std::string::npos) << c.name << "\n" << log_;
    held.reset();
    profile_ = saved;
    options_.optFull = false;
  }
  // Even a full run aimed at notes.txt must leave its contents untouched.
  EXPECT_EQ(test::ReadFile(notes), "keep me");
  // Only the run with the missing folder recorded an index.
  TindexList list(Config());
  list.LoadIndexList();
  // The three failing cases recorded nothing. The missing-folder case still indexed docs/a and
  // recorded index.db.
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].ifile, profile_.ifile);
}

TEST_F(RunSafetyTest, FullRebuildReplacesTheIndexOnlyWhenItIsComplete) {
  // 60 files per folder plus same.txt gives 121 documents.
  WriteDocuments(60);
  ASSERT_EQ(Run(), IndexingRun::Outcome::kCompleted) << log_;
  const std::string before = IndexedNames(profile_.ifile);
  WriteDocuments(60, "v2");
  test::WriteFile(Folder("a") + "/new.txt", "a new document");

  // While the rebuild runs, readers find the previous index whole; a cancel, then a
  // failure, leave it as it was and remove what they had built.
  int checks = 0;
  TIndex reader;
  reader.FileName = profile_.ifile;
  view_.on_input = [&] {
    // The post-increment fires this once, on the 71st poll. The reader opened here must later see
    // the replacement through FileReplaced.
    if (checks++ == 70) {
      reader.OpenForSearch();
      EXPECT_EQ(IndexedNames(profile_.ifile), before);
      reader.Search("v2", 1);
      EXPECT_EQ(reader.RecordCount, 0);
    }
  };
  ASSERT_EQ(Run(true), IndexingRun::Outcome::kCompleted) << log_;
  EXPECT_GT(checks, 70);
  EXPECT_TRUE(reader.FileReplaced());
  reader.OpenForSearch();
  reader.Search("v2", 1);
  // The 120 files f0 to f59 in both folders carry "v2". Adding same.txt and new.txt gives 122
  // documents.
  EXPECT_EQ(reader.RecordCount, 120);
  EXPECT_EQ(reader.DocumentCount(), 122);
  EXPECT_NE(IndexedNames(profile_.ifile).find("new.txt"), std::string::npos);

  const std::string complete = IndexedNames(profile_.ifile);
  const std::string build = profile_.ifile + ".rebuilding";
  IndexingRun* running = nullptr;
  // The false pass cancels the run and the true pass throws from the view. running lets the lambda
  // reach the run built inside the loop, and it is reset before the run goes out of scope.
  for (const bool fail : {false, true}) {
    checks = 0;
    view_.on_input = [&] {
      // Polls 1 to 19 do nothing. From the 20th poll on, every poll cancels or throws.
      if (++checks < 20) return;
      if (fail) throw std::runtime_error("disk went away");
      if (running) running->Cancel();
    };
    options_.optFull = true;
    IndexingRun run(view_, options_);
    running = &run;
    const auto outcome = run.RunProfile(ProfilePath("p"));
    running = nullptr;
    EXPECT_EQ(outcome, fail ? IndexingRun::Outcome::kFailed : IndexingRun::Outcome::kCancelled);
    EXPECT_EQ(IndexedNames(profile_.ifile), complete) << fail;
    // Either way, the partial rebuild beside the index must be removed.
    EXPECT_FALSE(fs::exists(build)) << fail;
  }
}

TEST_F(RunSafetyTest, SearchesBesideRunsNeitherFailThemNorHang) {
  WriteDocuments(750);  // 1,501 documents
  const std::string stop = (home_ / "stop").string();
  const std::string tally = (home_ / "tally").string();
  // The fork happens before any run, and the child keeps its own TIndex. The stop file, or the 60
  // s limit, ends the child's loop. _exit keeps the child from running the parent's test teardown.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A search loop, as a search window or a script would run it, for at most a minute.
    int answers = 0, busy = 0, other = 0;
    TIndex index;
    index.FileName = profile_.ifile;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(stop) && std::chrono::steady_clock::now() < end) {
      try {
        // The index is reopened after a rebuild has swapped the file, and on the first pass, when
        // all counts are still zero.
        if (index.FileReplaced() || answers + busy + other == 0) index.OpenForSearch();
        index.Search("common text", 1);
        ++answers;
      } catch (const DatabaseError& error) {
        // SQLITE_BUSY answers are counted and allowed. Any other failure lands in other, which
        // must stay 0.
        ++(error.Code() == SQLITE_BUSY ? busy : other);
      } catch (...) {
        ++other;
      }
    }
    test::WriteFile(
        tally, std::to_string(answers) + " " + std::to_string(busy) + " " + std::to_string(other));
    _exit(0);
  }
  const auto full = Run(true);
  WriteDocuments(750, "v2");  // every document changed: replaced in place, batch by batch
  const auto incremental = Run();
  test::WriteFile(stop, "");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(full, IndexingRun::Outcome::kCompleted) << log_;
  EXPECT_EQ(incremental, IndexingRun::Outcome::kCompleted) << log_;
  TIndex index;
  index.FileName = profile_.ifile;
  index.OpenForSearch();
  // 750 files per folder plus same.txt gives 1,501 documents.
  EXPECT_EQ(index.DocumentCount(), 1501);
  int answers = 0, busy = 0, other = 0;
  ASSERT_EQ(std::sscanf(test::ReadFile(tally).c_str(), "%d %d %d", &answers, &busy, &other), 3);
  EXPECT_GT(answers, 0);
  EXPECT_EQ(other, 0) << "busy " << busy;
}

// A kill at each point of a run leaves an index that passes the integrity check and
// answers, and the next run brings it to the same documents as a run never interrupted.
TEST_F(RunSafetyTest, AKillAtAnyStatementLosesNothingTheNextRunCannotBringBack) {
  struct Case {
    test::KillPoint point;
    bool full;  // a full run, beside the previous index; else an update in place
  };
  // Each point names a statement, its occurrence, and a third number that the case name shows
  // after "+". full says whether the run is a full run or an update in place.
  const Case cases[] = {
      {{"CREATE TABLE SCB", 1, 0}, true},
      {{"COMMIT", 1, 3}, true},
      {{"CREATE INDEX if not exists DOCS_K", 1, 4}, true},  // a rebuild's journal is in memory
      {{"COMMIT", 1, 0}, false},
      {{"COMMIT", 2, 4}, false},
      {{"Create table t", 1, 6}, false},
      {{"Drop table DOCS", 1, 0}, false},
      {{"Alter table t rename to DOCS", 1, 0}, false},
      {{"COMMIT", 3, 5}, false},  // the postings rebuild's own commit
      {{"CREATE INDEX if not exists DOCS_K", 1, 4}, false},
      {{"CREATE INDEX if not exists DOCS_F", 1, 4}, false},
      {{"update Words set NN", 1, 0}, false},
      {{"update Words set SYN=null", 1, 2}, false},
      {{"CREATE INDEX WORDS_S", 1, 3}, false},
      {{"Vacuum", 1, 8}, false},
  };
  // Two completed runs, the second over changed files, give the state that every case restarts
  // from: the copied index and the expected names.
  WriteDocuments(80);
  ASSERT_EQ(Run(), IndexingRun::Outcome::kCompleted) << log_;
  WriteDocuments(80, "v2");  // every file changed: the update rebuilds the postings
  ASSERT_EQ(Run(), IndexingRun::Outcome::kCompleted) << log_;
  const std::string expected = IndexedNames(profile_.ifile);
  const fs::path clean = home_ / "clean.db";
  fs::copy_file(profile_.ifile, clean);

  // The first case writes "vvv", which is longer than "v2". Each later case adds one more "v", so
  // every file's size changes.
  int version = 3;
  for (const Case& c : cases) {
    const std::string name = c.point.sql + " #" + std::to_string(c.point.occurrence) + " +" +
                             std::to_string(c.point.writes) + (c.full ? " full" : "");
    // Only the index is reset. The documents on disk keep the latest version, so the next run
    // always has changes to index.
    fs::copy_file(clean, profile_.ifile, fs::copy_options::overwrite_existing);
    // A longer text each time: a change the run sees within the same second.
    WriteDocuments(80, std::string(version++, 'v'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      test::ArmKillPoint(c.point);
      Run(c.full);
      // If the child reaches this line, it exits with 0. That is not kKilledStatus, so the
      // assertion below fails.
      _exit(0);  // the point was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == test::kKilledStatus)
        << name << ": status " << status;

    EXPECT_EQ(IntegrityCheck(profile_.ifile), "ok") << name;
    TIndex reader;
    reader.FileName = profile_.ifile;
    EXPECT_NO_THROW({
      reader.OpenForSearch();
      reader.Search("common", 1);
    }) << name;
    EXPECT_EQ(Run(), IndexingRun::Outcome::kCompleted) << name << "\n" << log_;
    // The set of file names never changes between versions, so a recovered index must list the
    // same names as the uninterrupted one.
    EXPECT_EQ(IndexedNames(profile_.ifile), expected) << name;
    EXPECT_EQ(IntegrityCheck(profile_.ifile), "ok") << name;
    EXPECT_FALSE(fs::exists(profile_.ifile + ".rebuilding")) << name;
  }
}

// A disk that fills up fails the run it interrupts and leaves the index as the last
// commit left it; only compacting needs room that the index can do without.
TEST_F(RunSafetyTest, AFullDiskLeavesAnIndexTheNextRunCompletes) {
  using Action = test::KillPoint::Action;
  struct Case {
    test::KillPoint point;
    bool full;
    IndexingRun::Outcome outcome;
  };
  // A disk full at the three statements fails the run. A disk full during Vacuum still completes,
  // with a warning.
  const Case cases[] = {
      {{"CREATE TABLE SCB", 1, 0, Action::kDiskFull}, true, IndexingRun::Outcome::kFailed},
      {{"COMMIT", 2, 0, Action::kDiskFull}, false, IndexingRun::Outcome::kFailed},
      {{"Create table t", 1, 0, Action::kDiskFull}, false, IndexingRun::Outcome::kFailed},
      {{"Vacuum", 1, 0, Action::kDiskFullDuring}, false, IndexingRun::Outcome::kCompleted},
  };
  WriteDocuments(80);
  ASSERT_EQ(Run(), IndexingRun::Outcome::kCompleted) << log_;
  const fs::path clean = home_ / "clean.db";
  fs::copy_file(profile_.ifile, clean);
  int version = 2;
  for (const Case& c : cases) {
    const std::string name = c.point.sql + (c.full ? " full" : "");
    fs::copy_file(clean, profile_.ifile, fs::copy_options::overwrite_existing);
    WriteDocuments(80, std::string(version++, 'v'));
    // The child writes the outcome's number, then a newline, then its log. The parent compares
    // only the first character.
    const std::string tally = (home_ / "outcome").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      test::ArmKillPoint(c.point);
      const auto outcome = Run(c.full);
      test::WriteFile(tally, std::to_string(static_cast<int>(outcome)) + "\n" + log_);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string report = test::ReadFile(tally);
    EXPECT_EQ(report.substr(0, 1), std::to_string(static_cast<int>(c.outcome))) << name << report;
    if (c.outcome == IndexingRun::Outcome::kCompleted) {
      EXPECT_NE(report.find("Warning - the index is complete but could not be compacted - "),
                std::string::npos)
          << report;
      TIndex index;
      index.FileName = profile_.ifile;
      index.OpenForSearch();
      EXPECT_NE(index.GetTextSetting("Indexing_finished", ""), "");
      // The watch pass tests use "*" for a maintenance step left unfinished. Here it stays on
      // Vacuum after compacting failed.
      EXPECT_EQ(index.GetTextSetting("Vacuum", ""), "*");
    }
    EXPECT_EQ(IntegrityCheck(profile_.ifile), "ok") << name;
    EXPECT_FALSE(fs::exists(profile_.ifile + ".rebuilding")) << name;
    // Whatever the interrupted run left behind, the next ordinary run must complete.
    EXPECT_EQ(Run(), IndexingRun::Outcome::kCompleted) << name << "\n" << log_;
    EXPECT_EQ(IntegrityCheck(profile_.ifile), "ok") << name;
  }
}

}  // namespace
}  // namespace vexa
