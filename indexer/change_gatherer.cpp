#include "indexer/change_gatherer.h"

#include <algorithm>
#include <utility>

#include "config/paths.h"

namespace vexa {

namespace {

// SQLite names its temporary files so; during maintenance they come and go in the
// temporary folder, which may lie in a watched tree.
constexpr std::string_view kDatabaseTempPrefix = "etilqs_";

struct Entry {
  std::string_view folder;  // without a trailing "/" ("/" for the root folder)
  std::string_view name;
};

Entry Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Whether `item` takes the entry `path` (`entry` in its folder) into its runs.
bool Covers(const WatchedItem& item, std::string_view path, Entry entry) {
  if (item.only.empty()) return Within(path, item.folder);
  return entry.folder == item.folder && MatchesMask(entry.name, item.only, true);
}

bool PassesMasks(const WatchedItem& item, Entry entry) {
  if (item.masks.empty()) return true;
  std::string folder(entry.folder);
  if (!folder.ends_with('/')) folder += '/';
  return MatchesMaskList(folder, entry.name, item.masks, true);
}

// Adds `event` for one item to `scope`; false when the item is not concerned.
bool ApplyToItem(const WatchedItem& item, const WatchEvent& event, Entry entry, PassScope& scope) {
  switch (event.kind) {
    case WatchEvent::Kind::kFile:
      if (!Covers(item, event.path, entry) || !PassesMasks(item, entry)) return false;
      if (!scope.everything) scope.folders.emplace(entry.folder);
      return true;
    case WatchEvent::Kind::kGone:
      if (event.is_folder && Within(item.folder, event.path)) {
        // The item's folder went, or a folder above it.
        if (!scope.everything) scope.removed.insert(item.folder);
        return true;
      }
      if (!Covers(item, event.path, entry) || (!event.is_folder && !PassesMasks(item, entry)))
        return false;
      if (!scope.everything) scope.removed.insert(event.path);
      return true;
    case WatchEvent::Kind::kTree:
      if (Within(item.folder, event.path)) {
        if (!scope.everything) scope.trees.insert(item.folder);
        return true;
      }
      if (!item.only.empty() || !Within(event.path, item.folder)) return false;
      if (!scope.everything) scope.trees.insert(event.path);
      return true;
    case WatchEvent::Kind::kOverflow:
      break;
  }
  return false;
}

}  // namespace

bool Within(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

WatchRules::WatchRules(std::vector<std::vector<WatchedItem>> profiles, std::vector<std::string> own)
    : profiles_(std::move(profiles)), own_(std::move(own)) {}

bool WatchRules::Ignored(std::string_view path) const {
  if (Split(path).name.starts_with(kDatabaseTempPrefix)) return true;
  return std::any_of(own_.begin(), own_.end(), [path](const std::string& own) {
    if (own.empty() || !path.starts_with(own)) return false;
    if (path.size() == own.size()) return true;
    const char next = path[own.size()];
    return next == '/' || next == '-' || next == '.';
  });
}

bool WatchRules::Apply(const WatchEvent& event, std::vector<PassScope>& scopes) const {
  if (event.kind == WatchEvent::Kind::kOverflow) {
    // Nothing narrower can be said; the sets would only grow.
    for (PassScope& scope : scopes) {
      scope = PassScope();
      scope.everything = true;
    }
    return !scopes.empty();
  }
  if (Ignored(event.path)) return false;
  const Entry entry = Split(event.path);
  bool counted = false;
  for (std::size_t profile = 0; profile < profiles_.size(); ++profile) {
    for (const WatchedItem& item : profiles_[profile]) {
      counted |= ApplyToItem(item, event, entry, scopes[profile]);
    }
  }
  return counted;
}

ChangeGatherer::ChangeGatherer(WatchRules rules, Clock::duration quiet, Clock::duration longest)
    : rules_(std::move(rules)), quiet_(quiet), longest_(longest), scopes_(rules_.ProfileCount()) {}

bool ChangeGatherer::Add(const WatchEvent& event, Clock::time_point now) {
  if (!rules_.Apply(event, scopes_)) return false;
  if (!pending_) first_ = now;
  pending_ = true;
  last_ = now;
  return true;
}

bool ChangeGatherer::Due(Clock::time_point now) const {
  return Pending() && MillisecondsUntilDue(now) == 0;
}

int ChangeGatherer::MillisecondsUntilDue(Clock::time_point now) const {
  if (!Pending()) return -1;
  const Clock::time_point due = std::min(last_ + quiet_, first_ + longest_);
  if (due <= now) return 0;
  // Rounded up, so that a poll timing out finds the batch due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  return static_cast<int>(left.count());
}

std::vector<PassScope> ChangeGatherer::Take() {
  pending_ = false;
  return std::exchange(scopes_, std::vector<PassScope>(rules_.ProfileCount()));
}

}  // namespace vexa
