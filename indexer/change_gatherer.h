// The watch's plain logic, apart from the kernel: what a change seen in the watched folders
// means for each profile (WatchRules), and the changes gathered until the folders have been
// quiet for a while (ChangeGatherer), so that a burst of saves (an editor writing a file in
// three steps, a copy of a thousand files) becomes one pass instead of many.
//
// A change counts for a profile when it lies in one of the profile's watched items and,
// for a file, its name passes the item's include masks (the masks a run applies; exclude
// masks are not applied by runs, so not here either). The watch's own files never count:
// the index files and their side files, the program's data, logs and profiles folders and
// its configuration file; otherwise each pass's own writes would start the next.
//
// A batch is due once no counted change came for `quiet`, or `longest` after its first
// change when changes keep coming. Times are passed in, so the rules are plain logic.
//
// Thread-safety: none; one thread.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct TIndpItem;

// A change the watch saw, in paths.
struct WatchEvent {
  enum class Kind {
    kFile,      // a file was written, created, moved in or changed attributes, or was found
                // in a folder that came into the watch (a new subfolder, a root back)
    kGone,      // an entry was deleted or moved away: a file, or a folder with all below it
    kTree,      // a folder to look at whole, with all below it: its changes cannot be seen
    kOverflow,  // the kernel dropped notices: anything may have changed
  };
  Kind kind = Kind::kFile;
  std::string path;        // the entry's full path; empty for kOverflow
  bool is_folder = false;  // kGone: the entry was a folder
};

// What one profile's next pass has to look at. Paths are spelled as the profile's items
// spell them, without a trailing "/".
struct PassScope {
  bool everything = false;        // every folder of the profile (notices were lost)
  std::set<std::string> folders;  // folders whose own files (not those below) came or changed
  std::set<std::string> trees;    // folders to take up with everything below them
  // Names that went away, files or folders: the index entries at or below each that no
  // longer exist are to be removed (a name may have come back since).
  std::set<std::string> removed;

  bool Empty() const { return !everything && folders.empty() && trees.empty() && removed.empty(); }
};

// One enabled item of a profile, as the watch covers it.
struct WatchedItem {
  std::string folder;  // the folder watched, as the profile names it, without a trailing "/"
  // For an item naming a file or a pattern: the mask of the names it takes in `folder`
  // (subfolders not entered). Empty: `folder` with everything below it.
  std::string only;
  std::vector<std::string> masks;  // include masks; empty: every file
  std::string path{};              // the item's path as the profile gives it
};

// The enabled items of a profile that name a path, in order, as the watch covers them
// (an existing path that is not a folder, or one with a wildcard, names its files).
std::vector<WatchedItem> WatchedItems(const std::vector<TIndpItem>& items);

// `path` without trailing "/" ("/" itself stays).
std::string WithoutTrailingSlash(std::string path);

// Whether `path` is `folder` or lies below it (both without a trailing "/", "/" itself
// excepted).
bool Within(std::string_view path, std::string_view folder);

// One folder pass of a pass over a scope.
struct ScopedFolder {
  std::string path;                // a folder, or an item's own path
  std::vector<std::string> masks;  // the include masks of the item it belongs to
  bool subfolders = true;          // false: the folder's own files only
  bool operator==(const ScopedFolder&) const = default;
};

// The folder passes that take up `scope` (not `everything`) for a profile's `items`:
// per item in order, the item whole when a tree of the scope holds its folder; else the
// trees within it (none within another), then the folders within it that no such tree
// holds, their own files only. An item naming files is passed whole when its folder is
// in the scope at all. Names that went away need no pass: the purge takes them.
// Paths below an item's folder are spelled as a run of the item spells the names below
// it (the item's path as written, then the rest), so the names stored are a run's.
std::vector<ScopedFolder> ScopedFolders(const std::vector<WatchedItem>& items,
                                        const PassScope& scope);
// The names that went away (`scope.removed`) as the items that cover them spell them,
// sorted, each once: what the purge of the pass looks at and below.
std::vector<std::string> RemovedNames(const std::vector<WatchedItem>& items,
                                      const PassScope& scope);

class WatchRules {
 public:
  // `profiles`: the items of each watched profile, in the order of the watch. `own`: the
  // watch's own files and folders (see Ignored).
  WatchRules(std::vector<std::vector<WatchedItem>> profiles, std::vector<std::string> own);

  std::size_t ProfileCount() const { return profiles_.size(); }
  const std::vector<WatchedItem>& Items(std::size_t profile) const { return profiles_[profile]; }

  // Whether `path` is the watch's own: one of the `own` paths, a side file of one (its
  // name followed by "-" or ".", as "index.db-journal"), or below one; or a temporary
  // file of the database engine.
  bool Ignored(std::string_view path) const;
  // Adds what `event` means to `scopes` (ProfileCount() of them, in order); true when it
  // concerns any profile.
  bool Apply(const WatchEvent& event, std::vector<PassScope>& scopes) const;

 private:
  std::vector<std::vector<WatchedItem>> profiles_;
  std::vector<std::string> own_;
};

class ChangeGatherer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeGatherer(WatchRules rules, Clock::duration quiet = std::chrono::seconds(2),
                          Clock::duration longest = std::chrono::seconds(10));

  const WatchRules& Rules() const { return rules_; }

  // Takes in `event`, seen at `now`. One that concerns no profile (an own file, a name
  // no include mask takes) changes nothing, the timing included; returns whether it
  // counted.
  bool Add(const WatchEvent& event, Clock::time_point now);
  bool Pending() const { return pending_; }
  bool Due(Clock::time_point now) const;
  // How long until the batch is due (0 when it is), or -1 with nothing pending: a
  // timeout for poll.
  int MillisecondsUntilDue(Clock::time_point now) const;
  // What each profile's pass has to look at since the last Take (one scope per profile,
  // empty where nothing changed), and a new batch begins.
  std::vector<PassScope> Take();

 private:
  WatchRules rules_;
  Clock::duration quiet_, longest_;
  std::vector<PassScope> scopes_;
  bool pending_ = false;
  Clock::time_point first_, last_;
};

}  // namespace vexa
