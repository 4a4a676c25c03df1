#pragma once
// A child process of a test, started from an argument vector with its standard output and error
// into a file, and ended (SIGTERM, then waited for) with the object; or run to its end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace linuxhost::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  // `openForReading`, when given, is opened as the child's descriptor 3 and held for its life.
  ChildProcess(const std::vector<std::string>& argv, const std::string& output,
               const std::string& openForReading = "") {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!openForReading.empty())
      posix_spawn_file_actions_addopen(&actions, 3, openForReading.c_str(), O_RDONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() { stop(); }
  ChildProcess(ChildProcess&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
      stop();
      pid_ = std::exchange(o.pid_, -1);
    }
    return *this;
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Still running (not exited, not reaped).
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Its exit status once it exits within `seconds`; -1 when it did not start, did not exit in
  // time (it is then stopped) or was killed.
  int exitStatus(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (pid_ > 0) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop();
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Runs `argv` to its end (at most `seconds`), its output into `output`; its exit status, or -1.
inline int runToEnd(const std::vector<std::string>& argv, const std::string& output, double seconds = 60) {
  return ChildProcess(argv, output).exitStatus(seconds);
}

}  // namespace linuxhost::testing
