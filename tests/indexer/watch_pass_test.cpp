// A watch's pass over what changed: only the folders of its scope are looked at, exactly
// the names that went away are purged, and its maintenance of the changed words leaves
// the index as a whole maintenance would, giving way to a whole one when that is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/day_count.h"
#include "config/folders.h"
#include "config/profiles.h"
#include "index/tindex.h"
#include "indexer/change_gatherer.h"
#include "indexer/console_run.h"
#include "indexer/indexing_run.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

class WatchPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPathsAt((home_ / "bin").string());
    root_ = (home_ / "docs").string();
    for (const char* f : {"a/a1.txt", "a/a2.txt", "a/a3.txt", "b/b1.txt", "b/b2.txt", "c/c1.txt"})
      Write(f, std::string("text of ") + f);
    // Enough documents that a few changes stay below the 2 % that ask for a rebuild.
    for (int i = 0; i < 200; ++i)
      Write("c/more/m" + std::to_string(i) + ".txt", "filler number " + std::to_string(i * 7));
    TIndp profile;
    profile.ifile = (home_ / "index.db").string();
    for (const char* folder : {"a", "b", "c"}) profile.items.Add({Path(folder), "*.txt", "", true});
    profile.SaveProfile(ProfilePath("test"));
    // "debug" (written by hand only) makes the log tell which maintenance ran.
    std::string text = test::ReadFile(ProfilePath("test"));
    text.insert(text.find("</Index>"), "<debug>1</debug>");
    test::WriteFile(ProfilePath("test"), text);
    ifile_ = profile.ifile;
    ASSERT_EQ(run_.RunProfile(ProfilePath("test")), IndexingRun::Outcome::kCompleted);
  }

  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) { test::WriteFile(Path(rel), text); }
  IndexingRun::Outcome Pass(const PassScope& scope) {
    return run_.RunPass(ProfilePath("test"), scope);
  }
  // The log of the last pass without its timing lines.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines = run_.RunLog();
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("Time_"); });
    return lines;
  }
  bool MaintainedChangedWordsOnly() const {
    const auto& log = run_.RunLog();
    return std::find(log.begin(), log.end(), "Maintenance of the changed words only") != log.end();
  }
  std::unique_ptr<TIndex> Index() {
    auto index = std::make_unique<TIndex>();
    index->FileName = ifile_;
    index->Open(false);
    return index;
  }
  std::string Rows(const std::string& sql) {
    SqlTable rows = Index()->Database().Query(sql);
    std::string out;
    for (; !rows.Eof(); rows.Next()) {
      out += out.empty() ? "" : ";";
      for (int c = 0; c < rows.ColumnCount(); ++c)
        out += (c ? "|" : "") + (rows.IsNull(c) ? std::string("~") : rows.Text(c));
    }
    return out;
  }
  int Found(const std::string& word) {
    auto index = Index();
    index->Search(word, 1);
    return index->RecordCount;
  }
  // The words as a whole maintenance leaves them, compared with what they are now.
  void ExpectWordsAsAfterAWholeMaintenance() {
    const char* words = "select IDw, KWord, NN, SYN from WORDS order by IDw";
    const std::string now = Rows(words);
    Index()->Maintain(nullptr);
    EXPECT_EQ(now, Rows(words));
  }

  test::TempHome home_;
  std::string root_, ifile_;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> console_{std::fopen("/dev/null", "w"),
                                                              &std::fclose};
  ConsoleView view_{console_.get(), console_.get(), false};
  CommandLineOptions options_;
  IndexingRun run_{view_, options_};
};

TEST_F(WatchPassTest, APassLooksAtItsScopeAloneAndPurgesExactlyTheNamesThatWentAway) {
  Write("a/new.txt", "a heron came");
  Write("a/a2.txt", "an egret, changed and longer");
  Write("a/sub/deep.txt", "a bittern below the folder");  // not in the scope: a's own files
  Write("c/c1.txt", "a kestrel, changed without a notice");
  for (const char* gone : {"a/a3.txt", "b/b1.txt", "b/b2.txt"}) fs::remove(Path(gone));
  PassScope scope;
  scope.folders = {Path("a")};
  // b2.txt went without a notice; a1.txt is named but still there.
  scope.removed = {Path("a/a3.txt"), Path("b/b1.txt"), Path("a/a1.txt")};
  ASSERT_EQ(Pass(scope), IndexingRun::Outcome::kCompleted);

  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Executing profile test",
                       "Incremental Reindexing, index file is  " + ifile_,
                       "Clearing index from unexisted files ... - Done",
                       "... " + Path("a"),
                       "Preparing Index ... - Done",
                       "",
                       "Indexing finished",
                       "3 files were scanned, 2 files were added to index",
                       "1 files were replaced in index",
                       "2 files were deleted in index",
                       "Maintenance of the changed words only",
                       "",
                   }));
  EXPECT_EQ(Rows("select substr(FName, length(FName) - 7) from FILES where FName not like "
                 "'%/more/%' order by FName"),
            "a/a1.txt;a/a2.txt;/new.txt;b/b2.txt;c/c1.txt");
  EXPECT_EQ(Found("heron") + Found("egret"), 2);
  EXPECT_EQ(Found("bittern") + Found("kestrel"), 0);
  ExpectWordsAsAfterAWholeMaintenance();
}

TEST_F(WatchPassTest, AWholeMaintenanceRunsWhenDueAndEverythingPassesEveryFolder) {
  const auto set = [&](const char* key, const std::string& value) {
    Index()->SetTextSetting(key, value);
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    bool everything;
    bool changed_words_only;
  };
  const Case cases[] = {
      {"maintained today", [] {}, false, true},
      {"everything", [] {}, true, true},
      {"last whole maintenance two days ago",
       [&] { set("Full_maintenance", StoredDateTimeText(Now() - 2)); }, false, false},
      {"a maintenance step left unfinished", [&] { set("Make_syn", "*"); }, false, false},
      {"more than 2 % changed since the last rebuild", [&] { set("Added_files", "10"); }, false,
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    c.before();
    const std::string word = "zqword" + std::to_string(++n) + "x";
    Write("a/n" + std::to_string(n) + ".txt", word);
    Write("c/c1.txt", "c1 " + word + " " + std::string(n, 'q'));  // seen by whole passes only
    PassScope scope;
    scope.everything = c.everything;
    if (!c.everything) scope.folders = {Path("a")};
    ASSERT_EQ(Pass(scope), IndexingRun::Outcome::kCompleted) << c.name;
    EXPECT_EQ(MaintainedChangedWordsOnly(), c.changed_words_only) << c.name;
    EXPECT_EQ(Found(word), c.everything ? 2 : 1) << c.name;
    ExpectWordsAsAfterAWholeMaintenance();
  }
  EXPECT_FALSE(Index()->FullMaintenanceDue());

  // With no index to update, a pass builds it whole.
  fs::remove(ifile_);
  PassScope scope;
  scope.folders = {Path("a")};
  ASSERT_EQ(Pass(scope), IndexingRun::Outcome::kCompleted);
  EXPECT_EQ(Log()[1], "Full Reindexing, index file is  " + ifile_);
  EXPECT_EQ(Found("filler"), 200);
}

}  // namespace
}  // namespace vexa
