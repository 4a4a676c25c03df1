// The built program itself, run as a child process with its own HOME and XDG folders and no
// display (so without windows) unless a test starts an X server of its own: how it ends on a
// termination signal, and what a second start does (says so, and brings the running one's
// screen to the front).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/linux/linux_host.h"
#include "platform/os/defaults.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

// A signal ends the program within a second; a sanitizer build checks every byte it frees and
// looks for leaks at exit, so it is given longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndsWithin = 10.0;
#else
constexpr double kEndsWithin = 1.0;
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of the program; its standard output and error go to files. Killed if still running at the end.
class Program {
 public:
  Program(const std::vector<std::string>& environment, const std::string& outputs)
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
    char* argv[] = {const_cast<char*>(QUORVEL_BINARY), nullptr};
    started_ = Clock::now();
    if (posix_spawn(&pid_, QUORVEL_BINARY, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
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
  void signal(int number) { kill(pid_, number); }
  // Whether its handler for `number` is installed (the caught-signal mask the kernel reports).
  bool catches(int number) const {
    std::istringstream status(testing::readFile("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (number - 1)) & 1u;
    }
    return false;
  }
  // The wait status once it has ended within `seconds`; nullopt while it runs.
  std::optional<int> wait(double seconds) {
    testing::eventually(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
          return status_.has_value();
        },
        seconds);
    return status_;
  }
  double secondsRunning() const { return secondsSince(started_); }
  std::string output() const { return testing::readFile(out_); }
  std::string errors() const { return testing::readFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::optional<int> status_;
};

std::string describe(std::optional<int> status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return std::string("killed by ") + strsignal(WTERMSIG(*status));
  return "wait status " + std::to_string(*status);
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // The runtime folder is the user's own, as the session manager makes it.
    chmod(env.path("run").c_str(), 0700);
  }

  // No display, no session bus: the program runs without windows.
  std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
    std::vector<std::string> out{"HOME=" + env.path("home"),
                                 "XDG_CONFIG_HOME=" + env.path("config"),
                                 "XDG_DATA_HOME=" + env.path("data"),
                                 "XDG_RUNTIME_DIR=" + env.path("run"),
                                 "PATH=/usr/local/bin:/usr/bin:/bin",
                                 "TZ=UTC",
                                 "LANG=C.UTF-8"};
    // A sanitizer build's settings reach the program too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) out.push_back(std::string(name) + "=" + value);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }
  std::string defaultsFile() const { return env.path("config/quorvel/app.quorvel.Quorvel.plist"); }

  // The stored defaults, once the file has stood unchanged for a moment: start-up is over.
  std::map<std::string, os::Value> settledDefaults() {
    std::string last;
    auto since = Clock::now();
    bool settled = testing::eventually(
        [&] {
          std::string now = testing::readFile(defaultsFile());
          if (now.empty() || now != last) {
            last = now;
            since = Clock::now();
            return false;
          }
          return secondsSince(since) > 0.3;
        },
        20);
    EXPECT_TRUE(settled) << "the program wrote no settled defaults file";
    return os::PlistFileDefaultsStore(defaultsFile()).load();
  }

  testing::TempEnv env;
};

TEST_F(ProgramTest, ATerminationSignalEndsItAtOnceWithItsDefaultsWhole) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Program program(environment(), env.path(std::string("run-") + sigabbrev_np(signal)));
    ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
    // The defaults file of the run before may already stand settled: wait for this run's handler.
    ASSERT_TRUE(testing::eventually([&] { return program.catches(signal); })) << program.errors();
    const std::map<std::string, os::Value> before = settledDefaults();
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(program.wait(0)) << program.errors();

    const auto sent = Clock::now();
    program.signal(signal);
    std::optional<int> status = program.wait(kEndsWithin);
    EXPECT_LT(secondsSince(sent), kEndsWithin);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status) << "\n"
                                                                           << program.errors();
    // It ended through the application's termination, not the refusable request.
    EXPECT_NE(program.output().find("applicationWillTerminate"), std::string::npos);
    EXPECT_EQ(program.output().find("applicationShouldTerminate"), std::string::npos);

