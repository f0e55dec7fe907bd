#include "indexer/watch_run.h"

#include <malloc.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/folders.h"
#include "config/paths.h"
#include "config/profiles.h"
#include "config/text.h"
#include "indexer/change_gatherer.h"
#include "indexer/console_run.h"
#include "indexer/index_lock.h"
#include "indexer/indexing_run.h"
#include "indexer/inotify_watcher.h"

namespace vexa {

namespace {

using Clock = std::chrono::steady_clock;
// A missing root is looked for again this often: a stat-like call per root, no more.
constexpr auto kRootRetryInterval = std::chrono::seconds(30);
// During a pass, the notices waiting and the stop signals are read this often.
constexpr auto kDuringPassInterval = std::chrono::milliseconds(200);

// ---- Stop signals ---------------------------------------------------------------------

// TERM, INT and HUP (unless ignored, as under nohup) are blocked and read from a
// descriptor, so the wait for changes sees them however late they come, and none of
// them ends the process halfway: the watch stops at its next safe point, every time.
// Blocked before the passes start their threads, so no thread takes them either.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&blocked_);
    sigaddset(&blocked_, SIGTERM);
    sigaddset(&blocked_, SIGINT);
    struct sigaction hup {};
    sigaction(SIGHUP, nullptr, &hup);
    if (hup.sa_handler != SIG_IGN) sigaddset(&blocked_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked_, &previous_);
    fd_ = signalfd(-1, &blocked_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
      throw std::runtime_error(std::string("signalfd: ") + std::strerror(error));
    }
  }
  ~StopSignals() {
    close(fd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int Fd() const { return fd_; }
  // Whether a stop signal has come (stays true). Never blocks.
  bool Requested() {
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) requested_ = true;
    return requested_;
  }

 private:
  sigset_t blocked_, previous_;
  int fd_ = -1;
  bool requested_ = false;
};

// ---- Profiles -------------------------------------------------------------------------

struct LoadedProfile {
  std::string path;  // the profile file
  std::vector<WatchedItem> items;
  std::string ifile;
  std::unique_ptr<IndexLock> lock;
};

// Loads and locks each profile; one that cannot be is named on stderr and left out.
std::vector<LoadedProfile> LoadProfiles(const std::vector<std::string>& paths) {
  std::vector<LoadedProfile> loaded;
  for (const std::string& path : paths) {
    try {
      struct stat st {};
      if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("the profile \"" + path + "\" is not found");
      TIndp profile;
      profile.LoadProfile(path, "Index");
      LoadedProfile watched{path, WatchedItems(profile.items.All()), profile.ifile, nullptr};
      if (!profile.ifile.empty())
        watched.lock = std::make_unique<IndexLock>(profile.ifile, "watch");
      loaded.push_back(std::move(watched));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "xvexai: %s\n", e.what());
    }
  }
  return loaded;
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  return error ? path : WithoutTrailingSlash(real.string());
}

// The watch's own files and folders, which a pass writes: the index files, the program's
// data, logs and profiles folders and its configuration file. Each is spelled as given,
// as it really is, and as a root reaches it when the root is a link or lies below one.
std::vector<std::string> OwnPaths(const std::vector<LoadedProfile>& profiles) {
  std::vector<std::string> own = {LogsFolder(), ProfilesFolder(), Config().FileName()};
  // The data folder is the program's own folder in a portable setup; its other files are
  // no business of the watch.
  if (DataFolder() != ProgramFolder()) own.push_back(DataFolder());
  std::vector<std::string> roots;
  for (const LoadedProfile& profile : profiles) {
    if (!profile.ifile.empty()) own.push_back(profile.ifile);
    for (const WatchedItem& item : profile.items) roots.push_back(item.folder);
  }
  std::vector<std::string> spellings;
  for (const std::string& path : own) {
    if (path.empty()) continue;
    spellings.push_back(WithoutTrailingSlash(path));
    const std::string real = Canonical(path);
    spellings.push_back(real);
    for (const std::string& root : roots) {
      const std::string real_root = Canonical(root);
      if (real_root != root && real_root != "/" && Within(real, real_root))
        spellings.push_back(root + real.substr(real_root.size()));
    }
  }
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  return spellings;
}

