// ChangeGatherer: the changes a watched folder tree reports, gathered until it has been
// quiet for a while, so that a burst of saves (an editor writing a file in three steps, a
// copy of a thousand files) becomes one pass instead of many.
//
// A batch is due once no change came for `quiet`, or `longest` after its first change
// when changes keep coming. Times are passed in, so the rules are plain logic.
//
// Thread-safety: none; one thread.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace vexa {

class ChangeGatherer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChangeGatherer(Clock::duration quiet = std::chrono::seconds(2),
                          Clock::duration longest = std::chrono::seconds(10));

  // A change in `folder` (a path without a trailing "/") seen at `now`.
  void Add(const std::string& folder, Clock::time_point now);
  bool Pending() const { return !folders_.empty(); }
  bool Due(Clock::time_point now) const;
  // How long until the batch is due (0 when it is), or -1 with nothing pending: a
  // timeout for poll.
  int MillisecondsUntilDue(Clock::time_point now) const;
  // The folders changed since the last Take, and a new batch begins.
  std::set<std::string> Take();

 private:
  Clock::duration quiet_, longest_;
  std::set<std::string> folders_;
  Clock::time_point first_, last_;
};

// Whether a change in one of `folders` concerns one of `roots` (the folders a profile
// watches): the folder is a root or lies below one.
bool ConcernsAny(const std::set<std::string>& folders, const std::vector<std::string>& roots);

}  // namespace vexa
