#include "indexer/inotify_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexa {

namespace {

constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Lists `folder`: its subfolders (links to folders excluded) into `subfolders` when
// given, and every other entry to `sink` when given. Unreadable folders list nothing.
void ListFolder(const std::string& folder, std::vector<std::string>* subfolders,
                const FolderWatcher::Sink* sink) {
  const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_folder = S_ISDIR(st.st_mode);
    }
    if (is_folder) {
      if (subfolders) subfolders->push_back(Join(folder, name));
    } else if (sink) {
      (*sink)({WatchEvent::Kind::kFile, Join(folder, name)});
    }
  }
}

}  // namespace

// ---- FolderWatcher ----------------------------------------------------------------

FolderWatcher::FolderWatcher(WatchKernel& kernel, std::function<bool(const std::string&)> skip)
    : kernel_(kernel), skip_(std::move(skip)) {}

void FolderWatcher::AddRoot(const std::string& root, bool recursive) {
  roots_[root] = recursive;
  if (skip_(root)) return;
  if (AddTree(root, recursive, nullptr) == 0) missing_.insert(root);
}

int FolderWatcher::AddFolder(const std::string& folder, bool recursive) {
  const int wd = kernel_.AddWatch(folder);
  if (wd < 0) {
    // Gone meanwhile, or unreadable (then no run can read it either): nothing to watch.
    // Any other refusal is the kernel's limits.
    const int error = -wd;
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP ? 0 : -1;
  }
  if (const auto known = by_wd_.find(wd); known != by_wd_.end()) {
    if (known->second->first == folder) {
      known->second->second.recursive |= recursive;
      return 1;
    }
    // The same folder under a new name (moved while notices were lost): the new name.
    recursive |= known->second->second.recursive;
    folders_.erase(known->second);
    by_wd_.erase(known);
  }
  if (const auto named = folders_.find(folder); named != folders_.end()) {
    // Another folder had this name (its end not told yet): its watch is over.
    kernel_.RemoveWatch(named->second.wd);
    by_wd_.erase(named->second.wd);
    folders_.erase(named);
  }
  by_wd_[wd] = folders_.emplace(folder, Watch{wd, recursive}).first;
  missing_.erase(folder);
  return 1;
}

int FolderWatcher::AddTree(const std::string& top, bool recursive, const Sink* sink) {
  struct Pending {
    std::string folder;
    std::string left_out;  // the unwatched tree it lies in, or empty
  };
  const int added = AddFolder(top, recursive);
  if (added == 0) return 0;
  std::vector<Pending> pending{{top, added < 0 ? top : std::string()}};
  if (added < 0) unwatched_[top] = 1;
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    Pending at = std::move(pending.back());
    pending.pop_back();
    subfolders.clear();
    ListFolder(at.folder, recursive ? &subfolders : nullptr, sink);
    for (std::string& folder : subfolders) {
      if (skip_(folder)) continue;
      if (!at.left_out.empty()) {
        // Below a folder the kernel refused: counted for the note, not tried.
        ++unwatched_[at.left_out];
        pending.push_back({std::move(folder), at.left_out});
        continue;
      }
      const int result = AddFolder(folder, true);
      if (result == 0) continue;
      if (result < 0) unwatched_[folder] = 1;
      std::string left_out = result < 0 ? folder : std::string();
      pending.push_back({std::move(folder), std::move(left_out)});
    }
  }
  return added;
}

void FolderWatcher::DropTree(const std::string& folder) {
  const auto drop = [this](Folders::iterator at) {
    kernel_.RemoveWatch(at->second.wd);
    by_wd_.erase(at->second.wd);
    return folders_.erase(at);
  };
  if (const auto at = folders_.find(folder); at != folders_.end()) drop(at);
  const std::string below = folder == "/" ? folder : folder + "/";
  for (auto at = folders_.lower_bound(below);
       at != folders_.end() && at->first.starts_with(below);) {
    at = drop(at);
  }
  std::erase_if(unwatched_, [&](const auto& entry) { return Within(entry.first, folder); });
  // Roots inside went with it; they are looked for again.
  for (const auto& [root, recursive] : roots_) {
    if (Within(root, folder) && !skip_(root)) missing_.insert(root);
  }
}

void FolderWatcher::Forget(int wd) {
  const auto known = by_wd_.find(wd);
  if (known == by_wd_.end()) return;
  folders_.erase(known->second);
  by_wd_.erase(known);
}

void FolderWatcher::LoseRoot(const std::string& root, const Sink& sink) {
  DropTree(root);
  // It may be back already (replaced by a copy, remounted).
  RetryRoot(root, sink);
}

