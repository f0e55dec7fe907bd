// The watch: when gathered changes become a pass, which profiles they concern, and the
// watch itself on real folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "config/folders.h"
#include "config/profiles.h"
#include "index/tindex.h"
#include "indexer/change_gatherer.h"
#include "indexer/command_line.h"
#include "indexer/index_lock.h"
#include "indexer/watch_run.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ChangeGatherer, ABatchIsDueAfterAQuietSpellOrAtTheLatestAfterTheLongestWait) {
  const ChangeGatherer::Clock::time_point t0{};
  struct Case {
    const char* name;
    std::vector<int> changes_ms;  // times of the changes
    int at_ms;                    // when asked
    int until_due_ms;             // MillisecondsUntilDue then
  };
  const Case cases[] = {
      {"nothing changed", {}, 5000, -1},
      {"one change, still settling", {0}, 1500, 500},
      {"one change, quiet long enough", {0}, 2000, 0},
      {"a later change restarts the quiet spell", {0, 1900}, 3000, 900},
      {"constant churn is cut off after the longest wait",
       {0, 1500, 3000, 4500, 6000, 7500, 9000},
       9500,
       500},
      {"constant churn, longest wait over", {0, 1500, 3000, 4500, 6000, 7500, 9000}, 10000, 0},
  };
  for (const Case& c : cases) {
    ChangeGatherer gatherer;
    for (const int ms : c.changes_ms) gatherer.Add("/d", t0 + std::chrono::milliseconds(ms));
    const auto now = t0 + std::chrono::milliseconds(c.at_ms);
    EXPECT_EQ(gatherer.MillisecondsUntilDue(now), c.until_due_ms) << c.name;
    EXPECT_EQ(gatherer.Due(now), c.until_due_ms == 0) << c.name;
  }
  ChangeGatherer gatherer;
  gatherer.Add("/d/a", t0);
  gatherer.Add("/d/b", t0);
  gatherer.Add("/d/a", t0 + 1s);
  EXPECT_EQ(gatherer.Take(), (std::set<std::string>{"/d/a", "/d/b"}));
  EXPECT_FALSE(gatherer.Pending());
  EXPECT_EQ(gatherer.MillisecondsUntilDue(t0 + 20s), -1);
}

TEST(ChangeGatherer, ChangesConcernTheProfilesWhoseFoldersHoldThem) {
  struct Case {
    std::set<std::string> folders;
    std::vector<std::string> roots;
    bool concerns;
  };
  const Case cases[] = {
      {{"/home/me/docs"}, {"/home/me/docs"}, true},
      {{"/home/me/docs/sub/deeper"}, {"/home/me/docs/"}, true},
      {{"/home/me/docs2"}, {"/home/me/docs"}, false},
      {{"/home/me"}, {"/home/me/docs"}, false},
      {{"/srv/x", "/home/me/docs/a"}, {"/mnt", "/home/me/docs"}, true},
      {{"/anything"}, {"/"}, true},
      {{}, {"/home"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConcernsAny(c.folders, c.roots), c.concerns) << *c.roots.begin();
  }
}

// Waits up to 20 s for `query` to give `count` documents in the index.
bool EventuallyFinds(const std::string& index_file, const std::string& query, int count) {
  for (int i = 0; i < 200; ++i) {
    try {
      TIndex index;
      index.FileName = index_file;
      index.OpenForSearch();
      index.Search(query, 1);
      if (index.RecordCount == count) return true;
    } catch (const DatabaseError&) {
      // being written: try again
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(Watch, KeepsTheIndexCurrentAndStopsCleanlyOnTerm) {
  test::TempHome home;
  InitPathsAt((home / "bin").string());
  const fs::path docs = home / "docs";
  test::WriteFile(docs / "old.txt", "an older document");
  TIndp profile;
  profile.title = "Watched";
  profile.ifile = (home / "watched.db").string();
  profile.items.Add({docs.string(), "*.txt", "", true});
  profile.SaveProfile(ProfilePath("w"));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    CommandLineOptions options;
    options.optWatch = true;
    options.profiles = {ProfilePath("w")};
    _exit(RunWatch(options));
  }
  EXPECT_TRUE(EventuallyFinds(profile.ifile, "older", 1));
  const auto holder = IndexLock::HeldBy(profile.ifile);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->kind, "watch");
  EXPECT_EQ(holder->pid, child);
  // A new file, in a folder made after the watch began.
  test::WriteFile(docs / "new folder" / "fresh.txt", "a kingfisher was seen");
  EXPECT_TRUE(EventuallyFinds(profile.ifile, "kingfisher", 1));
  fs::remove(docs / "new folder" / "fresh.txt");
  EXPECT_TRUE(EventuallyFinds(profile.ifile, "kingfisher", 0));

  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(IndexLock::HeldBy(profile.ifile).has_value());
  TIndex index;
  index.FileName = profile.ifile;
  index.OpenForSearch();
  EXPECT_EQ(index.Database().Query("pragma integrity_check").Text(0), "ok");
  EXPECT_EQ(index.DocumentCount(), 1);
}

}  // namespace
}  // namespace vexa
