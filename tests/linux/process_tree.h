#pragma once
// The processes below one, read from /proc: what a program started and left running.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace linuxhost::testing {

// A process below another: its parent, its name (the kernel's "comm") and its command line.
struct Descendant {
  int pid = 0;
  int parent = 0;
  std::string name;
  std::string command;
};

// Empty, or what was read, when the process ends meanwhile: its files then fail to read (ESRCH),
// which a stream's buffer would throw.
inline std::string procText(const std::filesystem::path& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// This process's resident memory in bytes, or -1 when /proc does not say.
inline long residentBytes() {
  const std::string status = procText("/proc/self/status");
  const size_t at = status.find("\nVmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 7) * 1024;
}

// Every process below `root` (this one by default), read from /proc.
inline std::vector<Descendant> descendants(int root = static_cast<int>(getpid())) {
  std::map<int, Descendant> all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = procText(entry.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Descendant d;
    d.pid = std::stoi(name);
    d.name = stat.substr(open + 1, close - open - 1);
    d.parent = std::atoi(stat.c_str() + close + 4);  // after ") S "
    d.command = procText(entry.path() / "cmdline");
    all[d.pid] = d;
  }
  std::vector<Descendant> below;
  for (const auto& [pid, d] : all) {
    int up = d.parent;
    while (up > 1 && up != root) up = all.count(up) ? all[up].parent : 0;
    if (up == root) below.push_back(d);
  }
  return below;
}

// Whether the process has Qt WebEngine's library mapped.
inline bool mapsWebEngine(int pid) {
  return procText("/proc/" + std::to_string(pid) + "/maps").find("libQt6WebEngineCore") != std::string::npos;
}

}  // namespace linuxhost::testing
