#pragma once
// Pages through the real web engine: a loopback page server of the test's own (each one its own
// origin), and the real main loop with a presenter on it, run until what a test waits for holds.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/linux/host_loop.h"
#include "platform/desktop/presenter.h"
#include "platform/ui/web_view.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/page_server.h"
#include "tests/linux/process_tree.h"

namespace desktoptest {

using linuxhost::testing::Descendant;
using linuxhost::testing::descendants;
using linuxhost::testing::mapsWebEngine;

// The engine's first start takes a few seconds; a page a second or two.
inline constexpr double kPatience = 40;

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
