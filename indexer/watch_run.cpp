#include "indexer/watch_run.h"

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "config/profiles.h"
#include "indexer/change_gatherer.h"
#include "indexer/console_run.h"
#include "indexer/index_lock.h"
#include "indexer/indexing_run.h"
#include "indexer/inotify_watcher.h"

namespace vexa {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFallbackInterval = std::chrono::minutes(15);

struct WatchedProfile {
  std::string path;                // the profile file
  std::vector<std::string> roots;  // its enabled folders
  std::unique_ptr<IndexLock> lock;
};

}  // namespace

int RunWatch(CommandLineOptions& options) {
  ConsoleView view(stdout, stderr, false);
  IndexingRun run(view, options);
  view.SetRun(&run);
  InstallStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
  options.optFull = false;  // a watch keeps its index; a rebuild is a run of its own

  std::vector<WatchedProfile> profiles;
  try {
    for (const std::string& path : options.profiles) {
      TIndp profile;
      profile.LoadProfile(path, "Index");
      WatchedProfile watched{path, {}, nullptr};
      for (const TIndpItem& item : profile.items) {
        if (item.en) watched.roots.push_back(item.path);
      }
      if (!profile.ifile.empty())
        watched.lock = std::make_unique<IndexLock>(profile.ifile, "watch");
      profiles.push_back(std::move(watched));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xvexai: %s\n", e.what());
    return 1;
  }
  run.SetLocksHeldByCaller(true);

  std::unique_ptr<InotifyWatcher> watcher;
  try {
    watcher = std::make_unique<InotifyWatcher>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xvexai: %s\n", e.what());
    return 1;
  }
  // Watch first, then run: a change made while the first runs read the folders is
  // noticed and taken up by the next pass.
  for (const WatchedProfile& profile : profiles) {
    for (const std::string& root : profile.roots) watcher->AddTree(root);
  }
  if (watcher->Unwatched() > 0) {
    const std::string note =
        std::to_string(watcher->Unwatched()) +
        " folders could not be watched: the system's limit of inotify watches is reached. "
        "Raise it with \"sysctl fs.inotify.max_user_watches=524288\"; until then these "
        "profiles are brought up to date every 15 minutes.";
    std::printf("%s\n", note.c_str());
    run.AddNoteToNextRun(note);  // said once, in the log of the first profile
  }
  for (const WatchedProfile& profile : profiles) {
    if (StopSignalled()) return 0;
    run.RunProfile(profile.path);
  }
  malloc_trim(0);

  ChangeGatherer gatherer;
  Clock::time_point next_fallback = Clock::now() + kFallbackInterval;
  while (!StopSignalled()) {
    int timeout = gatherer.MillisecondsUntilDue(Clock::now());
    if (watcher->Unwatched() > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_fallback - Clock::now());
      const int fallback = static_cast<int>(std::max<long long>(left.count(), 0));
      timeout = timeout < 0 ? fallback : std::min(timeout, fallback);
    }
    pollfd waiting{watcher->Fd(), POLLIN, 0};
    if (poll(&waiting, 1, timeout) > 0) {
      watcher->ReadEvents([&](const std::string& folder) { gatherer.Add(folder, Clock::now()); });
    }
    const bool fallback_due = watcher->Unwatched() > 0 && Clock::now() >= next_fallback;
    if (!gatherer.Due(Clock::now()) && !fallback_due) continue;
    const std::set<std::string> changed = gatherer.Take();
    if (fallback_due) next_fallback = Clock::now() + kFallbackInterval;
    for (const WatchedProfile& profile : profiles) {
      if (StopSignalled()) break;
      if (fallback_due || ConcernsAny(changed, profile.roots)) run.RunProfile(profile.path);
    }
    // The pass's caches and texts are freed; hand their pages back while the watch rests.
    malloc_trim(0);
  }
  return 0;
}

}  // namespace vexa
