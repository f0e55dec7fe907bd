#include "indexer/watch_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vexa {

void StartWatch(const std::string& program, const std::string& profile) {
  std::string watch = "-watch";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), watch.data(),
                             const_cast<char*>(profile.c_str()), nullptr};
  int report[2];  // the grandchild's exec error, if any
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  // Twice forked: the watch is nobody's child, so it is reaped by the system and never
  // waited for by the window; between fork and exec only async-signal-safe calls.
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      const int null = open("/dev/null", O_RDWR);
      for (const int fd : {0, 1, 2}) dup2(null, fd);
      execv(program.c_str(), argv.data());
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    _exit(0);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    throw std::runtime_error(std::string("The watch could not be started: ") +
                             std::strerror(errno));
  }
  waitpid(child, nullptr, 0);
  int error = 0;
  const bool failed = read(report[0], &error, sizeof error) == sizeof error;
  close(report[0]);
  if (failed) {
    throw std::runtime_error("The watch could not be started (" + program +
                             "): " + std::strerror(error));
  }
}

bool StopWatch(pid_t pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

}  // namespace vexa
