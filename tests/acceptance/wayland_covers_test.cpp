// The built program on a headless Wayland compositor of the test's own, where it stays on Wayland
// (sway, with Xwayland for another application's windows): every output covered, over a window
// opened before the cover and one opened after, and again within a moment after each of the
// compositor's own keys that take a cover away. Judged by the outputs' pixels (grim), keys
// typed through the compositor's virtual keyboard (wtype). sway refuses to run as root: as root
// the test runs it as a system user of its own, which it makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/child_process.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/running_program.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::Program;

constexpr const char* kUser = "quorvel-sway";
constexpr int kWidth = 1280, kHeight = 800;
// What shows where nothing covers an output, and another application's windows.
const QColor kBare(255, 0, 255);
const QColor kOther(0, 255, 255);
// The program puts a cover up again within a second; the test's patience is for a machine
// loaded by a whole parallel suite, where a key and a re-map each wait their turn.
constexpr double kBackWithin = 10.0;

// Runs `argv` to its end; its exit status, or -1 when it could not start or did not exit.
int runToEnd(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A headless sway with two outputs side by side and Xwayland, its bare background magenta.
class Sway {
 public:
  explicit Sway(const std::string& log) : log_(log) {
    const bool root = geteuid() == 0;
    if (root && !getpwnam(kUser) &&
        runToEnd({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser}, log) !=
            0) {
      failure_ = "cannot make the user " + std::string(kUser) + " (useradd) to run sway as";
      return;
    }
    const passwd* user = root ? getpwnam(kUser) : getpwuid(geteuid());
    char pattern[] = "/tmp/quorvel-sway-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!user || !made) {
      failure_ = "no user or folder for sway";
      return;
    }
    runtime_ = made;
    if (root && chown(made, user->pw_uid, user->pw_gid) != 0) {
      failure_ = "cannot hand " + runtime_ + " to " + kUser;
      return;
    }
    std::ofstream(runtime_ + "/config") << "xwayland enable\n"
                                        << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight
                                        << " position 0 0 bg #ff00ff solid_color\n"
                                        << "output HEADLESS-2 resolution " << kWidth << "x" << kHeight
                                        << " position " << kWidth << " 0 bg #ff00ff solid_color\n"
                                        << "bindsym Mod4+3 workspace 3\n"
                                        << "bindsym Mod4+Shift+minus move scratchpad\n"
                                        << "bindsym Mod4+f fullscreen toggle\n";
    std::vector<std::string> argv = {"env",
                                     "XDG_RUNTIME_DIR=" + runtime_,
                                     "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1",
                                     "WLR_HEADLESS_OUTPUTS=2",
                                     "WLR_RENDERER=pixman",
                                     "sway",
                                     "-c",
                                     runtime_ + "/config"};
    if (root) argv.insert(argv.begin(), {"runuser", "-u", kUser, "--"});
    process_ = ChildProcess(argv, log);
    if (!process_.started()) {
      failure_ = "cannot start sway (package sway)";
      return;
    }
    // Its socket, then its Xwayland's (made at the start: "xwayland enable").
    testing::eventually(
        [&] {
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(runtime_, ec))
            if (entry.path().filename().string().rfind("wayland-", 0) == 0 && entry.is_socket(ec))
              socket_ = entry.path().string();
          return !socket_.empty() || !process_.running();
        },
        10);
    if (socket_.empty()) {
      failure_ = "sway made no Wayland socket: " + testing::readFile(log);
      return;
    }
    testing::eventually(
        [&] {
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator("/tmp/.X11-unix", ec)) {
            struct stat info {};
            if (stat(entry.path().c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
                info.st_uid == user->pw_uid && info.st_mtime >= started_)
              display_ = ":" + entry.path().filename().string().substr(1);
          }
          return !display_.empty();
        },
        10);
    if (display_.empty()) {
      failure_ = "sway's Xwayland made no X socket (package xwayland)";
      return;
    }
    // Its Xwayland admits its own user only: the test's user (the program's, the other
    // application's) too, as that user's session would.
    std::vector<std::string> admit = {"env", "DISPLAY=" + display_, "xhost",
                                      "+si:localuser:" + std::string(getpwuid(geteuid())->pw_name)};
    if (root) admit.insert(admit.begin(), {"runuser", "-u", kUser, "--"});
    if (runToEnd(admit, log) != 0)
      failure_ = "cannot open sway's Xwayland to this user (package x11-xserver-utils)";
  }
  ~Sway() {
    process_.stop();
    if (!runtime_.empty()) fs::remove_all(runtime_);
  }

  bool up() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // The absolute path of its socket: a client of another user reaches it too.
  const std::string& socket() const { return socket_; }
  const std::string& display() const { return display_; }

  // One output's pixels, or a null image.
  QImage shot(const std::string& output) {
    const std::string file = runtime_ + "/" + output + ".png";
    fs::remove(file);
    if (runToEnd({"env", "WAYLAND_DISPLAY=" + socket_, "grim", "-o", output, file}, log_) != 0) return {};
    return QImage(QString::fromStdString(file));
  }
  // Keys typed on the compositor's virtual keyboard, as wtype's arguments.
  bool type(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"env", "WAYLAND_DISPLAY=" + socket_, "wtype"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return runToEnd(argv, log_) == 0;
  }

 private:
  std::string log_;
  std::string failure_;
  std::string runtime_;
  std::string socket_;
  std::string display_;
  const time_t started_ = time(nullptr) - 1;
  ChildProcess process_;
};

