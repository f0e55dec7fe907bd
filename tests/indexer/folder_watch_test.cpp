// The watch's logic without the kernel: which changes count for which profile, when
// gathered changes become a pass, and how the kernel's notices (given by a fake kernel,
// over real folders) become changes.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "indexer/change_gatherer.h"
#include "indexer/inotify_watcher.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = WatchEvent::Kind;

std::string Describe(const PassScope& scope) {
  if (scope.everything) return "everything";
  std::string text;
  const auto list = [&](const char* what, const std::set<std::string>& paths) {
    for (const std::string& path : paths) text += (text.empty() ? "" : " ") + (what + path);
  };
  list("folder:", scope.folders);
  list("tree:", scope.trees);
  list("removed:", scope.removed);
  return text;
}

TEST(WatchRules, AChangeCountsForTheProfilesWhoseItemsAndMasksTakeIt) {
  // "home" watches /h for *.txt and *.md; "docs" watches /h/docs for every file and the
  // single file /x/one.md. The index and the program's data lie inside /h.
  const WatchRules rules(
      {{{"/h", "", {"*.txt", "*.md"}}}, {{"/h/docs", "", {}}, {"/x", "one.md", {}}}},
      {"/h/.local/share/VexaDoc", "/h/index.db"});
  struct Case {
    WatchEvent event;
    std::string home, docs;  // Describe of each profile's scope afterwards
  };
  const Case cases[] = {
      {{Kind::kFile, "/h/a.txt"}, "folder:/h", ""},
      {{Kind::kFile, "/h/sub/B.TXT"}, "folder:/h/sub", ""},
      {{Kind::kFile, "/h/swap.tmp"}, "", ""},
      {{Kind::kFile, "/h/docs/swap.tmp"}, "", "folder:/h/docs"},
      {{Kind::kFile, "/h/docs/a.txt"}, "folder:/h/docs", "folder:/h/docs"},
      {{Kind::kFile, "/h2/a.txt"}, "", ""},
      {{Kind::kFile, "/x/one.md"}, "", "folder:/x"},
      {{Kind::kFile, "/x/two.md"}, "", ""},
      {{Kind::kFile, "/x/sub/one.md"}, "", ""},
      // The watch's own writes.
      {{Kind::kFile, "/h/index.db"}, "", ""},
      {{Kind::kFile, "/h/index.db-journal"}, "", ""},
      {{Kind::kFile, "/h/index.db.rebuilding"}, "", ""},
      {{Kind::kGone, "/h/index.db.rebuilding-journal"}, "", ""},
      {{Kind::kFile, "/h/.local/share/VexaDoc/Logs/home.log"}, "", ""},
      {{Kind::kFile, "/h/.local/share/VexaDoc/xvexadoc.xml.tmp12-0"}, "", ""},
      {{Kind::kFile, "/h/docs/etilqs_4Fa9"}, "", ""},
      {{Kind::kFile, "/h/index.txt"}, "folder:/h", ""},
      // Names that went away: masks apply to files, never to folders.
      {{Kind::kGone, "/h/a.txt"}, "removed:/h/a.txt", ""},
      {{Kind::kGone, "/h/a.tmp"}, "", ""},
      {{Kind::kGone, "/h/old", true}, "removed:/h/old", ""},
      {{Kind::kGone, "/h/docs", true}, "removed:/h/docs", "removed:/h/docs"},
      {{Kind::kGone, "/h", true}, "removed:/h", "removed:/h/docs"},
      {{Kind::kGone, "/x/one.md"}, "", "removed:/x/one.md"},
      {{Kind::kGone, "/x", true}, "", "removed:/x"},
      // Trees to take up whole, and lost notices.
      {{Kind::kTree, "/h/deep"}, "tree:/h/deep", ""},
      {{Kind::kTree, "/h"}, "tree:/h", "tree:/h/docs"},
      {{Kind::kTree, "/x/sub"}, "", ""},
      {{Kind::kOverflow, ""}, "everything", "everything"},
  };
  for (const Case& c : cases) {
    std::vector<PassScope> scopes(2);
    const bool counted = rules.Apply(c.event, scopes);
    EXPECT_EQ(Describe(scopes[0]), c.home) << c.event.path;
    EXPECT_EQ(Describe(scopes[1]), c.docs) << c.event.path;
    EXPECT_EQ(counted, !c.home.empty() || !c.docs.empty()) << c.event.path;
  }
  EXPECT_TRUE(Within("/anything", "/"));
  EXPECT_FALSE(Within("/h", "/h/docs"));
}

