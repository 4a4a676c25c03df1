#pragma once
// A scratch environment for the Linux host tests: HOME and the XDG folders point into a fresh
// temporary folder, and every variable a test changes is put back afterwards. And helpers the tests
// share.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace linuxhost::testing {

class TempEnv {
 public:
  TempEnv() {
    char pattern[] = "/tmp/quorvel-linux-XXXXXX";
    const char* made = mkdtemp(pattern);
    root_ = made ? made : "/tmp/quorvel-linux-fallback";
    for (const char* sub : {"home", "config", "data", "run", "resources"})
      std::filesystem::create_directories(root_ + "/" + sub);
    set("HOME", root_ + "/home");
    set("XDG_CONFIG_HOME", root_ + "/config");
    set("XDG_DATA_HOME", root_ + "/data");
    set("XDG_RUNTIME_DIR", root_ + "/run");
    unset("QUORVEL_RESOURCES");
    // Loopback never through a proxy that a CI machine may have configured.
    set("no_proxy", "127.0.0.1");
    set("NO_PROXY", "127.0.0.1");
  }
  ~TempEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// The whole file; "" when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls `done` until it holds (true) or `seconds` have passed (false).
template <typename Predicate>
bool eventually(Predicate done, double seconds = 10) {
  const auto until =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How many threads of this process are named `name` (the kernel's "comm") now.
inline int threadsNamed(const std::string& name) {
  int count = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ++count;
  }
  return count;
}

// A socket that takes connections at `path` (the kernel's backlog answers connect() unaccepted).
class ListeningSocket {
 public:
  explicit ListeningSocket(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, SOMAXCONN) != 0)
      ADD_FAILURE() << "cannot listen on " << path;
  }
  ~ListeningSocket() { close(); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  // The socket file stays behind, as when a server dies.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace linuxhost::testing