// Whether `image` shows the program everywhere: not one point of a grid over it is the bare
// background or another application's window.
bool covered(const QImage& image) {
  if (image.isNull() || image.width() < kWidth || image.height() < kHeight) return false;
  for (int y = 5; y < image.height(); y += 40)
    for (int x = 5; x < image.width(); x += 40)
      if (QColor(image.pixel(x, y)) == kBare || QColor(image.pixel(x, y)) == kOther) return false;
  return true;
}

// Whether another application's window shows in `image`.
bool showsAnother(const QImage& image) {
  for (int y = 5; y < image.height(); y += 40)
    for (int x = 5; x < image.width(); x += 40)
      if (QColor(image.pixel(x, y)) == kOther) return true;
  return false;
}

class WaylandCoversTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sway.up()) << sway.failure(); }

  // Both outputs covered within `seconds`; says which is not.
  ::testing::AssertionResult everyOutputCovered(double seconds) {
    std::string bare;
    const bool all = testing::eventually(
        [&] {
          bare.clear();
          for (const char* output : {"HEADLESS-1", "HEADLESS-2"})
            if (!covered(sway.shot(output))) bare += std::string(" ") + output;
          return bare.empty();
        },
        seconds);
    if (all) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "bare:" << bare << "\n" << (program ? program->errors() : "");
  }
  // How often the program said it put its covers up again.
  size_t putUpAgain() const {
    const std::string said = program->errors();
    size_t n = 0;
    for (size_t at = said.find("put up again"); at != std::string::npos;
         at = said.find("put up again", at + 1))
      ++n;
    return n;
  }
  // The number of puttings-up once none has come for two seconds and every output shows a cover.
  size_t settled() {
    size_t seen = putUpAgain();
    QElapsedTimer quiet;
    quiet.start();
    testing::eventually(
        [&] {
          if (putUpAgain() != seen) {
            seen = putUpAgain();
            quiet.restart();
          }
          return quiet.elapsed() >= 2000 && everyOutputCovered(0) && putUpAgain() == seen;
        },
        kBackWithin + 2);
    return seen;
  }
  // Another application's window, through Xwayland.
  ChildProcess anotherWindow(const std::string& name) {
    return ChildProcess(
        {"env", "DISPLAY=" + sway.display(), "xmessage", "-name", name, "-bg", "#00ffff", "-fg", "#00ffff",
         "-geometry", std::to_string(kWidth) + "x" + std::to_string(kHeight), "another application"},
        env.path(name + ".log"));
  }

  testing::TempEnv env;
  Sway sway{env.path("sway.log")};
  std::optional<Program> program;
};

TEST_F(WaylandCoversTest, EveryOutputStaysCoveredOverOtherWindowsAndTheCompositorsKeys) {
  ChildProcess before = anotherWindow("before");
  ASSERT_TRUE(before.started()) << "cannot start xmessage (package x11-utils)";
  ASSERT_TRUE(testing::eventually([&] { return showsAnother(sway.shot("HEADLESS-1")); }))
      << "the other application's window did not show: " << testing::readFile(env.path("before.log"));
  // The first run's welcome covers the screens at the start.
  // As the compositor's session gives it: its Wayland socket and its Xwayland.
  chmod(env.path("run").c_str(), 0700);
  program.emplace(testing::programEnvironment(
                      env, "UTC", {"WAYLAND_DISPLAY=" + sway.socket(), "DISPLAY=" + sway.display()}),
                  env.path("quorvel"));
  ASSERT_TRUE(program->started()) << QUORVEL_BINARY;
  ASSERT_TRUE(everyOutputCovered(20)) << "at the start";
  // It stays on Wayland there, and says what it cannot see.
  EXPECT_EQ(program->errors().find("windows on X11"), std::string::npos) << program->errors();
  EXPECT_NE(program->errors().find("native Wayland applications are never seen"), std::string::npos)
      << program->errors();

  ChildProcess after = anotherWindow("after");
  ASSERT_TRUE(after.started());
  usleep(1000 * 1000);
  ASSERT_TRUE(after.running()) << testing::readFile(env.path("after.log"));
  EXPECT_TRUE(everyOutputCovered(kBackWithin)) << "after another window opened";

  const struct {
    const char* name;
    std::vector<std::string> keys;
  } escapes[] = {
      {"Super+3: an empty workspace", {"-M", "logo", "3", "-m", "logo"}},
      {"Super+Shift+minus: the scratchpad",
       {"-M", "logo", "-M", "shift", "-k", "minus", "-m", "shift", "-m", "logo"}},
      {"Super+F: full screen off", {"-M", "logo", "f", "-m", "logo"}},
  };
  for (const auto& escape : escapes) {
    SCOPED_TRACE(escape.name);
    // A key typed while the covers are still being mapped anew takes nothing away (they land on
    // the workspace it brings): the key waits until the last putting-up is over.
    const size_t putUp = settled();
    ASSERT_TRUE(sway.type(escape.keys))
        << "wtype failed (package wtype): " << testing::readFile(env.path("sway.log"));
    // The key took a cover away, and the program put it up again.
    EXPECT_TRUE(testing::eventually([&] { return putUpAgain() > putUp; }, kBackWithin)) << program->errors();
    EXPECT_TRUE(everyOutputCovered(kBackWithin));
  }
  EXPECT_FALSE(program->wait(0)) << program->errors();
}

}  // namespace
}  // namespace linuxhost