TEST(WatchRules, APassTakesUpTheFoldersOfItsScopeAsTheItemsSpellThem) {
  // /h for *.txt, written with a trailing "/"; /h/docs for everything, written with two;
  // the single file /x/one.md.
  const std::vector<WatchedItem> items = {{"/h", "", {"*.txt"}, "/h/"},
                                          {"/h/docs", "", {}, "/h/docs//"},
                                          {"/x", "one.md", {}, "/x/one.md"}};
  const auto pass = [](const ScopedFolder& folder) {
    return folder.path + (folder.masks.empty() ? "" : " " + folder.masks[0]) +
           (folder.subfolders ? " (tree)" : "");
  };
  struct Case {
    std::set<std::string> folders, trees;
    std::string passes;  // pass() of each ScopedFolder, joined by "; "
  };
  const Case cases[] = {
      {{"/h/sub"}, {}, "/h/sub *.txt"},
      {{"/h"}, {}, "/h/ *.txt"},
      {{"/h/docs/deep"}, {}, "/h/docs/deep *.txt; /h/docs//deep"},
      {{"/h/docs"}, {"/h/docs"}, "/h/docs *.txt (tree); /h/docs// (tree)"},
      // A tree within a tree, a folder within a tree: taken with the outer tree.
      {{"/h/a/c", "/h/z"}, {"/h/a", "/h/a/b"}, "/h/a *.txt (tree); /h/z *.txt"},
      {{"/x"}, {}, "/x/one.md (tree)"},
      {{}, {"/x"}, "/x/one.md (tree)"},
      {{"/y"}, {"/y/z"}, ""},
  };
  for (const Case& c : cases) {
    PassScope scope;
    scope.folders = c.folders;
    scope.trees = c.trees;
    std::string passes;
    for (const ScopedFolder& folder : ScopedFolders(items, scope))
      passes += (passes.empty() ? "" : "; ") + pass(folder);
    EXPECT_EQ(passes, c.passes);
  }
  PassScope gone;
  gone.removed = {"/h/docs/old.txt", "/h/gone", "/x/one.md", "/y/other"};
  EXPECT_EQ(
      RemovedNames(items, gone),
      (std::vector<std::string>{"/h/docs//old.txt", "/h/docs/old.txt", "/h/gone", "/x/one.md"}));
}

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
  const WatchRules rules({{{"/d", "", {"*.txt"}}}}, {"/d/own"});
  for (const Case& c : cases) {
    ChangeGatherer gatherer(rules);
    for (const int ms : c.changes_ms)
      gatherer.Add({Kind::kFile, "/d/a.txt"}, t0 + std::chrono::milliseconds(ms));
    const auto now = t0 + std::chrono::milliseconds(c.at_ms);
    EXPECT_EQ(gatherer.MillisecondsUntilDue(now), c.until_due_ms) << c.name;
    EXPECT_EQ(gatherer.Due(now), c.until_due_ms == 0) << c.name;
  }

  // Changes that do not count neither start a batch nor keep one from being due.
  ChangeGatherer gatherer(rules);
  EXPECT_FALSE(gatherer.Add({Kind::kFile, "/d/swap.tmp"}, t0));
  EXPECT_FALSE(gatherer.Add({Kind::kFile, "/d/own/x.txt"}, t0));
  EXPECT_FALSE(gatherer.Pending());
  EXPECT_TRUE(gatherer.Add({Kind::kFile, "/d/a.txt"}, t0));
  EXPECT_TRUE(gatherer.Add({Kind::kGone, "/d/sub", true}, t0 + 1s));
  EXPECT_FALSE(gatherer.Add({Kind::kFile, "/d/own/y.txt"}, t0 + 2s));
  EXPECT_TRUE(gatherer.Due(t0 + 3s));
  const std::vector<PassScope> scopes = gatherer.Take();
  ASSERT_EQ(scopes.size(), 1u);
  EXPECT_EQ(Describe(scopes[0]), "folder:/d removed:/d/sub");
  EXPECT_FALSE(gatherer.Pending());
  EXPECT_EQ(gatherer.MillisecondsUntilDue(t0 + 20s), -1);
  EXPECT_EQ(Describe(gatherer.Take()[0]), "");
}

