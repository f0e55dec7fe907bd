// The kernel's notices of changes in folder trees, turned into WatchEvents.
//
// FolderWatcher keeps one kernel watch per folder of each root's tree (only the folder
// itself for a root that is not recursive) and decodes the notices the kernel gives for
// them: a file written, created, moved in or with changed attributes is a kFile event; a
// file or folder deleted or moved out is kGone. A folder that comes into a tree (created
// or moved in) is watched with all below it and every file found in it is reported, so
// files written before its watch existed are not missed; a folder moved out takes its
// watches with it. A root that is missing, deleted, moved away or unmounted is tried
// again on RetryRoots (and once at once when it goes); when it is back it is watched and
// reported whole (kGone of the root, then each of its files). When the kernel drops
// notices (its queue overflowed) the event is kOverflow and every tree is watched anew.
// A folder the kernel refuses for want of watches (the system's limit) is left out with
// all below it and listed in Unwatched, for the caller's passes on a timer. Folders the
// `skip` test names (the watch's own) are not entered. Links to folders are not followed,
// as the scanner does not follow them.
//
// The kernel is reached through WatchKernel, so the decoding runs in tests without one;
// InotifyWatcher is the real kernel side (inotify).
//
// Thread-safety: none; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "indexer/change_gatherer.h"

namespace vexa {

// The watches of the kernel.
class WatchKernel {
 public:
  virtual ~WatchKernel() = default;
  // Watches `folder`: its watch descriptor (the same one when it is watched already), or
  // -errno.
  virtual int AddWatch(const std::string& folder) = 0;
  virtual void RemoveWatch(int wd) = 0;
};

// One notice of the kernel: the watch it concerns (-1 for an overflow), what happened
// (inotify's IN_* bits) and the name of the entry, empty when it concerns the watched
// folder itself.
struct KernelEvent {
  int wd = -1;
  std::uint32_t mask = 0;
  std::string_view name;
};

class FolderWatcher {
 public:
  using Sink = std::function<void(const WatchEvent&)>;

  // `kernel` must outlive the object. `skip(folder)`: folders not to enter.
  FolderWatcher(WatchKernel& kernel, std::function<bool(const std::string&)> skip);

  // Watches `root` (without a trailing "/"), with everything below it when `recursive`.
  // Nothing is reported; a missing root is tried again by RetryRoots.
  void AddRoot(const std::string& root, bool recursive);
  // Decodes one notice; the events go to `sink`.
  void Handle(const KernelEvent& event, const Sink& sink);

  // Whether a root is not watched now (missing, or went away).
  bool RootsMissing() const { return !missing_.empty(); }
  // Tries each missing root again; one found is watched and reported whole.
  void RetryRoots(const Sink& sink);

  // The folders left out for want of kernel watches, each with all below it, and how
  // many folders that is in all.
  const std::map<std::string, int>& Unwatched() const { return unwatched_; }
  int UnwatchedCount() const;
  // Tries the folders left out again (the limit may have been raised).
  void RetryUnwatched();

  // The folders watched now.
  std::size_t WatchCount() const { return by_wd_.size(); }

 private:
  struct Watch {
    int wd;
    bool recursive;
  };
  using Folders = std::map<std::string, Watch>;

  // Watches `folder` and, when `recursive`, the folders below it; with `sink`, reports
  // every file found. Returns what AddFolder gave for `folder` itself.
  int AddTree(const std::string& folder, bool recursive, const Sink* sink);
  // Adds one watch: 1 watched, 0 not (gone, unreadable), -1 refused for want of watches.
  int AddFolder(const std::string& folder, bool recursive);
  // Drops the watches of `folder` and of every folder below it; roots among them count as
  // missing.
  void DropTree(const std::string& folder);
  // Forgets a watch the kernel has ended.
  void Forget(int wd);
  // A root went away: its watches are dropped and it is tried again at once.
  void LoseRoot(const std::string& root, const Sink& sink);
  // Watches a missing root if it is back, and reports it whole.
  void RetryRoot(const std::string& root, const Sink& sink);
  // Watches every root anew, after notices were lost.
  void Rewatch();

  WatchKernel& kernel_;
  std::function<bool(const std::string&)> skip_;
  std::map<std::string, bool> roots_;       // root -> recursive
  std::set<std::string> missing_;           // roots not watched now
  Folders folders_;                         // folder -> its watch; one text per folder
  std::map<int, Folders::iterator> by_wd_;  // watch -> its folder
  std::map<std::string, int> unwatched_;    // top folder left out -> folders in its tree
};

class InotifyWatcher : public WatchKernel {
 public:
  // Throws std::runtime_error when the system gives no inotify instance.
  InotifyWatcher();
  ~InotifyWatcher() override;
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // The descriptor to wait on (poll for reading).
  int Fd() const { return fd_; }
  int AddWatch(const std::string& folder) override;
  void RemoveWatch(int wd) override;
  // Reads the notices waiting (never blocks) and hands each to `handle`.
  void ReadEvents(const std::function<void(const KernelEvent&)>& handle);

 private:
  int fd_ = -1;
};

}  // namespace vexa
