/*
 * Turns watch events into per-profile pass scopes, then turns those scopes into folder passes and
 * removed names. WatchedItems reduces each enabled profile item to a folder plus an optional name
 * mask. Unless the event is ignored or an overflow, WatchRules::Apply runs it through ApplyToItem
 * for every item of every profile, adding folders, trees or removed paths to that profile's
 * PassScope. ChangeGatherer keeps those scopes with the first and last counted times, and Take
 * hands them over and starts empty ones. ScopedFolders and RemovedNames then turn a taken scope
 * back into paths spelled as the items write them.
 */
#include "indexer/change_gatherer.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "config/paths.h"
#include "config/profiles.h"
#include "config/text.h"

namespace vexa {

namespace {

// SQLite names its temporary files so; during maintenance they come and go in the
// temporary folder, which may lie in a watched tree.
constexpr std::string_view kDatabaseTempPrefix = "etilqs_";

struct Entry {
  std::string_view folder;  // without a trailing "/" ("/" for the root folder)
  std::string_view name;
};

// Splits at the last slash: "/a/b" gives folder "/a" and name "b", "/b" gives folder "/" because a
// slash at 0 keeps one character, and a path without a slash has an empty folder.
Entry Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Whether `item` takes the entry `path` (`entry` in its folder) into its runs.
bool Covers(const WatchedItem& item, std::string_view path, Entry entry) {
  // An item with `only` covers just the direct entries of its folder whose name matches; any other
  // item covers everything within its folder.
  if (item.only.empty()) return Within(path, item.folder);
  return entry.folder == item.folder && MatchesMask(entry.name, item.only, true);
}

bool PassesMasks(const WatchedItem& item, Entry entry) {
  if (item.masks.empty()) return true;
  std::string folder(entry.folder);
  // The mask list gets the folder with a trailing slash; "/" already ends so and stays as is.
  if (!folder.ends_with('/')) folder += '/';
  return MatchesMaskList(folder, entry.name, item.masks, true);
}

// Adds `event` for one item to `scope`; false when the item is not concerned.
bool ApplyToItem(const WatchedItem& item, const WatchEvent& event, Entry entry, PassScope& scope) {
  switch (event.kind) {
    case WatchEvent::Kind::kFile:
      if (!Covers(item, event.path, entry) || !PassesMasks(item, entry)) return false;
      // Once `everything` is set the sets stay empty, since it overrides them; a file event
      // records its parent folder, whose own files the pass reads again.
      if (!scope.everything) scope.folders.emplace(entry.folder);
      return true;
    case WatchEvent::Kind::kGone:
      // A folder gone at or above the item's folder removes the item's whole folder: gone "/a"
      // with item folder "/a/b" records "/a/b".
      if (event.is_folder && Within(item.folder, event.path)) {
        // The item's folder went, or a folder above it.
        if (!scope.everything) scope.removed.insert(item.folder);
        return true;
      }
      // Masks are checked only for files, since a gone folder may have held matching files.
      if (!Covers(item, event.path, entry) || (!event.is_folder && !PassesMasks(item, entry)))
        return false;
      if (!scope.everything) scope.removed.insert(event.path);
      return true;
    case WatchEvent::Kind::kTree:
      // A tree holding the item's folder takes the item whole; otherwise only a whole-folder item
      // takes a tree lying below its folder.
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

std::string Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// What the watch covers of an enabled item: a folder with everything below it, or, for an
// item naming a file or a pattern, the names it takes in its folder.
WatchedItem WatchedItemOf(const TIndpItem& item) {
  // Trimmed strips leading and trailing bytes up to and including space.
  const std::string path = WithoutTrailingSlash(Trimmed(item.path));
  WatchedItem watched{path, {}, SplitFields(item.incl, ' '), item.path};
  const std::string name = FileNamePart(path);
  struct stat st {};
  const bool pattern = name.find_first_of("*?") != std::string::npos;
  // A name with "*" or "?" is always a pattern; otherwise stat decides, and a missing path or a
  // directory stays a whole folder. A path with no folder part gets ".".
  if (pattern || (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))) {
    const std::string folder = FilePathPart(path);
    watched.folder = folder.empty() ? "." : WithoutTrailingSlash(folder);
    watched.only = name;
  }
  return watched;
}

// `path`, the item's folder or a path below it as the watch spells it, spelled as the
// item's runs spell the names below its folder.
std::string SpelledAsItem(const WatchedItem& item, const std::string& path) {
  // Example: written "/data/", folder "/data", path "/data/x/y": the rest after the folder, with
  // its leading slash dropped, is "x/y", appended to the written path's base.
  const std::string written = Trimmed(item.path);
  if (item.only.empty() && path == item.folder) return written;
  const std::string base =
      item.only.empty() ? WithTrailingSuffix(written, "/") : FilePathPart(written);
  std::string_view rest = std::string_view(path).substr(item.folder.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return base + std::string(rest);
}

}  // namespace

std::vector<WatchedItem> WatchedItems(const std::vector<TIndpItem>& items) {
  std::vector<WatchedItem> watched;
  for (const TIndpItem& item : items) {
    // Disabled items and blank paths are dropped.
    if (item.en && !Trimmed(item.path).empty()) watched.push_back(WatchedItemOf(item));
  }
  return watched;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::vector<ScopedFolder> ScopedFolders(const std::vector<WatchedItem>& items,
                                        const PassScope& scope) {
  std::vector<ScopedFolder> passes;
  // Whether any scope tree other than `except` holds `path`; passing a tree as its own `except`
  // finds trees nested in another.
  const auto in_tree = [&](std::string_view path, std::string_view except = {}) {
    return std::any_of(scope.trees.begin(), scope.trees.end(), [&](const std::string& tree) {
      return tree != except && Within(path, tree);
    });
  };
  for (const WatchedItem& item : items) {
    const auto pass = [&](const std::string& path, bool subfolders) {
      passes.push_back({SpelledAsItem(item, path), item.masks, subfolders});
    };
    // Passed whole with the raw item path, recursively, which also covers every folder and tree
    // within it.
    if (in_tree(item.folder) || (!item.only.empty() && scope.folders.contains(item.folder))) {
      passes.push_back({item.path, item.masks, true});
    } else if (item.only.empty()) {
      for (const std::string& tree : scope.trees) {
        // Each tree within the item that no other tree holds gets one recursive pass: trees "/a/b"
        // and "/a/b/c" yield only "/a/b".
        if (Within(tree, item.folder) && !in_tree(tree, tree)) pass(tree, true);
      }
      for (const std::string& folder : scope.folders) {
        // Folder passes read the folder's own files only and are skipped where a tree already
        // holds them.
        if (Within(folder, item.folder) && !in_tree(folder)) pass(folder, false);
      }
    }
  }
  return passes;
}

std::vector<std::string> RemovedNames(const std::vector<WatchedItem>& items,
                                      const PassScope& scope) {
  std::vector<std::string> names;
  for (const std::string& path : scope.removed) {
    for (const WatchedItem& item : items) {
      // A path under several items yields one name per item; the sort and unique below drop exact
      // repeats.
      if (Within(path, item.folder)) names.push_back(SpelledAsItem(item, path));
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool Within(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  // The boundary check keeps "/ab" out of "/a" while "/a/b" is in; folder "/" holds every absolute
  // path.
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

WatchRules::WatchRules(std::vector<std::vector<WatchedItem>> profiles, std::vector<std::string> own)
    : profiles_(std::move(profiles)), own_(std::move(own)) {}

bool WatchRules::Ignored(std::string_view path) const {
  // Only the last path component is checked for the temporary prefix.
  if (Split(path).name.starts_with(kDatabaseTempPrefix)) return true;
  return std::any_of(own_.begin(), own_.end(), [path](const std::string& own) {
    // An empty own path is skipped, since it would match everything. Own "/x/index.db" ignores
    // "/x/index.db-journal", "/x/index.db.tmp" and "/x/index.db/f", but not "/x/index.dbx".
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
      // Overflow resets each scope to `everything`, clearing its sets; it reports false only when
      // there are no profiles.
      scope = PassScope();
      scope.everything = true;
    }
    return !scopes.empty();
  }
  if (Ignored(event.path)) return false;
  const Entry entry = Split(event.path);
  bool counted = false;
  // `scopes` must have ProfileCount entries, indexed by profile; `|=` keeps applying every item
  // after a match so that all covering items record the event.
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
  // first_ is set only by the first counted event of a batch, last_ by each.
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
  // Due at the earlier of quiet after the last event and longest after the first: with events
  // every 1s from 0s, quiet 2s and longest 10s, it falls due at 10s.
  const Clock::time_point due = std::min(last_ + quiet_, first_ + longest_);
  if (due <= now) return 0;
  // Rounded up, so that a poll timing out finds the batch due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  return static_cast<int>(left.count());
}

std::vector<PassScope> ChangeGatherer::Take() {
  pending_ = false;
  // The scopes are replaced by empty ones of the same count, so Add can keep indexing by profile.
  return std::exchange(scopes_, std::vector<PassScope>(rules_.ProfileCount()));
}

}  // namespace vexa