// The kernel's side as the watcher sees it: one watch per folder path, a limit of
// watches when set, and notices the test makes up.
class FakeKernel : public WatchKernel {
 public:
  int AddWatch(const std::string& folder) override {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) return -ENOENT;
    if (const auto known = wds_.find(folder); known != wds_.end()) return known->second;
    if (limit >= 0 && static_cast<int>(wds_.size()) >= limit) return -ENOSPC;
    wds_[folder] = next_wd_;
    return next_wd_++;
  }
  void RemoveWatch(int wd) override {
    std::erase_if(wds_, [wd](const auto& entry) { return entry.second == wd; });
  }
  // The kernel ends the watch of a folder that was deleted (IN_IGNORED follows).
  int End(const std::string& folder) {
    const int wd = wds_.at(folder);
    wds_.erase(folder);
    return wd;
  }
  int Wd(const std::string& folder) const { return wds_.at(folder); }
  std::set<std::string> Watched(const fs::path& base) const {
    std::set<std::string> watched;
    for (const auto& [folder, wd] : wds_)
      watched.insert(fs::path(folder).lexically_relative(base).string());
    return watched;
  }

  int limit = -1;

 private:
  std::map<std::string, int> wds_;
  int next_wd_ = 1;
};

class FolderWatcherTest : public testing::Test {
 protected:
  FolderWatcherTest() {
    for (const char* file : {"r/a.txt", "r/sub/b.txt", "r/sub/deeper/c.txt", "r/own/log.txt"})
      test::WriteFile(home_ / file, "x");
  }

  std::string Path(const std::string& relative) const { return (home_ / relative).string(); }
  std::set<std::string> Watched() const { return kernel_.Watched(home_.Path()); }
  // The events, relative to the home: "file r/a.txt", "gone r/sub/", "overflow".
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    for (const WatchEvent& event : std::exchange(events_, {})) {
      const std::string path = fs::path(event.path).lexically_relative(home_.Path()).string();
      switch (event.kind) {
        case Kind::kFile:
          taken.push_back("file " + path);
          break;
        case Kind::kGone:
          taken.push_back("gone " + path + (event.is_folder ? "/" : ""));
          break;
        case Kind::kTree:
          taken.push_back("tree " + path);
          break;
        case Kind::kOverflow:
          taken.push_back("overflow");
          break;
      }
    }
    std::sort(taken.begin(), taken.end());
    return taken;
  }
  void Notice(int wd, std::uint32_t mask, const std::string& name = {}) {
    watcher_.Handle({wd, mask, name}, sink_);
  }
  void Notice(const std::string& folder, std::uint32_t mask, const std::string& name = {}) {
    Notice(kernel_.Wd(Path(folder)), mask, name);
  }

  test::TempHome home_;
  FakeKernel kernel_;
  FolderWatcher watcher_{kernel_,
                         [this](const std::string& folder) { return folder == Path("r/own"); }};
  std::vector<WatchEvent> events_;
  const FolderWatcher::Sink sink_ = [this](const WatchEvent& event) { events_.push_back(event); };
};

using Events = std::vector<std::string>;
using Folders = std::set<std::string>;

TEST_F(FolderWatcherTest, NoticesInsideTheTreeBecomeChangedFilesAndNamesGone) {
  watcher_.AddRoot(Path("r"), true);
  EXPECT_EQ(Watched(), (Folders{"r", "r/sub", "r/sub/deeper"}));  // not the skipped r/own
  EXPECT_TRUE(Take().empty());
  struct Case {
    const char* folder;
    std::uint32_t mask;
    const char* name;
    Events events;
  };
  const Case cases[] = {
      {"r", IN_CLOSE_WRITE, "a.txt", {"file r/a.txt"}},
      {"r/sub", IN_CREATE, "new.txt", {"file r/sub/new.txt"}},
      {"r/sub/deeper", IN_ATTRIB, "c.txt", {"file r/sub/deeper/c.txt"}},
      {"r", IN_MOVED_TO, "in.txt", {"file r/in.txt"}},
      {"r", IN_DELETE, "a.txt", {"gone r/a.txt"}},
      {"r", IN_MOVED_FROM, "out.txt", {"gone r/out.txt"}},
      {"r", IN_ATTRIB, "", {}},           // the folder's own attributes
      {"r/sub", IN_DELETE_SELF, "", {}},  // its parent reports it
      {"r", IN_ATTRIB | IN_ISDIR, "sub", {}},
  };
  for (const Case& c : cases) {
    Notice(c.folder, c.mask, c.name);
    EXPECT_EQ(Take(), c.events) << c.folder << " " << c.name;
  }
  Notice(999, IN_CLOSE_WRITE, "a.txt");  // a watch unknown (dropped already)
  EXPECT_TRUE(Take().empty());
}

