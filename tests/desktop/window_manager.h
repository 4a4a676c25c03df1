#pragma once
// Checks under a real window manager: an X server and openbox of the test's own, and a child
// process of this test program that runs the checks there (Qt's X11 platform exists only when Qt
// starts with it). What the X server says of its windows is read on a connection of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/x_server.h"

namespace desktoptest {

// Set in the child: the display it runs on, and the file it writes once its checks passed.
inline constexpr const char* kWindowManagerDisplay = "QUORVEL_TEST_WM_DISPLAY";
inline constexpr const char* kWindowManagerDone = "QUORVEL_TEST_WM_DONE";

// What the X server says of its windows, on a connection of its own.
class XLook {
 public:
  explicit XLook(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
  ~XLook() { xcb_disconnect(c_); }
  XLook(const XLook&) = delete;
  XLook& operator=(const XLook&) = delete;

  bool connected() const { return !xcb_connection_has_error(c_); }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
  }
  std::vector<uint32_t> windows(xcb_window_t w, xcb_atom_t property) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::vector<uint32_t> out;
    if (r && r->format == 32) {
      auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
  }
  // The managed windows bottom to top, as the window manager stacks them.
  std::vector<uint32_t> stacking() { return windows(root(), atom("_NET_CLIENT_LIST_STACKING")); }
  std::optional<uint32_t> transientFor(xcb_window_t w) {
    std::vector<uint32_t> v = windows(w, XCB_ATOM_WM_TRANSIENT_FOR);
    return v.empty() ? std::nullopt : std::optional<uint32_t>(v.front());
  }
  bool windowManagerUp() { return !windows(root(), atom("_NET_SUPPORTING_WM_CHECK")).empty(); }

 private:
  xcb_connection_t* c_;
};

// This process's environment with `given` ("NAME=value") in it: a variable `given` names takes
// its value from there alone, as getenv reads only a name's first entry.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& given) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& g : given) replaced = replaced || nameOf(g) == nameOf(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), given.begin(), given.end());
  return env;
}

// Starts `argv` (looked up on PATH) with `given` in its environment, its standard output and
// error into `log`; the child's pid, or -1.
inline pid_t spawnLogged(std::vector<std::string> argv, const std::vector<std::string>& given,
                         const std::string& log) {
  std::vector<std::string> env = environmentWith(given);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &files, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs this program's tests that `childFilter` names on a fresh X server (a screen of `width` by
// `height`) under openbox, with QT_QPA_PLATFORM=xcb and `given` ("NAME=value") in their
// environment; fails when they fail, or when none passed to the end.
inline void runUnderWindowManager(const std::string& childFilter, const std::vector<std::string>& given = {},
                                  int width = 1280, int height = 800) {
  linuxhost::testing::XServer x(width, height);
  ASSERT_TRUE(x.up()) << x.failure();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string wmLog = dir.filePath("openbox.log").toStdString();
  // Its own home: no configuration of the machine's user reaches it.
  const pid_t wm = spawnLogged({"openbox", "--sm-disable"},
                               {"DISPLAY=" + x.display(), "HOME=" + dir.path().toStdString(),
                                "XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()},
                               wmLog);
  ASSERT_GT(wm, 0) << "cannot start openbox (package openbox)";
  XLook look(x.display());
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = look.windowManagerUp();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (up) {
    const std::string done = dir.filePath("done").toStdString();
    const std::string log = dir.filePath("child.log").toStdString();
    std::vector<std::string> environment = {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                            std::string(kWindowManagerDisplay) + "=" + x.display(),
                                            std::string(kWindowManagerDone) + "=" + done};
    environment.insert(environment.end(), given.begin(), given.end());
    pid_t child = spawnLogged({"/proc/self/exe", "--gtest_filter=" + childFilter}, environment, log);
    EXPECT_GT(child, 0);
    int status = 0;
    if (child > 0) {
      EXPECT_EQ(waitpid(child, &status, 0), child);
      bool passed =
          WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFile::exists(QString::fromStdString(done));
      EXPECT_TRUE(passed) << "the child failed, or ran no test:\n" << fileText(log);
    }
  }
  kill(wm, SIGTERM);
  waitpid(wm, nullptr, 0);
  ASSERT_TRUE(up) << "openbox did not come up on " << x.display() << ":\n" << fileText(wmLog);
}

// In the child, once its checks passed.
inline void reportPassedUnderWindowManager() {
  if (!::testing::Test::HasFailure()) std::ofstream(std::getenv(kWindowManagerDone)) << "ok\n";
}

}  // namespace desktoptest
