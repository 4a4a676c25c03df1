#include "platform/linux/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace linuxhost {

namespace {

// The argument vector as posix_spawn wants it; the strings must outlive the call.
std::vector<char*> argvFor(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Owns posix_spawn's attribute and file-action objects for one spawn.
class SpawnSetup {
 public:
  explicit SpawnSetup(short extraFlags) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    // The child starts with no blocked signals and SIGPIPE at its default, whatever this process
    // has done to its own.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void devNull(int fd, int flags) { posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0); }
  void dup(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  // Descriptors this process opened without close-on-exec (another library's, a lock) stay here.
  void closeTheRest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }

  // 0 or the error number.
  int spawn(pid_t* pid, const std::string& path, const std::vector<std::string>& arguments,
            char* const* envp = environ) {
    auto argv = argvFor(path, arguments);
    return posix_spawn(pid, path.c_str(), &actions_, &attr_, argv.data(), envp);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// The child's status, or -1 when it cannot be had (someone else reaped it).
int reap(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// This process's environment with `changes` ("NAME=value") put in; the strings must outlive the use.
std::vector<char*> environmentWith(const std::vector<std::string>& changes) {
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<char*> out;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& c : changes) replaced = replaced || nameOf(c) == nameOf(*e);
    if (!replaced) out.push_back(*e);
  }
  for (const auto& c : changes) out.push_back(const_cast<char*>(c.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string findInPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    // A relative entry would depend on the working folder.
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = folder + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

os::Processes::Result PosixProcesses::run(const std::string& path,
                                          const std::vector<std::string>& arguments) {
  Result result;
  if (path.empty()) return result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = 0;
  int err;
  {
    SpawnSetup setup(0);
    setup.devNull(STDIN_FILENO, O_RDONLY);
    setup.dup(fds[1], STDOUT_FILENO);
    setup.closeTheRest();
    err = setup.spawn(&pid, path, arguments);
  }
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return result;
  }
  result.launched = true;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  result.exitStatus = reap(pid);
  return result;
}

bool PosixProcesses::isRunning(int pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool PosixProcesses::spawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
  return spawnDetached(path, arguments, {});
}

bool PosixProcesses::spawnDetached(const std::string& path, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, bool keepOutput) {
  if (path.empty()) return false;
  auto envp = environmentWith(environment);
  pid_t pid = 0;
  int err;
  {
    SpawnSetup setup(POSIX_SPAWN_SETSID);
    setup.devNull(STDIN_FILENO, O_RDONLY);
    if (!keepOutput) {
      setup.devNull(STDOUT_FILENO, O_WRONLY);
      setup.devNull(STDERR_FILENO, O_WRONLY);
    }
    setup.closeTheRest();
    err = setup.spawn(&pid, path, arguments, envp.data());
  }
  if (err != 0) return false;
  try {
    std::thread([pid] { reap(pid); }).detach();
  } catch (...) {
    // No thread to spare: the child is left for init to reap once this process ends.
  }
  return true;
}

}  // namespace linuxhost