TEST_F(FolderWatcherTest, FoldersComingInAreWatchedAndTheirFilesReportedFoldersGoingOutAreNot) {
  watcher_.AddRoot(Path("r"), true);

  // A new subfolder whose files were written before its watch existed.
  test::WriteFile(home_ / "r/new/one.txt", "x");
  test::WriteFile(home_ / "r/new/inner/two.txt", "x");
  Notice("r", IN_CREATE | IN_ISDIR, "new");
  EXPECT_EQ(Take(), (Events{"file r/new/inner/two.txt", "file r/new/one.txt"}));
  EXPECT_TRUE(Watched().contains("r/new/inner"));
  Notice("r/new/inner", IN_CLOSE_WRITE, "three.txt");
  EXPECT_EQ(Take(), (Events{"file r/new/inner/three.txt"}));

  // Moved out of the tree: its watches go with it.
  const int inner = kernel_.Wd(Path("r/new/inner"));
  fs::rename(home_ / "r/new", home_ / "elsewhere");
  Notice("r", IN_MOVED_FROM | IN_ISDIR, "new");
  EXPECT_EQ(Take(), (Events{"gone r/new/"}));
  EXPECT_EQ(Watched(), (Folders{"r", "r/sub", "r/sub/deeper"}));
  Notice(inner, IN_CLOSE_WRITE, "four.txt");
  EXPECT_TRUE(Take().empty());

  // Moved within the tree: gone under the old name, watched and reported under the new.
  fs::rename(home_ / "r/sub", home_ / "r/renamed");
  Notice("r", IN_MOVED_FROM | IN_ISDIR, "sub");
  Notice("r", IN_MOVED_TO | IN_ISDIR, "renamed");
  EXPECT_EQ(Take(), (Events{"file r/renamed/b.txt", "file r/renamed/deeper/c.txt", "gone r/sub/"}));
  EXPECT_EQ(Watched(), (Folders{"r", "r/renamed", "r/renamed/deeper"}));

  // A subtree moved away while its parent's notice was lost.
  fs::rename(home_ / "r/renamed/deeper", home_ / "deeper");
  Notice("r/renamed/deeper", IN_MOVE_SELF);
  EXPECT_EQ(Watched(), (Folders{"r", "r/renamed"}));

  // A folder deleted: reported by its parent, its watch ended by the kernel.
  fs::remove_all(home_ / "r/renamed");
  const int renamed = kernel_.End(Path("r/renamed"));
  Notice("r", IN_DELETE | IN_ISDIR, "renamed");
  Notice(renamed, IN_IGNORED);
  EXPECT_EQ(Take(), (Events{"gone r/renamed/"}));
  EXPECT_EQ(watcher_.WatchCount(), 1u);
  EXPECT_FALSE(watcher_.RootsMissing());

  // The watch's own folders are not entered, whenever they appear.
  fs::remove_all(home_ / "r/own");
  test::WriteFile(home_ / "r/own/log.txt", "x");
  Notice("r", IN_CREATE | IN_ISDIR, "own");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Watched(), (Folders{"r"}));
}

