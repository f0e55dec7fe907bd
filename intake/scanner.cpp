#include "intake/scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "config/day_count.h"
#include "config/paths.h"
#include "intake/text_filter.h"

namespace vexa {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class Kind { kFile, kFolder, kIgnored, kSkipped, kUnreadableFolder };

// The code a failed look-up of a link's target is reported with.
std::int32_t LinkTargetCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kScanDanglingLink;
    case ELOOP:
      return kScanLinkLoop;
    case ENAMETOOLONG:
      return kScanPathTooLong;
    default:
      return FILTER_E_ACCESS;
  }
}

// Regular files and links to regular files are files; folders (never through a link)
// are folders. Links to folders are ignored (never entered, so no cycle can arise), as is
// an entry that vanished since the listing. The rest is skipped with `code`: FIFOs,
// sockets, devices and links to them (reading them could block or never end), and links
// that lead nowhere. kUnreadableFolder: the folder being listed cannot be entered.
Kind KindOf(int dir_fd, const char* name, unsigned char d_type, struct stat& st,
            std::int32_t& code) {
  code = kScanNotRegularFile;
  if (d_type == DT_DIR) return Kind::kFolder;
  if (d_type != DT_REG && d_type != DT_LNK && d_type != DT_UNKNOWN) return Kind::kSkipped;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == EACCES) return Kind::kUnreadableFolder;
    code = FILTER_E_ACCESS;
    return errno == ENOENT ? Kind::kIgnored : Kind::kSkipped;
  }
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  if (S_ISLNK(st.st_mode)) {
    if (fstatat(dir_fd, name, &st, 0) != 0) {
      code = LinkTargetCode(errno);
      return Kind::kSkipped;
    }
    if (S_ISDIR(st.st_mode)) return Kind::kIgnored;
  }
  return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kSkipped;
}

// The code an unlistable folder is reported with.
std::int32_t FolderCode(int error) {
  return error == ENAMETOOLONG ? kScanPathTooLong : kScanFolderUnreadable;
}

Tfiler FilerOf(const struct stat& st) { return Tfiler{ScannerTime(st.st_mtime), st.st_size}; }

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != text.npos; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

double ScannerTime(std::time_t mtime) {
  std::tm tm{};
  if (localtime_r(&mtime, &tm) == nullptr) {
    // Beyond what the C library can break down: whole UTC days keep the value stable.
    return static_cast<double>(mtime / 86400) + 25569.0;
  }
  return DayCount(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec & ~1);
}

TF_tree::TF_tree() { entries_.reserve(10000); }

void TF_tree::Scan(std::string_view startPath) {
  const std::string path(Trimmed(startPath));
  if (path.empty()) return;

  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ListFolder(path.back() == '/' ? path : path + '/');
      return;
    }
    const std::string folder = FilePathPart(path);
    const std::string name = FileNamePart(path);
    if (!Passes(folder, name)) return;
    if (S_ISREG(st.st_mode)) {
      Append(folder, name, FilerOf(st));
    } else {
      skipped_.push_back({path, kScanNotRegularFile});
    }
    return;
  }
  if (errno == ENAMETOOLONG) {
    skipped_.push_back({path, kScanPathTooLong});
    return;
  }

  // A pattern: only the first entry it matches is looked at, and only a file is listed.
  const std::string folder = FilePathPart(path);
  const std::string pattern = FileNamePart(path);
  if (!HasWildcard(pattern)) return;
  DirHandle dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name) || !MatchesMask(entry->d_name, pattern, true)) continue;
    std::int32_t code = 0;
    if (KindOf(dirfd(dir.get()), entry->d_name, entry->d_type, st, code) == Kind::kFile &&
        Passes(folder, entry->d_name)) {
      Append(folder, entry->d_name, FilerOf(st));
    }
    return;
  }
}

void TF_tree::ListFolder(const std::string& folder) {
  // The folder is read whole and closed before any subfolder is entered, so one
  // descriptor is open at a time however deep the tree is.
  struct Item {
    std::string name;
    Kind kind;
    std::int32_t code;  // for kSkipped
    Tfiler file;
  };
  std::vector<Item> items;
  const auto unreadable = [&](std::int32_t code) {
    skipped_.push_back({folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder, code});
  };
  {
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
      if (errno != ENOENT) unreadable(FolderCode(errno));
      return;
    }
    const int fd = dirfd(dir.get());
    struct stat st {};
    // A folder that can be listed but not entered gives names without anything to list.
    if (fstatat(fd, ".", &st, 0) != 0) return unreadable(kScanFolderUnreadable);
    while (const dirent* entry = readdir(dir.get())) {
      if (IsDotOrDotDot(entry->d_name)) continue;
      if (entry->d_type == DT_DIR && !Recursive) continue;
      // Masks first where the name alone decides, to spare a stat per excluded file.
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN &&
          !Passes(folder, entry->d_name)) {
        continue;
      }
      std::int32_t code = 0;
      Kind kind = KindOf(fd, entry->d_name, entry->d_type, st, code);
      if (kind == Kind::kUnreadableFolder) return unreadable(kScanFolderUnreadable);
      if (kind == Kind::kIgnored || (kind == Kind::kFolder && !Recursive)) continue;
      // A file whose path no program could open (a folder's shows when it is opened).
      if (kind == Kind::kFile && folder.size() + std::strlen(entry->d_name) >= PATH_MAX) {
        kind = Kind::kSkipped;
        code = kScanPathTooLong;
      }
      items.push_back({entry->d_name, kind, code, kind == Kind::kFile ? FilerOf(st) : Tfiler{}});
    }
  }
  for (const Item& item : items) {
    if (item.kind == Kind::kFolder) {
      ListFolder(folder + item.name + '/');
    } else if (Passes(folder, item.name)) {
      if (item.kind == Kind::kFile) {
        Append(folder, item.name, item.file);
      } else {
        skipped_.push_back({folder + item.name, item.code});
      }
    }
  }
}

bool TF_tree::Passes(const std::string& folder, std::string_view name) const {
  return IncludeMasks.empty() || MatchesMaskList(folder, name, IncludeMasks, true);
}

void TF_tree::Append(const std::string& folder, std::string_view name, const Tfiler& file) {
  std::string path;
  path.reserve(folder.size() + name.size());
  path.append(folder).append(name);
  entries_.emplace_back(std::move(path), file);
}

}  // namespace vexa
