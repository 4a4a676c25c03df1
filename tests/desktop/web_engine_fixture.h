#pragma once
// Pages through the real web engine: a loopback page server of the test's own (each one its own
// origin), and the real main loop with a presenter on it, run until what a test waits for holds.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/linux/host_loop.h"
#include "platform/desktop/presenter.h"
#include "platform/ui/web_view.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {

// The engine's first start takes a few seconds; a page a second or two.
inline constexpr double kPatience = 40;

class PageServer {
 public:
  explicit PageServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // A connection the engine keeps open would hold the stop for the keep-alive's time-out.
    server_.set_keep_alive_max_count(1);
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopped only once it listens, or the stop could come first and the listen never end.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int port = 0;

 private:
  httplib::Server server_;
  std::thread thread_;
};

inline void page(httplib::Server& s, const std::string& path, std::string html) {
  s.Get(path, [html](const httplib::Request&, httplib::Response& r) { r.set_content(html, "text/html"); });
}

// A process below this one: its parent, its name (the kernel's "comm") and its command line.
struct Descendant {
  int pid = 0;
  int parent = 0;
  std::string name;
  std::string command;
};

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every process below `root` (this one by default), read from /proc.
inline std::vector<Descendant> descendants(int root = static_cast<int>(getpid())) {
  std::map<int, Descendant> all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = fileText(entry.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Descendant d;
    d.pid = std::stoi(name);
    d.name = stat.substr(open + 1, close - open - 1);
    d.parent = std::atoi(stat.c_str() + close + 4);  // after ") S "
    d.command = fileText(entry.path() / "cmdline");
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

// The web helpers this process started.
inline std::vector<int> webHelpers() {
  std::vector<int> pids;
  for (const Descendant& d : descendants())
    if (d.parent == static_cast<int>(getpid()) && d.name == "quorvel-web") pids.push_back(d.pid);
  return pids;
}

// The processes of the web pages under this one: the helpers and Chromium's own.
inline int pageProcesses() {
  int n = 0;
  for (const Descendant& d : descendants())
    n += d.name == "quorvel-web" || d.command.find("QtWebEngineProcess") != std::string::npos;
  return n;
}

inline int renderers() {
  int n = 0;
  for (const Descendant& d : descendants()) n += d.command.find("--type=renderer") != std::string::npos;
  return n;
}

// Whether the process has Qt WebEngine's library mapped.
inline bool mapsWebEngine(int pid) {
  return fileText("/proc/" + std::to_string(pid) + "/maps").find("libQt6WebEngineCore") != std::string::npos;
}

// A presenter on the main loop of `threads`, between attach() (Qt and the host up) and detach().
class EngineLoop {
 public:
  explicit EngineLoop(linuxhost::ThreadExecutor& threads) : threads_(threads) {}
  void attach() { link.attach(threads_.mainLoop()); }
  void detach() { link.detach(); }
  EngineLoop(const EngineLoop&) = delete;
  EngineLoop& operator=(const EngineLoop&) = delete;

  // Runs the main loop until `done` holds (checked every tenth of a second); false on time-out.
  bool waitUntil(const std::function<bool()>& done, double seconds = kPatience) {
    if (done()) return true;
    auto poll = os::Timer::make(0.1, true, [&](os::Timer&) {
      if (done()) threads_.stopMain();
    });
    threads_.mainLoop().add(poll, os::RunLoopMode::Common);
    runMainUntilStopped(threads_, seconds);
    poll->invalidate();
    return done();
  }

  // The script's result, once it came.
  std::optional<ui::ScriptResult> evaluate(ui::WebView& web, const std::string& script) {
    std::optional<ui::ScriptResult> result;
    int calls = 0;
    web.evaluateJavaScript(script, [&](ui::ScriptResult r) {
      ++calls;
      result = std::move(r);
    });
    waitUntil([&] { return calls > 0; });
    EXPECT_LE(calls, 1);
    return result;
  }

  // Runs `script` again and again (one at a time) until its value is `expected`.
  bool scriptBecomes(ui::WebView& web, const std::string& script, const os::Value& expected,
                     double seconds = kPatience) {
    bool running = false, matched = false;
    auto ask = [&] {
      if (running || matched) return;
      running = true;
      web.evaluateJavaScript(script, [&](ui::ScriptResult r) {
        running = false;
        matched = r.value == expected;
      });
    };
    auto poll = os::Timer::make(0.2, true, [&](os::Timer&) { ask(); });
    threads_.mainLoop().add(poll, os::RunLoopMode::Common);
    bool ok = waitUntil([&] { return matched; }, seconds);
    poll->invalidate();
    // An answer still on its way has nobody to tell.
    waitUntil([&] { return !running; }, 5);
    return ok;
  }

  desktop::Presenter presenter;
  desktop::HostLoop link{presenter};

 private:
  linuxhost::ThreadExecutor& threads_;
};

}  // namespace desktoptest