TEST_F(FolderWatcherTest, ARootMissingOrGoneIsWatchedAgainWhenItIsBack) {
  // Missing at the start.
  watcher_.AddRoot(Path("later"), true);
  EXPECT_TRUE(watcher_.RootsMissing());
  watcher_.RetryRoots(sink_);
  EXPECT_TRUE(Take().empty());
  test::WriteFile(home_ / "later/sub/x.txt", "x");
  watcher_.RetryRoots(sink_);
  EXPECT_EQ(Take(), (Events{"file later/sub/x.txt", "gone later/"}));
  EXPECT_FALSE(watcher_.RootsMissing());
  EXPECT_EQ(Watched(), (Folders{"later", "later/sub"}));

  // Deleted, then made anew.
  watcher_.AddRoot(Path("r"), true);
  fs::remove_all(home_ / "r");
  Notice("r", IN_DELETE_SELF);
  const int sub = kernel_.End(Path("r/sub"));
  kernel_.End(Path("r/sub/deeper"));
  Notice(sub, IN_IGNORED);
  Notice(kernel_.End(Path("r")), IN_IGNORED);
  EXPECT_EQ(Take(), (Events{"gone r/"}));
  EXPECT_TRUE(watcher_.RootsMissing());
  EXPECT_EQ(Watched(), (Folders{"later", "later/sub"}));
  test::WriteFile(home_ / "r/back.txt", "x");
  watcher_.RetryRoots(sink_);
  EXPECT_EQ(Take(), (Events{"file r/back.txt", "gone r/"}));
  EXPECT_TRUE(Watched().contains("r"));

  // Moved away and replaced at once (a copy renamed over it): watched again right away.
  fs::rename(home_ / "later", home_ / "later.old");
  test::WriteFile(home_ / "later/new.txt", "x");
  Notice("later", IN_MOVE_SELF);
  EXPECT_EQ(Take(), (Events{"file later/new.txt", "gone later/", "gone later/"}));
  EXPECT_FALSE(watcher_.RootsMissing());
  EXPECT_EQ(Watched(), (Folders{"later", "r"}));

  // The folder of an item naming a file is watched alone, its subfolders not entered.
  fs::create_directories(home_ / "solo/inner");
  watcher_.AddRoot(Path("solo"), false);
  fs::create_directories(home_ / "solo/new");
  Notice("solo", IN_CREATE | IN_ISDIR, "new");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Watched(), (Folders{"later", "r", "solo"}));

  // A root inside it (another profile's) goes with a notice of its parent only, and is
  // looked for again.
  watcher_.AddRoot(Path("solo/inner"), true);
  fs::remove_all(home_ / "solo/inner");
  Notice("solo", IN_DELETE | IN_ISDIR, "inner");
  EXPECT_EQ(Take(), (Events{"gone solo/inner/"}));
  EXPECT_TRUE(watcher_.RootsMissing());
  test::WriteFile(home_ / "solo/inner/x.txt", "x");
  watcher_.RetryRoots(sink_);
  EXPECT_EQ(Take(), (Events{"file solo/inner/x.txt", "gone solo/inner/"}));
  EXPECT_EQ(Watched(), (Folders{"later", "r", "solo", "solo/inner"}));
}

TEST_F(FolderWatcherTest, LostNoticesMeanEverythingAndTheTreesAreWatchedAnew) {
  watcher_.AddRoot(Path("r"), true);
  // Made and removed while the notices were lost.
  test::WriteFile(home_ / "r/unseen/x.txt", "x");
  fs::remove_all(home_ / "r/sub/deeper");
  Notice(-1, IN_Q_OVERFLOW);
  EXPECT_EQ(Take(), (Events{"overflow"}));
  EXPECT_EQ(Watched(), (Folders{"r", "r/sub", "r/unseen"}));
  Notice("r/unseen", IN_CLOSE_WRITE, "y.txt");
  EXPECT_EQ(Take(), (Events{"file r/unseen/y.txt"}));
}

TEST_F(FolderWatcherTest, FoldersBeyondTheLimitAreCountedAndWatchedOnceTheLimitAllows) {
  for (const char* folder : {"r/sub/deeper/a", "r/sub/deeper/b", "r/z"})
    fs::create_directories(home_ / folder);
  kernel_.limit = 2;
  watcher_.AddRoot(Path("r"), true);
  EXPECT_EQ(watcher_.WatchCount(), 2u);
  // Everything not watched, in trees each of whose tops is listed.
  EXPECT_EQ(watcher_.UnwatchedCount(), 4);
  int in_tops = 0;
  for (const auto& [top, count] : watcher_.Unwatched()) {
    EXPECT_FALSE(Watched().contains(fs::path(top).lexically_relative(home_.Path()).string()));
    in_tops += count;
  }
  EXPECT_EQ(in_tops, 4);

  // A folder arriving later is counted too.
  kernel_.limit = 2;
  std::string watched_folder;
  for (const std::string& folder : Watched())
    if (folder != "r") watched_folder = folder;
  fs::create_directories(home_ / watched_folder / "later");
  Notice(watched_folder, IN_CREATE | IN_ISDIR, "later");
  EXPECT_EQ(watcher_.UnwatchedCount(), 5);

  kernel_.limit = -1;
  watcher_.RetryUnwatched();
  EXPECT_EQ(watcher_.UnwatchedCount(), 0);
  EXPECT_EQ(watcher_.WatchCount(), 7u);
}

}  // namespace
}  // namespace vexa
