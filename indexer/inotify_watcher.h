// InotifyWatcher: the kernel's notices of changes in folder trees (inotify).
//
// Every folder of a tree is watched for files written, created, deleted, moved in or out
// and changed attributes; folders that appear later (created or moved in) are watched as
// they come. A folder that cannot be watched because the system's limit of watches is
// reached is counted (Unwatched) so the caller can fall back to passes on a timer.
// Links to folders are not followed, as the scanner does not follow them.
//
// Thread-safety: none; one thread. Owns its inotify descriptor.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vexa {

class InotifyWatcher {
 public:
  // Throws std::runtime_error when the system gives no inotify instance.
  InotifyWatcher();
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // The descriptor to wait on (poll for reading).
  int Fd() const { return fd_; }
  // Watches `folder` and every folder below it that can be read.
  void AddTree(const std::string& folder);
  // Reads the notices waiting (never blocks) and calls `changed` with the folder of each
  // one; a new subfolder is watched and reported too.
  void ReadEvents(const std::function<void(const std::string& folder)>& changed);
  // Folders left unwatched because the limit was reached.
  int Unwatched() const { return unwatched_; }

 private:
  void AddFolder(const std::string& folder);

  int fd_ = -1;
  std::map<int, std::string> folders_;  // watch descriptor -> folder
  int unwatched_ = 0;
};

}  // namespace vexa
