/*
 * Implements keyed reads and writes on an XmlElement tree and the file I/O behind ConfigStore. A
 * key splits on "/" into element names: ConfigReader follows them with Find, and ConfigWriter
 * creates them with Obtain. A list is a set of "ItemN" children plus a "Count" element. Items
 * reconciles these on reading, and WriteItems reorders and trims them on writing.
 * ConfigStore::Load reads the whole file, and Save writes a temporary file beside the target and
 * renames it over the target, falling back to SaveInPlace when ownership or folder permissions
 * rule that out.
 */
#include "config/config_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vexa {
namespace {

// Gaps between item elements read as empty items only up to this length, so that a
// hand-edited item number cannot exhaust memory.
constexpr long long kMaxListCount = 1'000'000;

// Text made only of blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Empty parts are skipped, so "a//b/" gives {"a", "b"}, and an empty key gives no parts and so
// names the root.
std::vector<std::string_view> KeyParts(std::string_view key) {
  std::vector<std::string_view> parts;
  while (!key.empty()) {
    const auto slash = key.find('/');
    const std::string_view part = key.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    key.remove_prefix(slash + 1);
  }
  return parts;
}

// N for an element named "ItemN" (N decimal), else -1.
long long ItemNumber(const XmlElement& element) {
  constexpr std::string_view kPrefix = "Item";
  if (element.kind != XmlElement::Kind::kElement || !element.name.starts_with(kPrefix)) return -1;
  const std::string_view digits = std::string_view(element.name).substr(kPrefix.size());
  long long n = -1;
  // from_chars takes no '+', and overflow fails. So "Item+1" and "Item" give -1, while "Item007"
  // gives 7.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return n;
}

// Owns a file descriptor (move-only); negative means none.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() { Close(); }
  int get() const { return fd_; }
  // Closes now; false when close reported an error (a write may have been lost).
  bool Close() { return fd_ < 0 || close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Retries on EINTR and continues after short writes. A zero-byte write counts as failure so the
// loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Rewrites an existing file through its own inode, which keeps its owner, group and mode.
// Not atomic: used only where a rename cannot keep them.
void SaveInPlace(const std::string& target, std::string_view bytes) {
  // Reads errno when the error is built, so it must be called right after the failing call.
  const auto failure = [&target] {
    return std::runtime_error("Can't save file " + target + " (" + std::strerror(errno) + ")");
  };
  // There is no O_CREAT, so the file must already exist. Without O_TRUNC the old bytes stay until
  // ftruncate cuts off any tail longer than the new content.
  FileDescriptor fd(open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0 || !WriteAll(fd.get(), bytes) ||
      ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 || !fd.Close())
    throw failure();
}

}  // namespace

// from_chars accepts '-' but not '+', so a single '+' is stripped first. "  42 " gives 42, while
// "4x", "+-5" and "99999999999" give -1.
int IntegerOfText(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

bool BooleanOfText(std::string_view text) {
  std::string upper(Trimmed(text));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "TRUE" || upper == "YES" || upper == "Y") return true;
  if (upper == "FALSE" || upper == "NO" || upper == "N") return false;
  // Anything else goes through IntegerOfText, where a non-number gives -1. So "on", and even empty
  // text, read as true, and only a number equal to zero reads as false.
  return IntegerOfText(upper) != 0;
}

std::string BooleanText(bool value) { return value ? "TRUE" : "FALSE"; }

// ---------------------------------------------------------------------------------------

const XmlElement* ConfigReader::Find(std::string_view key) const {
  // An empty key returns the root itself.
  const XmlElement* element = &root_;
  for (std::string_view part : KeyParts(key))
    if (!(element = element->Find(part))) return nullptr;
  return element;
}

int ConfigReader::ReadInteger(std::string_view key, int fallback) const {
  const XmlElement* element = Find(key);
  // A present element with non-numeric text gives -1, not the fallback.
  return element ? IntegerOfText(element->text) : fallback;
}

std::string ConfigReader::ReadString(std::string_view key, std::string fallback) const {
  const XmlElement* element = Find(key);
  return element ? element->text : std::move(fallback);
}

bool ConfigReader::ReadList(std::string_view key, std::vector<std::string>& list) const {
  const auto items = Items(key);
  if (!items) return false;
  list.clear();
  // A null entry marks a gap in the list and reads as an empty string.
  for (const XmlElement* item : *items) list.push_back(item ? item->text : std::string());
  return true;
}

std::optional<std::vector<const XmlElement*>> ConfigReader::Items(std::string_view key) const {
  const XmlElement* list = Find(key);
  if (!list) return std::nullopt;
  const XmlElement* count_element = list->Find("Count");
  // A missing "Count", or one that is not a number (-1), gives 0, so the list comes out empty.
  const long long count = count_element ? std::max(IntegerOfText(count_element->text), 0) : 0;
  // The first element of each number below "Count"; the list ends at the last of them.
  std::vector<std::pair<long long, const XmlElement*>> present;
  for (const XmlElement& child : list->children) {
    const long long n = ItemNumber(child);
    if (n >= 0 && n < count) present.emplace_back(n, &child);
  }
  // stable_sort keeps document order among equal numbers, so unique keeps the first element of
  // each number.
  std::stable_sort(present.begin(), present.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  present.erase(std::unique(present.begin(), present.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                present.end());
  // Example: with "Count" 5 and only Item0 and Item2 present, length is 3 and the result is
  // {Item0, null, Item2}.
  const long long length = present.empty() ? 0 : present.back().first + 1;
  std::vector<const XmlElement*> items;
  // Past the cap the items are returned packed without nulls, so positions no longer equal item
  // numbers.
  if (length > kMaxListCount) {
    for (const auto& [n, element] : present) items.push_back(element);
    return items;
  }
  items.assign(static_cast<std::size_t>(length), nullptr);
  for (const auto& [n, element] : present) items[static_cast<std::size_t>(n)] = element;
  return items;
}

// ---------------------------------------------------------------------------------------

XmlElement& ConfigWriter::Obtain(std::string_view key) {
  // Creates each missing part in turn; an empty key yields the root.
  XmlElement* element = &root_;
  for (std::string_view part : KeyParts(key)) element = &element->Obtain(part);
  return *element;
}

void ConfigWriter::WriteInteger(std::string_view key, int value) {
  Obtain(key).text = std::to_string(value);
}

void ConfigWriter::WriteString(std::string_view key, std::string value) {
  Obtain(key).text = std::move(value);
}

void ConfigWriter::WriteList(std::string_view key, const std::vector<std::string>& list) {
  // fill gets the index and sets the item's text from list[i].
  WriteItems(key, list.size(), [&](std::size_t i, XmlElement& item) { item.text = list[i]; });
}

void ConfigWriter::WriteItems(std::string_view key, std::size_t count,
                              const std::function<void(std::size_t, XmlElement&)>& fill) {
  XmlElement& list = Obtain(key);
  // Take the item and "Count" elements out, keeping the first of each number, so that
  // they can be put back in order after the list's other children.
  std::vector<std::optional<XmlElement>> kept(count);
  std::optional<XmlElement> count_element;
  // erase returns the next iterator, which keeps the loop valid while elements are removed.
  for (auto it = list.children.begin(); it != list.children.end();) {
    const long long n = ItemNumber(*it);
    const bool is_count = it->kind == XmlElement::Kind::kElement && it->name == "Count";
    // Children that are neither items nor "Count" stay where they are, ahead of the items appended
    // below.
    if (n < 0 && !is_count) {
      ++it;
      continue;
    }
    if (is_count && !count_element) count_element = std::move(*it);
    // n is checked against count before kept is indexed. Duplicates and items numbered count or
    // above are erased without being kept.
    if (n >= 0 && static_cast<std::size_t>(n) < count && !kept[n]) kept[n] = std::move(*it);
    it = list.children.erase(it);
  }
  for (std::size_t i = 0; i < count; ++i) {
    XmlElement& item = list.children.emplace_back();
    if (kept[i])
      item = std::move(*kept[i]);
    else
      item.name = "Item" + std::to_string(i);
    // A kept element still has its old children, so fields that fill does not write survive.
    fill(i, item);
  }
  // Example: count 2 with children [Item3, Other, Item0, Count] ends as [Other, Item0, new Item1,
  // Count "2"], and Item3 is dropped.
  XmlElement& count_out = list.children.emplace_back();
  if (count_element) count_out = std::move(*count_element);
  count_out.name = "Count";
  count_out.text = std::to_string(count);
}

// ---------------------------------------------------------------------------------------

ConfigStore::ConfigStore(std::string file_name, std::string comment, std::string root_name)
    : file_name_(std::move(file_name)),
      comment_(std::move(comment)),
      root_name_(std::move(root_name)) {}

XmlDocument ConfigStore::Load() const {
  const FileDescriptor fd(open(file_name_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a missing file or path gives a new tree; other errors such as EACCES throw.
    if (errno == ENOENT || errno == ENOTDIR) return NewXmlDocument(root_name_, comment_);
    throw std::runtime_error("Can't read file " + file_name_ + " (" + std::strerror(errno) + ")");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::runtime_error("Can't read file " + file_name_ + " (" + std::strerror(errno) + ")");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // An empty file gives a new tree instead of a parse error.
  if (bytes.empty()) return NewXmlDocument(root_name_, comment_);
  return ParseXml(bytes, file_name_);
}

void ConfigStore::Save(const XmlDocument& document) {
  // Write the file's target when it is a symbolic link, so the link survives the rename.
  std::string target = file_name_;
  // When realpath fails, for instance because the file does not exist yet, the name is used
  // unchanged.
  if (char* real = realpath(file_name_.c_str(), nullptr)) {
    target = real;
    free(real);
  }
  const auto failure = [&target](int error) {
    return std::runtime_error("Can't save file " + target + " (" + std::strerror(error) + ")");
  };
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  // Returns silently when no write bit is set for anyone, even for a process that could write the
  // file.
  if (exists && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return;  // read-only
  // Renaming over a file this process may not write would take it from its owner.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw failure(errno);
  // Serializes before any temporary file exists, so a failure here leaves nothing behind.
  const std::string bytes = SerializeXml(document);

  static std::atomic<unsigned> serial{0};
  // The process id plus a per-process counter keeps concurrent saves off each other's temporary
  // file, e.g. "cfg.xml.tmp4242-0". O_EXCL fails rather than reuse an existing file.
  const std::string temp =
      target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  int error = 0;
  {
    // 0666 is reduced by the umask for a new file. For an existing file the old mode is copied
    // below.
    FileDescriptor fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      // A folder that takes no new file may still hold a file we can write.
      if (exists && errno == EACCES) return SaveInPlace(target, bytes);
      throw failure(errno);
    }
    bool ok = WriteAll(fd.get(), bytes);
    if (ok && exists) {
      // On EPERM, the usual case for a writer that does not own the file, the temporary file is
      // discarded and the target is rewritten in place.
      if (fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        const int chown_error = errno;
        fd.Close();
        unlink(temp.c_str());
        if (chown_error != EPERM) throw failure(chown_error);
        return SaveInPlace(target, bytes);  // keeps the owner a rename would change
      }
      // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the
      // file-type bits.
      ok = fchmod(fd.get(), old.st_mode & 07777) == 0;
    }
    // errno is captured before Close can change it.
    if (!ok) error = errno;
    // A close error is recorded only when every earlier step succeeded, so the first error is the
    // one reported.
    if (!fd.Close() && ok) ok = false, error = errno;
  }
  // Skipped after any error, so the target is only ever replaced by a complete file.
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    // The temporary file is removed on every failure path after it was created.
    unlink(temp.c_str());
    throw failure(error);
  }
}

// If edit throws, nothing is saved. No lock is held between Load and Save.
void ConfigStore::Update(const std::function<void(ConfigWriter&)>& edit) {
  XmlDocument document = Load();
  ConfigWriter writer(document.root);
  edit(writer);
  Save(document);
}

int ConfigStore::ReadInteger(std::string_view key, int fallback) const {
  // Each call reloads and parses the whole file.
  return ConfigReader(Load().root).ReadInteger(key, fallback);
}

std::string ConfigStore::ReadString(std::string_view key, std::string fallback) const {
  return ConfigReader(Load().root).ReadString(key, std::move(fallback));
}

bool ConfigStore::ReadList(std::string_view key, std::vector<std::string>& list) const {
  return ConfigReader(Load().root).ReadList(key, list);
}

void ConfigStore::WriteInteger(std::string_view key, int value) {
  // The lambda captures by reference, which is sound because Update calls it before returning.
  Update([&](ConfigWriter& w) { w.WriteInteger(key, value); });
}

void ConfigStore::WriteString(std::string_view key, std::string value) {
  Update([&](ConfigWriter& w) { w.WriteString(key, std::move(value)); });
}

void ConfigStore::WriteList(std::string_view key, const std::vector<std::string>& list) {
  Update([&](ConfigWriter& w) { w.WriteList(key, list); });
}

}  // namespace vexa
