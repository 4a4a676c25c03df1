#pragma once
// The built program run as a child process, as a test starts it: its environment given whole,
// its standard output and error in files, killed at the end if it still runs. QUORVEL_BINARY
// names the program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/linux/linux_test_env.h"

namespace linuxhost::testing {

using Clock = std::chrono::steady_clock;

// The program's clock reads about noon whatever the hour in UTC, so that a day a test stores
// (begun an hour ago, shutting off within the hour) lies inside one calendar day. A whole-hour
// zone of the database: "Etc/GMT-5" is five hours ahead of UTC.
struct NoonClock {
  const int hoursAhead = 12 - static_cast<int>(time(nullptr) % 86400 / 3600);
  std::string timeZone() const {
    if (hoursAhead == 0) return "UTC";
    return "Etc/GMT" + std::string(hoursAhead > 0 ? "-" : "+") + std::to_string(std::abs(hoursAhead));
  }
  // The program's time of day "HH:MM:SS", `seconds` from now.
  std::string clockIn(time_t seconds) const {
    const time_t at = time(nullptr) + seconds + hoursAhead * 3600;
    char text[16];
    struct tm parts {};
    gmtime_r(&at, &parts);
    strftime(text, sizeof text, "%H:%M:%S", &parts);
    return text;
  }
};

// The program's environment in `env`'s folders, in `timeZone`, with `extra` beside: no display
// and no session bus unless `extra` names them.
inline std::vector<std::string> programEnvironment(const TempEnv& env, const std::string& timeZone,
                                                   std::vector<std::string> extra = {}) {
  std::vector<std::string> out{"HOME=" + env.path("home"),
                               "XDG_CONFIG_HOME=" + env.path("config"),
                               "XDG_DATA_HOME=" + env.path("data"),
                               "XDG_RUNTIME_DIR=" + env.path("run"),
                               "PATH=/usr/local/bin:/usr/bin:/bin",
                               "TZ=" + timeZone,
                               "LANG=C.UTF-8"};
  // A sanitizer build's settings reach the program too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) out.push_back(std::string(name) + "=" + value);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of the program; its standard output and error go to files. Killed if still running at the end.
// A `launcher` (a command and its arguments) runs the program in its place; `arguments` are the
// program's own.
class Program {
 public:
  Program(const std::vector<std::string>& environment, const std::string& outputs,
          std::vector<std::string> launcher = {}, const std::vector<std::string>& arguments = {})
      : out_(outputs + ".out"), err_(outputs + ".err") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    launcher.push_back(QUORVEL_BINARY);
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : launcher) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = Clock::now();
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int number) { kill(pid_, number); }
  // Whether its handler for `number` is installed (the caught-signal mask the kernel reports).
  bool catches(int number) const {
    std::istringstream status(readFile("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (number - 1)) & 1u;
    }
    return false;
  }
  // The wait status once it has ended within `seconds`; nullopt while it runs.
  std::optional<int> wait(double seconds) {
    eventually(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        seconds);
    return status_;
  }
  double secondsRunning() const { return secondsSince(started_); }
  std::string output() const { return readFile(out_); }
  std::string errors() const { return readFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::optional<int> status_;
};

inline std::string describe(std::optional<int> status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return std::string("killed by ") + strsignal(WTERMSIG(*status));
  return "wait status " + std::to_string(*status);
}

}  // namespace linuxhost::testing
