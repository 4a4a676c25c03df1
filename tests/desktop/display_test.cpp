/*
 * Tests the decisions the program makes about its display: whether there is a usable one, whether
 * a Wayland session should run on X11 instead, how long to wait for a server, and what to warn
 * about. Rules that depend on the environment and on sockets are tested as tables, with lambdas
 * standing in for both, so those cases touch nothing of the real machine. The other tests open
 * real Unix sockets and change the process's own environment. Those put a SavedEnvironment in
 * place before the first change, since later tests in the same process read the same variables.
 */
#include "platform/desktop/display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/linux/x_server.h"

namespace {

// One row of the table: `env` is the whole environment the check sees, and `files` are the socket
// paths its probe reports as present. A variable missing from `env` counts as unset, which is
// different from one set to an empty string.
struct DisplayCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  bool available;
};

class DisplayCheckTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheckTest, FindsAUsableDisplay) {
  const DisplayCase& c = GetParam();
  // The two lambdas replace getenv and the socket probe. The first returns a null pointer for an
  // unset variable, as getenv does, and otherwise a pointer into the row's own string, which
  // outlives the call.
  auto check = desktop::checkDisplay(
      [&](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
      },
      [&](const std::string& path) { return c.files.count(path) > 0; });
  EXPECT_EQ(check.available, c.available) << c.name;
  // The reason has to be empty exactly when a display is available, so a refusal without an
  // explanation fails here too.
  EXPECT_EQ(check.reason.empty(), c.available) << c.name;
}

// The rows show how names become paths. ":1.0" loses its screen number and leads to
// /tmp/.X11-unix/X1. "wayland-0" is looked up under XDG_RUNTIME_DIR, while "/run/w" is already a
// full path. "host:0" names another machine, so no local socket is needed. A forced "offscreen" is
// no usable display even with a good X11 socket, and a forced "xcb" does not accept a Wayland
// socket in place of X11.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCheckTest,
    ::testing::Values(DisplayCase{"nothing set", {}, {}, false},
                      DisplayCase{"local X11", {{"DISPLAY", ":1.0"}}, {"/tmp/.X11-unix/X1"}, true},
                      DisplayCase{"X11 socket missing", {{"DISPLAY", ":1"}}, {}, false},
                      DisplayCase{"remote X11 on trust", {{"DISPLAY", "host:0"}}, {}, true},
                      DisplayCase{"Wayland",
                                  {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}},
                                  {"/run/u/wayland-0"},
                                  true},
                      DisplayCase{"stale Wayland, good X11",
                                  {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
                                  {"/tmp/.X11-unix/X0"},
                                  true},
                      DisplayCase{"offscreen forced",
                                  {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}},
                                  {"/tmp/.X11-unix/X0"},
                                  false},
                      DisplayCase{"xcb forced without X11",
                                  {{"WAYLAND_DISPLAY", "/run/w"}, {"QT_QPA_PLATFORM", "xcb"}},
                                  {"/run/w"},
                                  false},
                      DisplayCase{"empty variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, false}),
    [](const ::testing::TestParamInfo<DisplayCase>& param) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "local
      // X11" becomes "local_X11". Two rows whose names differ only in other characters would
      // collide.
      std::string n = param.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Keeps the process's `names` as they are now and puts them back when it goes.
// A socket taking connections on X display `display`'s abstract name alone and answering none;
// -1 where it cannot.
int listenOnTheAbstractNameOf(const std::string& display) {
  // Drops the leading colon: ":512" gives /tmp/.X11-unix/X512.
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte, which the zeroed struct already holds at
  // sun_path[0], so the text goes in from index 1 and no file appears on disk.
  std::memcpy(address.sun_path + 1, path.c_str(), path.size());
  // The length has to end with the name's last byte, because in an abstract address trailing zeros
  // count as part of the name. With sizeof(address) the socket would get a different name and
  // clients of this display would not find it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor. Closing it also frees the abstract name, so there is no file
  // to remove.
  return fd;
}

// Restores the variables on scope exit, also when a failed ASSERT returns early from the test.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* v = std::getenv(name);
      // nullopt records that the variable was unset, so the destructor removes it again instead of
      // leaving it set to an empty string.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A Unix socket bound at `path`, listening or not.
int boundSocket(const std::string& path, bool listening) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zeroed struct keeps its terminator.
  // A longer path would be cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  // Without listen the file exists but a connection is refused, as with a server that has gone.
  if (listening) {
    EXPECT_EQ(::listen(fd, 1), 0);
  }
  return fd;
}