int FallbackMinutes() {
  const int minutes = Config().ReadInteger("Watch_fallback_minutes", kWatchFallbackMinutes);
  return minutes >= 1 ? minutes : kWatchFallbackMinutes;
}

// ---- The watch ------------------------------------------------------------------------

class Watch;

// The console view of the passes, which keeps the notices flowing meanwhile (so a long
// pass does not overflow the kernel's queue with its own writes) and cancels the pass on
// a stop signal.
class WatchView : public ConsoleView {
 public:
  explicit WatchView(Watch& watch) : ConsoleView(stdout, stderr, false), watch_(watch) {}
  void ProcessPendingInput() override;

 private:
  Watch& watch_;
};

class Watch {
 public:
  Watch(CommandLineOptions& options, std::vector<LoadedProfile> profiles)
      : profiles_(std::move(profiles)),
        view_(*this),
        run_(view_, options),
        gatherer_(WatchRules(ItemsOf(profiles_), OwnPaths(profiles_))),
        folders_(inotify_,
                 [this](const std::string& folder) { return gatherer_.Rules().Ignored(folder); }),
        fallback_interval_(std::chrono::minutes(FallbackMinutes())) {
    view_.SetRun(&run_);
    run_.SetLocksHeldByCaller(true);
  }

  int Run();
  // Called through the view while a pass runs.
  void DuringPass();

 private:
  static std::vector<std::vector<WatchedItem>> ItemsOf(const std::vector<LoadedProfile>& all) {
    std::vector<std::vector<WatchedItem>> items;
    for (const LoadedProfile& profile : all) items.push_back(profile.items);
    return items;
  }

  // Reads the notices waiting into the gatherer.
  void ReadNotices();
  void Gather(const WatchEvent& event) { gatherer_.Add(event, Clock::now()); }
  // Says once, when folders first go unwatched, how many and how to raise the limit.
  void CheckUnwatched();
  // Whether profile `p` owns a folder left unwatched.
  bool OwnsUnwatched(std::size_t p) const;
  // Runs profile `p`: a run like "-run" without a scope, else a pass over what the scope
  // names. REQUIRES the scope not to be empty.
  void Pass(std::size_t p, const PassScope* scope);
  // Milliseconds until the next thing to do, -1 for none: a timeout for poll.
  int Timeout(Clock::time_point now) const;

  std::vector<LoadedProfile> profiles_;
  StopSignals stop_;
  WatchView view_;
  IndexingRun run_;
  InotifyWatcher inotify_;
  ChangeGatherer gatherer_;
  FolderWatcher folders_;
  const FolderWatcher::Sink sink_ = [this](const WatchEvent& event) { Gather(event); };
  Clock::duration fallback_interval_;
  Clock::time_point next_fallback_;
  Clock::time_point next_root_retry_ = Clock::now() + kRootRetryInterval;
  Clock::time_point next_during_pass_;
  bool unwatched_told_ = false;
  std::string unwatched_note_;  // for the log of the next profile owning such a folder
};

void WatchView::ProcessPendingInput() { watch_.DuringPass(); }

void Watch::ReadNotices() {
  inotify_.ReadEvents([this](const KernelEvent& event) { folders_.Handle(event, sink_); });
  CheckUnwatched();
}

void Watch::DuringPass() {
  const Clock::time_point now = Clock::now();
  if (now < next_during_pass_) return;
  next_during_pass_ = now + kDuringPassInterval;
  if (stop_.Requested()) run_.Cancel();
  ReadNotices();
}

