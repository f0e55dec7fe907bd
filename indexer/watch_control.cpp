#include "indexer/watch_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "indexer/index_lock.h"

namespace vexa {

namespace {

// What the start-up writes into the report pipe: the watch's process (from its parent)
// or why it could not be executed (from the watch), in records small enough to be
// written whole.
struct Report {
  int kind;  // kPid or kExecError
  int value;
};
constexpr int kPid = 0;
constexpr int kExecError = 1;

// A pipe whose ends are closed with the object.
class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("The watch could not be started: ") +
                               std::strerror(errno));
  }
  ~Pipe() {
    CloseWrite();
    close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

pid_t StartWatch(const std::string& program, const std::string& profile, const std::string& ifile,
                 std::chrono::milliseconds patience) {
  std::string watch = "-watch";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), watch.data(),
                             const_cast<char*>(profile.c_str()), nullptr};
  Pipe report;  // closed by the exec
  Pipe errors;  // the watch's stderr
  // Twice forked: the watch is nobody's child, so it is reaped by the system and never
  // waited for by the window; between fork and exec only async-signal-safe calls.
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(errors.Write(), 2);
      execv(program.c_str(), argv.data());
      const Report failed{kExecError, errno};
      (void)!write(report.Write(), &failed, sizeof failed);
      _exit(127);
    }
    const Report started{kPid, grandchild};
    (void)!write(report.Write(), &started, sizeof started);
    _exit(0);
  }
  report.CloseWrite();
  errors.CloseWrite();
  if (child < 0) {
    throw std::runtime_error(std::string("The watch could not be started: ") +
                             std::strerror(errno));
  }
  waitpid(child, nullptr, 0);
  // Ends when the watch has been executed (or could not be).
  pid_t pid = -1;
  for (Report got; read(report.Read(), &got, sizeof got) == static_cast<ssize_t>(sizeof got);) {
    if (got.kind == kExecError) {
      throw std::runtime_error("The watch could not be started (" + program +
                               "): " + std::strerror(got.value));
    }
    pid = got.value;
  }
  if (pid < 0) throw std::runtime_error("The watch could not be started (" + program + ")");

  // Started once it holds the lock; ended (its stderr closed) with its reason written.
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto holder = IndexLock::HeldBy(ifile); holder && holder->pid == pid) break;
    pollfd waiting{errors.Read(), POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t length = read(errors.Read(), buffer, sizeof buffer);
    if (length > 0) {
      said.append(buffer, static_cast<std::size_t>(length));
      continue;
    }
    while (!said.empty() && said.back() == '\n') said.pop_back();
    throw std::runtime_error("The watch of \"" + profile + "\" ended at once" +
                             (said.empty() ? "." : ":\n" + said));
  }
  return pid;
}

bool StopWatch(pid_t pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

}  // namespace vexa
