#include "indexer/change_gatherer.h"

#include <algorithm>
#include <utility>

namespace vexa {

ChangeGatherer::ChangeGatherer(Clock::duration quiet, Clock::duration longest)
    : quiet_(quiet), longest_(longest) {}

void ChangeGatherer::Add(const std::string& folder, Clock::time_point now) {
  if (folders_.empty()) first_ = now;
  last_ = now;
  folders_.insert(folder);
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

std::set<std::string> ChangeGatherer::Take() { return std::exchange(folders_, {}); }

bool ConcernsAny(const std::set<std::string>& folders, const std::vector<std::string>& roots) {
  for (const std::string& folder : folders) {
    for (std::string root : roots) {
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      if (folder == root || (folder.size() > root.size() && folder.starts_with(root) &&
                             (root == "/" || folder[root.size()] == '/'))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace vexa