void Watch::CheckUnwatched() {
  const int count = folders_.UnwatchedCount();
  if (count == 0) {
    unwatched_told_ = false;
    unwatched_note_.clear();
    return;
  }
  if (unwatched_told_) return;
  unwatched_told_ = true;
  next_fallback_ = Clock::now() + fallback_interval_;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(fallback_interval_);
  unwatched_note_ =
      std::to_string(count) +
      " folders could not be watched: the system's limit of inotify watches is reached. "
      "Raise it with \"sysctl fs.inotify.max_user_watches=524288\"; until then these "
      "folders are brought up to date every " +
      std::to_string(minutes.count()) + " minutes.";
  std::printf("%s\n", unwatched_note_.c_str());
  std::fflush(stdout);
}

bool Watch::OwnsUnwatched(std::size_t p) const {
  for (const auto& [top, count] : folders_.Unwatched()) {
    for (const WatchedItem& item : profiles_[p].items) {
      if (Within(top, item.folder) || Within(item.folder, top)) return true;
    }
  }
  return false;
}

void Watch::Pass(std::size_t p, const PassScope* scope) {
  if (!unwatched_note_.empty() && OwnsUnwatched(p)) {
    run_.AddNoteToNextRun(unwatched_note_);  // said once, in the log of that profile
    unwatched_note_.clear();
  }
  if (scope) {
    run_.RunPass(profiles_[p].path, *scope);
  } else {
    run_.RunProfile(profiles_[p].path);
  }
}

int Watch::Timeout(Clock::time_point now) const {
  int timeout = gatherer_.MillisecondsUntilDue(now);
  const auto sooner = [&](Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    const int ms = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  if (folders_.UnwatchedCount() > 0) sooner(next_fallback_);
  if (folders_.RootsMissing()) sooner(next_root_retry_);
  return timeout;
}

int Watch::Run() {
  // Watch first, then run: a change made while the first runs read the folders is
  // noticed and taken up by the next pass.
  for (const LoadedProfile& profile : profiles_) {
    for (const WatchedItem& item : profile.items) folders_.AddRoot(item.folder, item.only.empty());
  }
  CheckUnwatched();
  for (std::size_t p = 0; p < profiles_.size() && !stop_.Requested(); ++p) Pass(p, nullptr);
  malloc_trim(0);

  while (!stop_.Requested()) {
    pollfd waiting[] = {{inotify_.Fd(), POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
    poll(waiting, 2, Timeout(Clock::now()));
    if (stop_.Requested()) break;
    ReadNotices();
    const Clock::time_point now = Clock::now();
    if (folders_.RootsMissing() && now >= next_root_retry_) {
      folders_.RetryRoots(sink_);
      next_root_retry_ = now + kRootRetryInterval;
    }
    const bool fallback_due = folders_.UnwatchedCount() > 0 && now >= next_fallback_;
    if (fallback_due) {
      for (const auto& [top, count] : folders_.Unwatched()) Gather({WatchEvent::Kind::kTree, top});
      folders_.RetryUnwatched();  // the limit may have been raised
      CheckUnwatched();
      next_fallback_ = now + fallback_interval_;
    }
    if (!fallback_due && !gatherer_.Due(now)) continue;
    const std::vector<PassScope> scopes = gatherer_.Take();
    for (std::size_t p = 0; p < scopes.size() && !stop_.Requested(); ++p) {
      if (!scopes[p].Empty()) Pass(p, &scopes[p]);
    }
    // The pass's caches and texts are freed; hand their pages back while the watch rests.
    malloc_trim(0);
  }
  return 0;
}

}  // namespace

int RunWatch(CommandLineOptions& options) {
  if (options.profiles.empty()) {
    std::fprintf(stderr, "xvexai: -watch needs the name of a profile to watch\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  options.optFull = false;  // a watch keeps its index; a rebuild is a run of its own
  std::vector<LoadedProfile> profiles = LoadProfiles(options.profiles);
  if (profiles.empty()) {
    std::fprintf(stderr, "xvexai: no profile to watch\n");
    return 1;
  }
  try {
    Watch watch(options, std::move(profiles));
    return watch.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xvexai: %s\n", e.what());
    return 1;
  }
}

}  // namespace vexa
