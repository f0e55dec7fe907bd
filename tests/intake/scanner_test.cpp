/*
 * Tests TF_tree, the folder scanner: each test builds files, links and special entries under the
 * temporary home's "tree" folder, scans a start path with optional masks and recursion, and
 * compares the listed paths, sizes, times and skipped entries. The fixture's List, Paths and
 * Sorted turn one scan into sorted, root-relative names, so checks do not rest on the file
 * system's listing order. DeepChain makes a folder chain longer than PATH_MAX through descriptors
 * for the path-too-long case. ScannerTime is checked against DayCount for local times cut to even
 * seconds.
 */
#include "intake/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/day_count.h"
#include "intake/text_filter.h"
#include "support/temp_home.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

// A folder tree in a temporary home; listings are reported relative to its root,
// sorted where the listing order is the file system's own.
class ScannerTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  fs::path root_ = home_ / "tree";

  void Touch(const std::string& rel) { test::WriteFile(root_ / rel, "x"); }

  // Full paths in the order the scan stored them, before any sorting.
  static std::vector<std::string> Paths(const TF_tree& tree) {
    std::vector<std::string> paths;
    for (int i = 0; i < tree.EntryCount(); ++i) paths.push_back(tree.EntryPath(i));
    return paths;
  }
  std::vector<std::string> Sorted(std::vector<std::string> paths) const {
    // Only paths starting with the root plus "/" lose that prefix; others stay whole, so an entry
    // outside the tree shows up in a mismatch. Example: root/sub/b.txt becomes sub/b.txt.
    const std::string prefix = root_.string() + "/";
    for (auto& p : paths) {
      if (p.compare(0, prefix.size(), prefix) == 0) p.erase(0, prefix.size());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::vector<std::string> List(const std::string& start, std::vector<std::string> masks = {},
                                bool recursive = true) {
    // A fresh tree on each call, so one List never carries entries from an earlier scan.
    TF_tree tree;
    tree.IncludeMasks = std::move(masks);
    tree.Recursive = recursive;
    tree.Scan(start);
    return Sorted(Paths(tree));
  }
};

using Names = std::vector<std::string>;

TEST_F(ScannerTest, ListsEveryFileDepthFirstUnderTheStartPathAsWritten) {
  for (const char* f : {"a.txt", ".hidden", "sub/b.txt", "sub/deeper/c.txt", "sub/d.txt", "z.txt"})
    Touch(f);
  fs::create_directories(root_ / "empty");

  // Three spellings of one start: plain, with a trailing slash, and wrapped in spaces, a tab and a
  // newline; each must give the same files under the root plus a single "/".
  for (const std::string& start :
       {root_.string(), root_.string() + "/", "  " + root_.string() + "\t\n"}) {
    TF_tree tree;
    tree.Scan(start);
    const auto paths = Paths(tree);
    // rfind from position 0 matches only at the start, so this is a prefix check.
    for (const auto& p : paths) EXPECT_EQ(p.rfind(root_.string() + "/", 0), 0u) << p;
    EXPECT_EQ(Sorted(paths),
              (Names{".hidden", "a.txt", "sub/b.txt", "sub/d.txt", "sub/deeper/c.txt", "z.txt"}));
    // A subfolder's files, and within them its own subfolder's, sit together.
    auto first = std::find_if(paths.begin(), paths.end(),
                              [&](auto& p) { return p.find("/sub/") != p.npos; });
    ASSERT_NE(first, paths.end());
    // sub holds three files, counting deeper/c.txt, so the three entries from the first "/sub/"
    // one must all lie under sub; an order that left sub and came back would fail here.
    EXPECT_TRUE(std::all_of(first, first + 3, [](auto& p) { return p.find("/sub/") != p.npos; }));
  }
}

TEST_F(ScannerTest, IncludeMasks) {
  for (const char* f : {"a.DOC", "b.docx", "c.txt", "temp/d.bin", "x/temp/e.bin", "temp.bin"})
    Touch(f);
  // Each case pairs a mask list with the sorted names it must keep; an empty list keeps every
  // file, including those in temp folders.
  struct Case {
    Names masks;
    Names expected;
  } cases[] = {
      {{"*.doc", "*.txt"}, {"a.DOC", "c.txt"}},          // case ignored, whole name matched
      {{"*/temp/*"}, {"temp/d.bin", "x/temp/e.bin"}},    // a folder part: the whole path
      {{"temp*"}, {"temp.bin"}},                         // no folder part: the bare name
      {{"*\\temp\\*"}, {"temp/d.bin", "x/temp/e.bin"}},  // either separator
      {{}, {"a.DOC", "b.docx", "c.txt", "temp.bin", "temp/d.bin", "x/temp/e.bin"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(List(root_.string(), c.masks), c.expected) << ::testing::PrintToString(c.masks);
  }
}

TEST_F(ScannerTest, LinksFifosAndUnreachableFolders) {
  Touch("real/file.txt");
  test::WriteFile(root_ / "target.bin", std::string(1234, 'y'));
  fs::create_symlink(root_ / "target.bin", root_ / "real/link.bin");
  fs::create_directory_symlink(root_, root_ / "real/loop");  // would never end if entered
  fs::create_symlink(root_ / "missing", root_ / "real/dangling");
  ASSERT_EQ(mkfifo((root_ / "real/pipe").c_str(), 0600), 0);

  // Only the regular file and the link to a regular file are listed; the looping folder link, the
  // dangling link and the fifo are not.
  EXPECT_EQ(List((root_ / "real").string()), (Names{"real/file.txt", "real/link.bin"}));
  TF_tree tree;
  tree.Scan((root_ / "real/link.bin").string());
  ASSERT_EQ(tree.EntryCount(), 1);
  // Scanning the link itself reports the target's 1234 bytes, not the link's own size.
  EXPECT_EQ(tree.Entry(0).Size, 1234);  // the target's size

  fs::create_directories(root_ / "only_folders/one");
  Touch("only_folders/one/deep.txt");
  // Without recursion a folder holding only subfolders lists nothing; a missing path, an empty
  // start and a blank one give nothing either.
  EXPECT_EQ(List((root_ / "only_folders").string(), {}, false), Names{});
  EXPECT_EQ(List((root_ / "no_such").string()), Names{});
  EXPECT_EQ(List(""), Names{});
  EXPECT_EQ(List("   "), Names{});
}

// A chain of folders below `parent` whose full path grows past PATH_MAX, made and
// removed through descriptors (no path of it can be used whole).
class DeepChain {
 public:
  // Each step makes a 200-character folder in the current one, opens it, and keeps the current
  // descriptor; the path length grows by 201 per level until it passes PATH_MAX. A failed mkdirat
  // or openat ends the chain, and deep.txt is made only in a folder that opened.
  explicit DeepChain(const fs::path& parent) : name_(200, 'd') {
    int fd = open(parent.c_str(), O_DIRECTORY | O_RDONLY);
    for (std::size_t length = parent.string().size(); fd >= 0 && length <= PATH_MAX;
         length += name_.size() + 1) {
      if (mkdirat(fd, name_.c_str(), 0700) != 0) break;
      const int next = openat(fd, name_.c_str(), O_DIRECTORY | O_RDONLY);
      fds_.push_back(fd);
      fd = next;
    }
    if (fd >= 0) {
      close(openat(fd, "deep.txt", O_CREAT | O_WRONLY, 0600));
      fds_.push_back(fd);
    }
  }
  // The file goes first, then each folder is closed and removed from its parent, deepest first,
  // since a folder must be empty to remove; the parent itself is only closed.
  ~DeepChain() {
    if (fds_.empty()) return;
    unlinkat(fds_.back(), "deep.txt", 0);
    for (std::size_t i = fds_.size() - 1; i > 0; --i) {
      close(fds_[i]);
      unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
    }
    close(fds_[0]);
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  // More than two descriptors means the parent plus at least two chain folders.
  bool Made() const { return fds_.size() > 2; }

 private:
  std::string name_;
  std::vector<int> fds_;  // each folder of the chain, the parent first
};

TEST_F(ScannerTest, ReportsEveryEntryItCannotListWithItsReason) {
  const fs::path h = root_ / "h";
  Touch("h/file.txt");
  ASSERT_EQ(mkfifo((h / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(mknod((h / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
  fs::create_symlink(h / "missing", h / "dangling.txt");
  fs::create_symlink(h / "loop2", h / "loop1");
  fs::create_symlink(h / "loop1", h / "loop2");
  fs::create_symlink("/dev/null", h / "null.txt");
  fs::create_directory_symlink(root_, h / "folder_link");  // neither entered nor reported
  Touch("h/locked/inside.txt");
  Touch("h/blind/inside.txt");
  // Restores owner permissions when the test returns, also after a failed ASSERT, so the locked
  // folders are not left unreadable.
  struct Unlock {
    fs::path h;
    ~Unlock() {
      for (const char* folder : {"locked", "blind"}) chmod((h / folder).c_str(), 0700);
    }
  } unlock{h};
  // Mode 0 can be neither listed nor entered; mode 0400 allows listing but not entering.
  ASSERT_EQ(chmod((h / "locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((h / "blind").c_str(), 0400), 0);  // listed, but never entered
  // Permissions do not bind every user (root): those rows are left out then.
  const bool permissions_bind = access((h / "locked").c_str(), R_OK) != 0;
  fs::create_directories(h / "deep");
  const DeepChain chain(h / "deep");
  ASSERT_TRUE(chain.Made());

  struct Case {
    std::string name;
    std::int32_t code;
    bool masked;  // passes the mask "*.txt"
  };
  // The reason each entry must be reported with; masked says whether the row remains under
  // "*.txt", so the socket and both loop links drop out with the mask.
  std::vector<Case> cases = {
      {"pipe.txt", kScanNotRegularFile, true},   {"socket", kScanNotRegularFile, false},
      {"dangling.txt", kScanDanglingLink, true}, {"loop1", kScanLinkLoop, false},
      {"loop2", kScanLinkLoop, false},           {"null.txt", kScanNotRegularFile, true},
      {"deep/d…", kScanPathTooLong, true},  // a folder: masks do not apply
  };
  Names listed = {"h/file.txt"};
  if (permissions_bind) {
    cases.push_back({"locked", kScanFolderUnreadable, true});
    cases.push_back({"blind", kScanFolderUnreadable, true});
  } else {
    listed = {"h/blind/inside.txt", "h/file.txt", "h/locked/inside.txt"};
  }
  // The same tree is scanned once without masks and once with "*.txt".
  for (const bool masked : {false, true}) {
    TF_tree tree;
    if (masked) tree.IncludeMasks = {"*.txt"};
    tree.Scan(h.string());
    std::vector<std::string> got, expected;
    for (const auto& [path, code] : tree.SkippedEntries()) {
      // Names become relative to h, and any path in the deep chain collapses to one row, so a
      // single expected case covers it.
      std::string name = path.substr(h.string().size() + 1);
      if (name.starts_with("deep/")) name = "deep/d…";
      got.push_back(name + ": " + FilterErrorText(code));
    }
    for (const Case& c : cases) {
      if (c.masked || !masked) expected.push_back(c.name + ": " + FilterErrorText(c.code));
    }
    EXPECT_EQ(Sorted(got), Sorted(expected)) << (masked ? "with a mask" : "without masks");
    EXPECT_EQ(Sorted(Paths(tree)), listed);
  }
}

TEST_F(ScannerTest, SingleFilesPatternsAndAppendingScans) {
  Touch("one/a.txt");
  Touch("two/b.txt");
  Touch("two/c.txt");
  TF_tree tree;
  tree.Scan((root_ / "one/a.txt").string());
  // A second Scan appends to the entries already held, and the first scanned file keeps index 0.
  tree.Scan((root_ / "two").string());
  EXPECT_EQ(Sorted(Paths(tree)), (Names{"one/a.txt", "two/b.txt", "two/c.txt"}));
  EXPECT_EQ(tree.EntryPath(0), (root_ / "one/a.txt").string());

  // A pattern offers only the first entry it matches.
  EXPECT_EQ(List((root_ / "two/*.TXT").string()).size(), 1u);
  // A pattern matching nothing lists nothing.
  EXPECT_EQ(List((root_ / "two/*.doc").string()), Names{});
  // A file start path still meets the masks.
  EXPECT_EQ(List((root_ / "one/a.txt").string(), {"*.doc"}), Names{});
}

TEST(ScannerTime, LocalTimeTruncatedToEvenSecondsAtAnyDate) {
  struct Case {
    int year, month, day, hour, minute, second, expected_second;
  } cases[] = {
      {2021, 6, 15, 13, 45, 31, 30},
      {2021, 6, 15, 13, 45, 30, 30},
      {1970, 1, 2, 0, 0, 3, 2},    // before 1980: a real date, not today
      {2110, 3, 1, 8, 0, 59, 58},  // after 2107 likewise
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = c.year - 1900, tm.tm_mon = c.month - 1, tm.tm_mday = c.day;
    tm.tm_hour = c.hour, tm.tm_min = c.minute, tm.tm_sec = c.second, tm.tm_isdst = -1;
    // tm_isdst -1 lets mktime decide daylight saving, so t is the local time the fields name.
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(ScannerTime(t), DayCount(c.year, c.month, c.day, c.hour, c.minute, c.expected_second))
        << c.year;
  }
}

TEST_F(ScannerTest, EntriesCarryTheFileTimeAndA64BitSize) {
  Touch("big.bin");
  const std::string big = (root_ / "big.bin").string();
  // 5 << 30 is 5368709120 bytes, past any 32-bit size.
  ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0);  // sparse: no disk space used
  // 999999999 nanoseconds must not round the time up: the entry's Time is ScannerTime of the whole
  // second.
  const timespec times[2] = {{1623764731, 999999999}, {1623764731, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, big.c_str(), times, 0), 0);

  TF_tree tree;
  tree.Scan(big);
  ASSERT_EQ(tree.EntryCount(), 1);
  EXPECT_EQ(tree.Entry(0).Size, 5LL << 30);
  EXPECT_EQ(tree.Entry(0).Time, ScannerTime(1623764731));
}

}  // namespace
}  // namespace vexa