// The process's own check connects: a socket file whose server is gone is no display.
TEST(DisplayCheck, ASocketCountsOnlyWhileItsServerTakesConnections) {
  std::string dir = std::filesystem::temp_directory_path() / ("qv-display-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // XDG_RUNTIME_DIR will point at the test's directory, and DISPLAY is cleared so that a real X
  // server cannot make the stale and missing sockets look available.
  const SavedEnvironment saved{"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"};
  ::unsetenv("DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

  int live = boundSocket(dir + "/live", true);
  int stale = boundSocket(dir + "/stale", false);
  ::close(stale);  // the file stays, nothing answers
  // "stale" has a file that refuses connections and "none" has no file at all; both have to fail,
  // which a mere test for existence would get wrong for "stale".
  for (auto [name, available] :
       {std::pair{"live", true}, std::pair{"stale", false}, std::pair{"none", false}}) {
    ::setenv("WAYLAND_DISPLAY", name, 1);
    EXPECT_EQ(desktop::checkDisplay().available, available) << name;
  }
  ::close(live);

  std::filesystem::remove_all(dir);
}

// An X server that listens only on its socket's abstract name (its file removed, as a cleaned
// /tmp leaves it) is there: its clients reach it. The display number is one no server here uses.
TEST(DisplayCheck, AnXServerListeningOnlyOnTheAbstractNameIsThere) {
  // Gives a number from 500 to 899: process 12345 gets 12345 % 400 = 345, so ":845".
  const std::string display = ":" + std::to_string(500 + ::getpid() % 400);
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  // With a socket file there, a positive answer would no longer prove that the abstract name was
  // tried.
  ASSERT_FALSE(std::filesystem::exists(path)) << path;
  const SavedEnvironment saved{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("DISPLAY", display.c_str(), 1);

  EXPECT_FALSE(desktop::checkDisplay().available) << "nothing listens yet";
  const int fd = listenOnTheAbstractNameOf(display);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_TRUE(desktop::checkDisplay().available) << desktop::checkDisplay().reason;
  ::close(fd);
  EXPECT_FALSE(desktop::checkDisplay().available) << "its server is gone";
}

// One row for the platform choice. An empty `platform` means that the choice overrides nothing,
// and `compositor` is both handed in and expected back unchanged.
struct PlatformCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> answering;  // sockets that take a connection
  std::string compositor;
  std::string platform;
};

// A Wayland session whose Xwayland answers runs on X11 where the compositor keeps X11 covers above.
TEST(PlatformChoice, X11OnlyWhereXwaylandAnswersAndTheCompositorKeepsX11CoversAbove) {
  const std::map<std::string, std::string> session = {
      {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}, {"DISPLAY", ":1"}};
  // insert leaves existing keys alone, so an entry given in `more` wins over the session's own.
  auto with = [&](std::map<std::string, std::string> more) {
    for (const auto& entry : session) more.insert(entry);
    return more;
  };
  const std::set<std::string> both = {"/run/u/wayland-0", "/tmp/.X11-unix/X1"};
  // The desktop's name counts only when the compositor is unknown. It is matched entry by entry
  // and without regard to case: "ubuntu:GNOME" and "kde" lead to xcb, while "GNOMEish:sway" does
  // not.
  const PlatformCase cases[] = {
      {"mutter", session, both, "mutter", "xcb"},
      {"GNOME Shell", session, both, "gnome-shell", "xcb"},
      {"KWin", session, both, "kwin_wayland", "xcb"},
      {"KWin behind its wrapper", session, both, "kwin_wayland_wrapper", "xcb"},
      {"sway keeps Wayland", session, both, "sway", ""},
      {"weston keeps Wayland", session, both, "weston", ""},
      {"a known compositor outweighs the desktop's name", with({{"XDG_CURRENT_DESKTOP", "GNOME"}}), both,
       "sway", ""},
      {"unknown compositor on GNOME", with({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), both, "", "xcb"},
      {"unknown compositor on KDE", with({{"XDG_CURRENT_DESKTOP", "kde"}}), both, "", "xcb"},
      {"unknown compositor elsewhere", with({{"XDG_CURRENT_DESKTOP", "GNOMEish:sway"}}), both, "", ""},
      {"no Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/u"}}, both, "mutter", ""},
      {"Xwayland does not answer", session, {"/run/u/wayland-0"}, "mutter", ""},
      {"the compositor does not answer", session, {"/tmp/.X11-unix/X1"}, "mutter", ""},
      {"the user's platform stands", with({{"QT_QPA_PLATFORM", "wayland"}}), both, "mutter", ""},
      {"an X11 session", {{"DISPLAY", ":1"}}, both, "", ""},
  };
  for (const PlatformCase& c : cases) {
    SCOPED_TRACE(c.name);
    desktop::PlatformChoice choice = desktop::choosePlatform(
        [&](const char* name) -> const char* {
          auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        [&](const std::string& path) { return c.answering.count(path) > 0; }, c.compositor);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.compositor, c.compositor);
  }
}

// The compositor is the process that serves its socket: here this test's own.
TEST(PlatformChoice, TheCompositorIsTheProgramThatServesItsSocket) {
  std::string dir = std::filesystem::temp_directory_path() / ("qv-server-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int live = boundSocket(dir + "/live", true);
  int stale = boundSocket(dir + "/stale", false);
  ::close(stale);
  // The expected name is read from /proc, so the test holds whatever its executable is called.
  EXPECT_EQ(desktop::socketServer(dir + "/live"),
            std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(desktop::socketServer(dir + "/stale"), "");
  EXPECT_EQ(desktop::socketServer(dir + "/none"), "");
  ::close(live);
  std::filesystem::remove_all(dir);
}

// Xwayland ends under a compositor that hangs: its socket takes the connection and never answers.
// The program's end asks it once, and only so long.
TEST(DisplayReturn, ACompositorThatNeverAnswersIsNoSessionThatGoesOn) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("qv-session-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const SavedEnvironment saved{"WAYLAND_DISPLAY"};
  // A full path, so XDG_RUNTIME_DIR plays no part and need not be saved.
  const std::string path = dir + "/wayland-hung";
  // Nobody calls accept, but the kernel completes the connection from the listen queue. The client
  // connects and then waits for a reply, so only the time limit ends the call.
  const int hung = boundSocket(path, true);
  ::setenv("WAYLAND_DISPLAY", path.c_str(), 1);
  EXPECT_FALSE(desktop::waylandSessionAnswers(0.5)) << "it never answered";
  ::close(hung);
  EXPECT_FALSE(desktop::waylandSessionAnswers(0.5)) << "nothing listens";
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(desktop::waylandSessionAnswers(0.5)) << "no Wayland session";
  std::filesystem::remove_all(dir);
}

// A relaunch waits for its X display: one whose socket takes the connection and never answers (a
// hung compositor holds Xwayland's sockets) only so long, one that answers not at all.
TEST(DisplayReturn, ARelaunchWaitsForItsXDisplayOnlySoLong) {
  const SavedEnvironment saved{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"};
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const std::string display = ":" + std::to_string(500 + ::getpid() % 400);
  const int fd = listenOnTheAbstractNameOf(display);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_FALSE(desktop::awaitXDisplay(1)) << "a server that never answers";
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  // DISPLAY still names the silent server, yet the answer is yes even with a limit of 0, because
  // with the platform set to wayland there is no X display to wait for.
  EXPECT_TRUE(desktop::awaitXDisplay(0)) << "the windows go on Wayland";
  ::close(fd);

  // A real server shows that the wait can also succeed; the 30 is an upper limit.
  linuxhost::testing::XServer x;
  ASSERT_TRUE(x.connected()) << "cannot start Xvfb";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("DISPLAY", x.display().c_str(), 1);
  EXPECT_TRUE(desktop::awaitXDisplay(30)) << x.display();
}

// Where the covers may not hold, that is said once at the start.
TEST(PlatformChoice, WhereTheCoversMayNotHoldItIsSaid) {
  // The arguments are whether the session is Wayland, the chosen platform and the compositor; an
  // empty result means there is nothing to warn about.
  EXPECT_EQ(desktop::coverHoldWarning(false, "", ""), "") << "an X11 session";
  EXPECT_EQ(desktop::coverHoldWarning(true, "xcb", "mutter"), "") << "on Xwayland";
  EXPECT_EQ(desktop::coverHoldWarning(true, "offscreen", "mutter"), "") << "no windows shown";
  EXPECT_EQ(desktop::coverHoldWarning(true, "", "sway"), "") << "sway: put up again";
  EXPECT_EQ(
      desktop::coverHoldWarning(true, "wayland", "mutter"),
      "on mutter the covering screens hold on X11 (Xwayland) only: on Wayland a window opened after them may "
      "come above them");
  // An empty platform leaves the program on Wayland, so it warns just as "wayland" does.
  EXPECT_NE(desktop::coverHoldWarning(true, "", "kwin_wayland").find("on X11 (Xwayland) only"),
            std::string::npos);
  EXPECT_EQ(
      desktop::coverHoldWarning(true, "", "weston"),
      "on weston the covering screens are put up again when they lose their output, but a window it puts "
      "above them may leave a screen usable");
  // With no compositor name to insert, the sentence speaks of "this compositor".
  EXPECT_NE(desktop::coverHoldWarning(true, "", "").find("on this compositor"), std::string::npos);
}

}  // namespace
