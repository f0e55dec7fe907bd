// The watch on real folders with the kernel's notices: it keeps an index current, its own
// writes start no pass, it stops cleanly on TERM, and it ends with an error when it has
// nothing to watch; the profile manager's start reports the watch's own reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "config/folders.h"
#include "config/profiles.h"
#include "index/tindex.h"
#include "indexer/command_line.h"
#include "indexer/index_lock.h"
#include "indexer/watch_control.h"
#include "indexer/watch_run.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Waits up to 20 s for `condition`.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Whether `query` gives `count` documents in the index now.
bool Finds(const std::string& index_file, const std::string& query, int count) {
  try {
    TIndex index;
    index.FileName = index_file;
    index.OpenForSearch();
    index.Search(query, 1);
    return index.RecordCount == count;
  } catch (const DatabaseError&) {
    return false;  // being written: try again
  }
}

// The passes a profile's log tells of.
int Passes(const std::string& log) {
  const std::string text = test::ReadFile(log);
  int passes = 0;
  for (std::size_t at = 0; (at = text.find("Executing profile ", at)) != std::string::npos; ++at)
    ++passes;
  return passes;
}

TEST(Watch, KeepsTheIndexCurrentWithoutPassesOfItsOwnAndStopsCleanlyOnTerm) {
  test::TempHome home;
  InitPathsAt((home / "bin").string());
  // A profile of the whole home and every file, as a profile of a user's home: the index,
  // its journal, the logs and the configuration all lie in the watched tree.
  test::WriteFile(home / "old.txt", "an older document");
  TIndp profile;
  profile.title = "Watched";
  profile.ifile = (home / "watched.db").string();
  profile.items.Add({home.Path().string(), "", "", true});
  profile.SaveProfile(ProfilePath("w"));
  const std::string log = LogsFolder() + "/w.log";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    CommandLineOptions options;
    options.optWatch = true;
    options.profiles = {ProfilePath("w")};
    _exit(RunWatch(options));
  }
  EXPECT_TRUE(Eventually([&] { return Finds(profile.ifile, "older", 1); }));
  EXPECT_TRUE(Eventually([&] { return Passes(log) == 1; }));
  const auto holder = IndexLock::HeldBy(profile.ifile);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->kind, "watch");
  EXPECT_EQ(holder->pid, child);

  // A new file, in a folder made after the watch began: one pass, then quiet, though
  // that pass wrote the index, the log and the configuration inside the watched tree.
  test::WriteFile(home / "new folder" / "fresh.txt", "a kingfisher was seen");
  EXPECT_TRUE(Eventually([&] { return Finds(profile.ifile, "kingfisher", 1); }));
  EXPECT_TRUE(Eventually([&] { return Passes(log) == 2; }));
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(Passes(log), 2);

  fs::remove(home / "new folder" / "fresh.txt");
  EXPECT_TRUE(Eventually([&] { return Finds(profile.ifile, "kingfisher", 0); }));

  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(IndexLock::HeldBy(profile.ifile).has_value());
  TIndex index;
  index.FileName = profile.ifile;
  index.OpenForSearch();
  EXPECT_EQ(index.Database().Query("pragma integrity_check").Text(0), "ok");
  EXPECT_TRUE(Finds(profile.ifile, "older", 1));
}

// Saves the profile `name` of the folder docs in the home; returns its index file.
std::string SaveDocsProfile(const test::TempHome& home, const std::string& name) {
  InitPathsAt((home / "bin").string());
  TIndp profile;
  profile.ifile = (home / (name + ".db")).string();
  profile.items.Add({(home / "docs").string(), "", "", true});
  profile.SaveProfile(ProfilePath(name));
  return profile.ifile;
}

TEST(Watch, EndsWithAnErrorWhenItHasNothingToWatch) {
  test::TempHome home;
  const IndexLock other_run(SaveDocsProfile(home, "busy"));

  CommandLineOptions options;
  options.optWatch = true;
  EXPECT_EQ(RunWatch(options), 2);  // no profile named
  for (const char* name : {"nosuch", "busy"}) {
    options.profiles = {ProfilePath(name)};
    EXPECT_EQ(RunWatch(options), 1) << name;
  }
}

TEST(WatchControl, AStartReturnsOnceTheWatchHoldsItsLockOrReportsWhyItEnded) {
  test::TempHome home;
  const std::string ifile = SaveDocsProfile(home, "w");

  const pid_t watch = StartWatch(VEXA_XVEXAI, "w", ifile, 20s);
  const auto holder = IndexLock::HeldBy(ifile);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, watch);

  struct Case {
    std::string program, profile;
    const char* reason;
  };
  const Case cases[] = {
      {VEXA_XVEXAI, "w", "is being updated by another indexing run"},
      {VEXA_XVEXAI, "nosuch", "is not found"},
      {(home / "no program").string(), "w", "could not be started"},
  };
  for (const Case& c : cases) {
    try {
      StartWatch(c.program, c.profile, ifile, 20s);
      ADD_FAILURE() << c.reason;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
  }

  EXPECT_TRUE(StopWatch(watch));
  EXPECT_TRUE(Eventually([&] { return !IndexLock::HeldBy(ifile).has_value(); }));
}

}  // namespace
}  // namespace vexa