    // Whole: it still reads as a dictionary (nothing was moved aside) with the same entries.
    const std::map<std::string, os::Value> after = os::PlistFileDefaultsStore(defaultsFile()).load();
    EXPECT_FALSE(fs::exists(defaultsFile() + ".corrupt"));
    EXPECT_EQ(after, before);
  }
}

TEST_F(ProgramTest, ASecondStartSaysSoAtOnce) {
  Program first(environment(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  settledDefaults();

  Program second(environment(), env.path("second"));
  std::optional<int> status = second.wait(10);
  EXPECT_LT(second.secondsRunning(), 2.0);  // it used to wait 30 s for the lock
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_EQ(second.errors(), "Quorvel is already running.\n");
  EXPECT_FALSE(first.wait(0));
}

// An X server of the test's own (Xvfb on a display it picks), and a connection to it.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      connection_ = nullptr;
    }
  }
  ~XServer() {
    if (connection_) xcb_disconnect(connection_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool up() const { return connection_ != nullptr; }
  const std::string& display() const { return display_; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

  // A mapped window over the whole screen, raised above the others: another application in front.
  xcb_window_t coverScreen() {
    xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 1280, 800, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(connection_, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
    return window;
  }
  // The top mapped window on the root, none when nothing is mapped.
  xcb_window_t topWindow() {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t top = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && top == XCB_WINDOW_NONE; --i) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) top = children[i];
      free(a);
    }
    free(tree);
    return top;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

// On a display, the first run's welcome covers the screen; another application's window comes
// over it; a second start brings the welcome back in front, through the running one's socket.
TEST_F(ProgramTest, ASecondStartBringsTheRunningOnesScreenToTheFront) {
  XServer x;
  ASSERT_TRUE(x.up()) << "cannot start Xvfb (package xvfb) or connect to it";
  Program first(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() != XCB_WINDOW_NONE; }, 20))
      << "no window of the program came up: " << first.errors();
  // The running one's socket: the user's alone.
  const std::string inRun = env.path("run") + "/" + LinuxHost::kBundleIdentifier + ".sock";
  struct stat info {};
  ASSERT_EQ(stat(inRun.c_str(), &info), 0) << inRun;
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  settledDefaults();
  const xcb_window_t other = x.coverScreen();
  ASSERT_TRUE(testing::eventually([&] { return x.topWindow() == other; }));
  // It stays in front while nothing asks the program.
  usleep(500 * 1000);
  ASSERT_EQ(x.topWindow(), other);

  Program second(environment({"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"}), env.path("second"));
  std::optional<int> status = second.wait(10);
  ASSERT_TRUE(status && WIFEXITED(*status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  EXPECT_EQ(second.errors(), "Quorvel is already running.\n");
  EXPECT_TRUE(testing::eventually([&] { return x.topWindow() != other && x.topWindow() != XCB_WINDOW_NONE; }))
      << first.errors();
  EXPECT_FALSE(first.wait(0));
}

TEST_F(ProgramTest, ARelaunchedInstanceWaitsForTheOneItReplaces) {
  Program first(environment(), env.path("first"));
  ASSERT_TRUE(first.started()) << QUORVEL_BINARY;
  settledDefaults();

  Program relaunched(environment({"QUORVEL_RELAUNCHED=1"}), env.path("relaunched"));
  EXPECT_FALSE(relaunched.wait(1.0)) << relaunched.errors();
  first.signal(SIGTERM);
  ASSERT_TRUE(first.wait(kEndsWithin));
  // It takes over the lock and runs on.
  EXPECT_TRUE(testing::eventually([] { return !InstanceLock().acquire(instanceLockPath(), 0); }));
  EXPECT_FALSE(relaunched.wait(0)) << relaunched.errors();
  // Its handlers come just after the lock; a signal before them would end it the default way.
  ASSERT_TRUE(testing::eventually([&] { return relaunched.catches(SIGTERM); }));
  relaunched.signal(SIGTERM);
  std::optional<int> status = relaunched.wait(kEndsWithin);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status);
}

}  // namespace
}  // namespace linuxhost
