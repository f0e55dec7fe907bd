/*
 * Tests TIndex's folder passes and purges on a real database in a temporary home. It checks what
 * each pass adds, replaces, deletes or reports as skipped, and how the SKIPPED table remembers
 * files that failed. Cancellation and MaxScan are covered, as is which missing files a purge
 * removes. The fixture's callbacks record reported names so tests can compare them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/folders.h"
#include "index/tindex.h"
#include "index_fixture.h"
#include "intake/text_filter.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using test::IndexTest;

class FolderPassTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // Records each reported file's name and the done/total of the latest report. Setting Cancelled
    // once done reaches cancel_at_ makes the pass stop, which the tests see as RunAbort.
    index_.OnProgress = [this](const std::string& name, std::int32_t, double, int done, int total) {
      added_.push_back(fs::path(name).filename().string());
      last_progress_ = std::to_string(done) + "/" + std::to_string(total);
      if (done == cancel_at_) index_.Cancelled = true;
    };
    // Records each skip as the name plus the text FilterErrorText gives for its code.
    index_.OnSkip = [this](const std::string& name, std::int32_t code) {
      skipped_.push_back(fs::path(name).filename().string() + ": " + FilterErrorText(code));
    };
  }

  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // `count` text files f000.txt... with distinct texts in `folder` below the home.
  std::string MakeFolder(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
      char name[24];  // "f", any int, ".txt"
      // Three-digit numbers keep the names in numeric order, f000 to f119.
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      // Each text ends in i*7919, so it is distinct and tells which file it came from; the run of
      // q varies the length.
      test::WriteFile(home_ / folder / name, "document number " + std::string(1 + i % 7, 'q') +
                                                 " " + std::to_string(i * 7919));
    }
    return (home_ / folder).string();
  }
  std::string Count(const char* table) {
    return Rows(std::string("select count(*) from ") + table);
  }

  std::vector<std::string> added_, skipped_;  // file names, in the order reported
  std::string last_progress_;
  int cancel_at_ = -1;
};

TEST_F(FolderPassTest, CancelAfter70Of120KeepsTheFirstTwoBatches) {
  const std::string folder = MakeFolder("docs", 120);
  // Cancelled at the 70th report, the pass keeps rows only for whole batches already committed,
  // here 50, and loses the 20 of the unfinished batch.
  cancel_at_ = 70;
  EXPECT_THROW(index_.IndexFolder(folder), RunAbort);
  EXPECT_EQ(added_.size(), 70u);
  EXPECT_EQ(last_progress_, "70/120");
  EXPECT_EQ(Count("FILES"), "50");
  EXPECT_EQ(index_.GetIntSetting("Added_files", -1), 50);
  EXPECT_FALSE(index_.Database().InTransaction());

  // The next pass clears the flag, looks the 50 up and adds the other 70.
  cancel_at_ = -1;
  added_.clear();
  // The 50 stored files are found unchanged and not reported again; the other 70 are added.
  index_.IndexFolder(folder);
  EXPECT_EQ(added_.size(), 70u);
  EXPECT_EQ(Count("FILES"), "120");
  EXPECT_EQ(index_.GetIntSetting("Added_files", -1), 120);

  // Texts read ahead on the second thread land with their own files.
  SqlTable rows = index_.Database().Query("select FName, BODY from FILES");
  for (; !rows.Eof(); rows.Next()) {
    const std::string name = fs::path(rows.Text(0)).stem().string();  // "f042"
    const auto blob = rows.Blob(1);
    // 4096 bytes hold any of these short texts after decompression.
    std::string body(4096, '\0');
    uLongf size = body.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &size, blob.data(), blob.size()),
              Z_OK);
    body.resize(size);
    // f042's body must end with 42*7919, showing it was stored with its own file and not with one
    // read ahead.
    EXPECT_TRUE(body.ends_with(" " + std::to_string(std::stoi(name.substr(1)) * 7919))) << body;
  }
}

TEST_F(FolderPassTest, IncrementalPassReingestsOnlyChangedFilesAndReportsSkips) {
  // Names with an apostrophe must reach SQL without breaking the statement.
  const std::string folder = MakeFolder("it's here", 4);  // an apostrophe in the path
  test::WriteFile(home_ / "it's here/empty.txt", "");
  test::WriteFile(home_ / "it's here/broken.docx", "not a zip");
  index_.IndexFolder(folder);
  // The empty text file and the broken docx are skipped, leaving the four numbered files.
  EXPECT_EQ(Count("FILES"), "4");
  EXPECT_TRUE(index_.HasDocumentsUnder(folder));
  EXPECT_TRUE(index_.HasDocumentsUnder(folder + "/"));
  // HasDocumentsUnder matches whole path parts: a trailing slash is accepted, but a longer name
  // beginning with the folder's is not.
  EXPECT_FALSE(index_.HasDocumentsUnder(folder + "x"));

  // Unchanged files are neither extracted nor reported; a changed one is replaced, a
  // copy becomes a duplicate; the files without text are reported again.
  test::WriteFile(home_ / "it's here/f001.txt", "a new text for number one");
  fs::copy_file(home_ / "it's here/f002.txt", home_ / "it's here/copy.txt");
  added_.clear();
  skipped_.clear();
  index_.Added = index_.Replaced = index_.Deleted = 0;
  index_.IndexFolder(folder);
  // Only the changed file and the new one are extracted; the copy has the same text as f002, so it
  // goes to FILES_S as a duplicate.
  EXPECT_EQ(Sorted(added_), (std::vector<std::string>{"copy.txt", "f001.txt"}));
  EXPECT_EQ(Sorted(skipped_),
            (std::vector<std::string>{"broken.docx: The document format is not recognized",
                                      "empty.txt: error code 0"}));
  EXPECT_EQ(index_.Replaced, 1);
  EXPECT_EQ(index_.Deleted, 0);
  EXPECT_EQ(Count("FILES_S"), "1");
  // Added_files counts every file stored so far: 4, then the replaced f001 and the copy.
  EXPECT_EQ(index_.GetIntSetting("Added_files", -1), 6);

  // A file emptied since: its entry goes and nothing replaces it, so it counts as deleted.
  test::WriteFile(home_ / "it's here/f003.txt", "");
  index_.Added = index_.Replaced = index_.Deleted = 0;
  index_.IndexFolder(folder);
  EXPECT_EQ(index_.Replaced, 0);
  EXPECT_EQ(index_.Deleted, 1);
  EXPECT_EQ(index_.GetIntSetting("Deleted_files", -1), 1);
  EXPECT_EQ(Rows("select count(*) from FILES where FName like '%f003.txt'"), "0");
}

TEST_F(FolderPassTest, AFileThatFailedIsReadAgainOnlyWhenItChangesAndReportedEveryTime) {
  // A filter of the user's that notes each run and fails.
  const fs::path runs = home_ / "runs.log";
  // The filter command appends a line to runs.log before failing, so the number of lines counts
  // how often the filter ran.
  test::WriteFile(Config().FileName(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><Filters><Item0>"
                  "<mask>*.bad</mask><command>sh -c 'echo run >> " +
                      runs.string() +
                      "; exit 1' %f</command></Item0><Count>1</Count></Filters></Configuration>");
  const fs::path dir = home_ / "mixed";
  test::WriteFile(dir / "good.txt", "some words");
  test::WriteFile(dir / "broken.bad", "whatever");
  test::WriteFile(dir / "empty.txt", "");
  // A named pipe is reported as not a regular file.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const auto filter_runs = [&] {
    const std::string log = test::ReadFile(runs);
    return std::count(log.begin(), log.end(), '\n');
  };
  const std::vector<std::string> report = {"broken.bad: The document format is not recognized",
                                           "empty.txt: error code 0", "pipe: not a regular file"};
  const auto pass = [&] {
    skipped_.clear();
    added_.clear();
    index_.IndexFolder(dir.string());
    return Sorted(skipped_);
  };

  EXPECT_EQ(pass(), report);
  EXPECT_EQ(pass(), report);
  // The second pass ran no filter because the failure of broken.bad was remembered. SKIPPED holds
  // broken.bad and empty.txt, not the pipe.
  EXPECT_EQ(filter_runs(), 1);
  EXPECT_EQ(Count("SKIPPED"), "2");

  // Another date, then another size: read again each time.
  const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  // UTIME_OMIT leaves the access time as it is; only the modification time changes.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "broken.bad").c_str(), times, 0), 0);
  EXPECT_EQ(pass(), report);
  test::WriteFile(dir / "broken.bad", "whatever else");
  EXPECT_EQ(pass(), report);
  // Each of the two changes ran the filter again: 1 + 2 = 3.
  EXPECT_EQ(filter_runs(), 3);

  // Success forgets the failure; a rebuilt index reads every file again.
  test::WriteFile(dir / "empty.txt", "now with words");
  EXPECT_EQ(pass(), (std::vector<std::string>{report[0], report[2]}));
  EXPECT_EQ(added_, std::vector<std::string>{"empty.txt"});
  EXPECT_EQ(Rows("select FName from SKIPPED"), (dir / "broken.bad").string());
  // No file is both stored and remembered as failed.
  EXPECT_EQ(Count("FILES join SKIPPED using (FName)"), "0");
  // Reopening with true rebuilds the index and its remembered failures are gone, so broken.bad is
  // filtered again.
  index_.Open(true);
  pass();
  EXPECT_EQ(filter_runs(), 4);

  // The purge drops the memory of a file that is gone, without counting it as deleted.
  fs::remove(dir / "broken.bad");
  index_.Deleted = 0;
  index_.PurgeMissing();
  EXPECT_EQ(Count("SKIPPED"), "0");
  EXPECT_EQ(index_.Deleted, 0);
  EXPECT_EQ(index_.GetIntSetting("Deleted_files", 0), 0);

  // A folder without indexed files is still looked up when it has remembered failures.
  test::WriteFile(home_ / "only_bad/x.bad", "x");
  index_.IndexFolder((home_ / "only_bad").string());
  index_.IndexFolder((home_ / "only_bad").string());
  // One filter run for two passes: the second found the failure remembered.
  EXPECT_EQ(filter_runs(), 5);
}

TEST_F(FolderPassTest, AFailureMendedWithoutAChangeToTheFileIsNotRemembered) {
  // A helper program that cannot be started yet (not executable): failing costs nothing,
  // and mending it changes nothing about the file, so the next pass must read it.
  const fs::path tool = home_ / "tools/later-tool";
  test::WriteFile(tool, "#!/bin/sh\necho mended words\n");
  // Without execute permission the helper cannot start. That failure, kFilterHelperFailed, is
  // reported but not stored in SKIPPED.
  fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
  test::WriteFile(Config().FileName(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration><Filters><Item0>"
                  "<mask>*.later</mask><command>" +
                      tool.string() +
                      " %f</command></Item0><Count>1</Count></Filters></Configuration>");
  const fs::path dir = home_ / "mended";
  test::WriteFile(dir / "report.later", "whatever");
  index_.IndexFolder(dir.string());
  EXPECT_EQ(skipped_,
            std::vector<std::string>{"report.later: " + FilterErrorText(kFilterHelperFailed)});
  EXPECT_EQ(Count("SKIPPED"), "0");

  // Now executable, the helper runs on the unchanged file and its text is added.
  fs::permissions(tool, fs::perms::owner_all);
  skipped_.clear();
  index_.IndexFolder(dir.string());
  EXPECT_TRUE(skipped_.empty());
  EXPECT_EQ(added_, std::vector<std::string>{"report.later"});
}

TEST_F(FolderPassTest, MaxScanEndsThisAndEveryLaterPassOfTheRun) {
  const std::string folder = MakeFolder("many", 15);
  index_.MaxScan = 10;
  index_.IndexFolder(folder);
  // The pass stops at the 11th file, so Scanned is 11 while 10 are stored.
  EXPECT_EQ(index_.Scanned, 11);
  EXPECT_EQ(Count("FILES"), "10");
  index_.IndexFolder(MakeFolder("more", 3));
  // A later pass of the run ends after one more file and stores nothing.
  EXPECT_EQ(index_.Scanned, 12);
  EXPECT_EQ(Count("FILES"), "10");
  EXPECT_EQ(index_.GetIntSetting("Added_files", -1), 10);
}

TEST_F(FolderPassTest, PassesThatListNothingTouchNothing) {
  fs::create_directories(home_ / "void");
  MakeFolder("masked", 2);
  index_.IndexFolder((home_ / "void").string());
  index_.IncludeMasks = {"*.doc"};
  index_.IndexFolder((home_ / "masked").string());
  index_.IndexFolder((home_ / "missing").string());
  // An empty folder, a mask that takes no file and a missing folder write no Added_files row at
  // all.
  EXPECT_EQ(Rows("select count(*) from SCB where PAR='Added_files'"), "0");
}

TEST_F(FolderPassTest, ASingleFileProfilePathIsLookedUpOnLaterRuns) {
  MakeFolder("one", 1);
  const std::string file = (home_ / "one/f000.txt").string();
  index_.IndexFolder(file);
  index_.IndexFolder(file);
  // Two passes of the file path and one of a mask naming it lead to the same single row, with no
  // duplicate.
  index_.IndexFolder((home_ / "one/*.txt").string());
  EXPECT_EQ(Count("FILES") + "+" + Count("FILES_S"), "1+0");
}

TEST_F(FolderPassTest, PurgeRemovesMissingFilesOnReachableDrivesOnly) {
  MakeFolder("p", 2);
  index_.IndexFolder((home_ / "p").string());
  // Same text as f000, so it is stored in FILES_S as f000's duplicate.
  test::WriteFile(home_ / "p/dup.txt", "document number q 0");  // a duplicate of f000
  index_.IndexFolder((home_ / "p").string());
  auto& db = index_.Database();
  db.Begin();
  // A file on a path that is not mounted; the purge keeps it because its drive cannot be reached.
  index_.AddDocument("/mnt/vexa-test-unmounted-disk/a.txt", 1, "far away", 45000);
  db.Commit();
  index_.SetIntSetting("Deleted_files", 5);

  fs::remove(home_ / "p/f000.txt");  // holds the FILES row of the pair
  fs::remove(home_ / "p/f001.txt");
  index_.Deleted = 0;
  index_.PurgeMissing();
  EXPECT_EQ(Rows("select FName from FILES order by IDf"),
            (home_ / "p/dup.txt").string() + ";/mnt/vexa-test-unmounted-disk/a.txt");
  EXPECT_EQ(Count("FILES_S"), "0");
  // Removing f000 makes dup.txt the pair's FILES row and empties FILES_S. f000 and f001 count as
  // deleted, and the setting grows from 5 to 7.
  EXPECT_EQ(index_.Deleted, 2);
  EXPECT_EQ(index_.GetIntSetting("Deleted_files", -1), 7);
  EXPECT_FALSE(index_.PurgeTime.empty());
}

TEST_F(FolderPassTest, AFolderPassWithoutSubfoldersTakesTheFolderOwnFilesOnly) {
  MakeFolder("own", 2);
  MakeFolder("own/sub", 1);
  // false leaves subfolders out.
  index_.IndexFolder((home_ / "own").string(), false);
  EXPECT_EQ(Sorted(added_), (std::vector<std::string>{"f000.txt", "f001.txt"}));
  EXPECT_EQ(Rows("select count(*) from FILES where FName like '%/sub/%'"), "0");
}

TEST_F(FolderPassTest, PurgeUnderPathsRemovesTheMissingNamesAtOrBelowThemOnly) {
  MakeFolder("p", 3);
  MakeFolder("p/sub", 2);
  MakeFolder("p2", 1);  // beside p: a name beginning with p's path, not below it
  index_.IndexFolder((home_ / "p").string());
  index_.IndexFolder((home_ / "p2").string());
  auto& db = index_.Database();
  db.Begin();
  index_.AddDocument("/mnt/vexa-test-unmounted-disk/a.txt", 1, "far away", 45000);
  db.Commit();
  // A remembered failure under p/sub, which the purge of that folder must also remove.
  db.Execute("insert into SKIPPED (FName, Len, DT, Code) values (:f, 1, 1, 1)",
             {{":f", (home_ / "p/sub/broken.doc").string()}});
  for (const char* gone :
       {"p/f000.txt", "p/f001.txt", "p/sub/f000.txt", "p/sub/f001.txt", "p2/f000.txt"})
    fs::remove(home_ / gone);

  // The names given are a gone file, a file still present, a folder, a file inside that folder and
  // the unmounted folder. Only gone files at or below a named path on a reachable drive are
  // removed: p/f000, p/sub/f000 and p/sub/f001, three deletions. p/f001 and p2/f000 are gone but
  // not covered, so they stay.
  index_.Deleted = 0;
  // f002.txt is named but still there; f001.txt is gone but not named.
  index_.PurgeMissingUnder({(home_ / "p/f000.txt").string(), (home_ / "p/f002.txt").string(),
                            (home_ / "p/sub").string(), (home_ / "p/sub/f001.txt").string(),
                            "/mnt/vexa-test-unmounted-disk"});
  // Sorts the /mnt name last and the others by name.
  std::string names = Rows("select FName from FILES order by FName like '/mnt/%', FName");
  // Replaces the home path with ~ so the expected list stays short.
  for (std::size_t at; (at = names.find(home_.Path().string())) != std::string::npos;)
    names.replace(at, home_.Path().string().size(), "~");
  EXPECT_EQ(names, "~/p/f001.txt;~/p/f002.txt;~/p2/f000.txt;/mnt/vexa-test-unmounted-disk/a.txt");
  EXPECT_EQ(Count("SKIPPED"), "0");
  EXPECT_EQ(index_.Deleted, 3);
  EXPECT_EQ(index_.GetIntSetting("Deleted_files", -1), 3);
}

}  // namespace
}  // namespace vexa