void FolderWatcher::RetryRoot(const std::string& root, const Sink& sink) {
  if (AddTree(root, roots_.at(root), &sink) == 0) return;
  missing_.erase(root);  // watched, or left out for the timer's passes
  sink({WatchEvent::Kind::kGone, root, true});
}

void FolderWatcher::RetryRoots(const Sink& sink) {
  for (const std::string& root : std::vector<std::string>(missing_.begin(), missing_.end())) {
    if (missing_.contains(root)) RetryRoot(root, sink);
  }
}

int FolderWatcher::UnwatchedCount() const {
  return std::accumulate(unwatched_.begin(), unwatched_.end(), 0,
                         [](int sum, const auto& entry) { return sum + entry.second; });
}

void FolderWatcher::RetryUnwatched() {
  for (const auto& [top, count] : std::exchange(unwatched_, {})) {
    const auto root = roots_.find(top);
    AddTree(top, root == roots_.end() || root->second, nullptr);
  }
}

void FolderWatcher::Rewatch() {
  // The kernel gives the known folders their old watches back; folders gone meanwhile
  // drop out, and the watches left over (folders moved away) are ended.
  std::vector<int> old_wds;
  for (const auto& [wd, at] : by_wd_) old_wds.push_back(wd);
  by_wd_.clear();
  folders_.clear();
  unwatched_.clear();
  for (const auto& [root, recursive] : roots_) {
    if (skip_(root)) continue;
    if (AddTree(root, recursive, nullptr) == 0) missing_.insert(root);
  }
  for (const int wd : old_wds) {
    if (!by_wd_.contains(wd)) kernel_.RemoveWatch(wd);
  }
}

void FolderWatcher::Handle(const KernelEvent& event, const Sink& sink) {
  if (event.mask & IN_Q_OVERFLOW) {
    sink({WatchEvent::Kind::kOverflow, {}});
    Rewatch();
    return;
  }
  const auto known = by_wd_.find(event.wd);
  if (known == by_wd_.end()) return;  // a watch dropped already
  // Copies: the maps change below.
  const std::string folder = known->second->first;
  const bool recursive = known->second->second.recursive;
  const bool root = roots_.contains(folder);

  if (event.mask & IN_IGNORED) {
    // The kernel ended the watch: the folder was deleted or unmounted.
    Forget(event.wd);
    if (root) LoseRoot(folder, sink);
    return;
  }
  if (event.name.empty()) {  // the watched folder itself
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Below a root, the parent's watch reports it.
      if (root) sink({WatchEvent::Kind::kGone, folder, true});
      if (event.mask & IN_MOVE_SELF) {
        if (root) {
          LoseRoot(folder, sink);
        } else {
          DropTree(folder);  // moved out while its parent was not watched
        }
      }
    } else if ((event.mask & IN_UNMOUNT) && !root) {
      // A file system mounted below a root went away; the folder beneath it shows now.
      DropTree(folder);
      sink({WatchEvent::Kind::kGone, folder, true});
      AddTree(folder, recursive, &sink);
    }
    return;
  }

  const std::string path = Join(folder, event.name);
  const bool is_folder = (event.mask & IN_ISDIR) != 0;
  if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (is_folder) DropTree(path);  // moved out, or moved within and watched anew below
    sink({WatchEvent::Kind::kGone, path, is_folder});
  } else if (is_folder) {
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && recursive && !skip_(path))
      AddTree(path, true, &sink);
  } else {
    sink({WatchEvent::Kind::kFile, path});
  }
}

// ---- InotifyWatcher -----------------------------------------------------------------

InotifyWatcher::InotifyWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
}

InotifyWatcher::~InotifyWatcher() { close(fd_); }

int InotifyWatcher::AddWatch(const std::string& folder) {
  const int wd = inotify_add_watch(fd_, folder.c_str(), kMask);
  return wd >= 0 ? wd : -errno;
}

void InotifyWatcher::RemoveWatch(int wd) { inotify_rm_watch(fd_, wd); }

void InotifyWatcher::ReadEvents(const std::function<void(const KernelEvent&)>& handle) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: nothing more waiting
    for (ssize_t at = 0; at < length;) {
      inotify_event header;
      std::memcpy(&header, buffer + at, sizeof header);
      const char* name = buffer + at + sizeof header;
      at += static_cast<ssize_t>(sizeof header + header.len);
      // The name is padded with NULs to an aligned length.
      handle({header.wd, header.mask, std::string_view(name, strnlen(name, header.len))});
    }
  }
}

}  // namespace vexa
