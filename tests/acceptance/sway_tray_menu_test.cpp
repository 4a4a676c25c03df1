// The status menu on sway, where the program stays on Wayland: sway tiles every window that does
// not float, and lets no client place one. Opened as swaybar opens it (the StatusNotifierItem's
// Activate on a left click, ContextMenu on a right one), the menu floats beside the point the host
// asked at, wholly on that point's output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QRect>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/acceptance/desktop_session.h"
#include "tests/acceptance/status_notifier_host.h"
#include "tests/acceptance/sway_session.h"
#include "tests/linux/private_bus.h"
#include "tests/linux/running_program.h"

namespace acceptance {
namespace {

using linuxhost::kHeight;
using linuxhost::kWidth;

// A window of the program's in sway's tree: whether it floats, and its place in the layout.
struct SwayWindow {
  bool floating = false;
  QRect rect;
};

// The program's windows, from sway's tree (swaymsg).
std::vector<SwayWindow> programWindows(linuxhost::Sway& sway, lt::TempEnv& env, pid_t pid) {
  const std::string file = env.path("tree.json");
  std::ofstream(file, std::ios::trunc).close();
  if (lt::runToEnd({"swaymsg", "-s", sway.ipc(), "-t", "get_tree", "-r"}, file) != 0) return {};
  const nlohmann::json tree = nlohmann::json::parse(lt::readFile(file), nullptr, false);
  std::vector<SwayWindow> found;
  std::function<void(const nlohmann::json&, bool)> visit = [&](const nlohmann::json& node, bool floating) {
    if (node.value("pid", 0) == pid && node.contains("rect")) {
      const nlohmann::json& r = node["rect"];
      found.push_back(
          {floating, QRect(r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0))});
    }
    for (const char* list : {"nodes", "floating_nodes"})
      if (node.contains(list))
        for (const nlohmann::json& child : node[list])
          visit(child, floating || std::string(list) == "floating_nodes");
  };
  if (!tree.is_discarded()) visit(tree, false);
  return found;
}

std::string describe(const std::vector<SwayWindow>& windows) {
  std::string text;
  for (const SwayWindow& w : windows)
    text += std::string(w.floating ? " floating " : " tiled ") + std::to_string(w.rect.x()) + "," +
            std::to_string(w.rect.y()) + " " + std::to_string(w.rect.width()) + "x" +
            std::to_string(w.rect.height()) + ";";
  return text.empty() ? " none" : text;
}

TEST(SwayTrayMenuTest, FloatsBesideWhereTheHostAsked) {
  lt::TempEnv env;
  chmod(env.path("run").c_str(), 0700);
  env.unset("XAUTHORITY");
  linuxhost::Sway sway(env.path("sway.log"));
  ASSERT_TRUE(sway.up()) << sway.failure();
  lt::PrivateBus bus(env, "session");
  ASSERT_TRUE(bus.up()) << bus.failure();
  lt::BusService watcher = lt::notifierWatcher(bus.address());
  ASSERT_TRUE(watcher.up()) << watcher.failure();

  // A day begun an hour ago with its morning routine done: nothing covers the outputs.
  const lt::NoonClock clock;
  storeReturningUser(
      env, daySettings(clock, 3600, 3600, R"([{"name": "Water", "durationSeconds": 60, "videoUrl": []}])"),
      0);
  const std::string frames = env.path("frames.txt");
  lt::Program program(
      lt::programEnvironment(
          env, clock.timeZone(),
          {"WAYLAND_DISPLAY=" + sway.socket(), "DISPLAY=" + sway.display(), "SWAYSOCK=" + sway.ipc(),
           "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "QUORVEL_VIEW_FRAMES=" + frames}),
      env.path("quorvel"));
  ASSERT_TRUE(program.started()) << QUORVEL_BINARY;
  std::string item;
  ASSERT_TRUE(lt::eventually([&] { return !(item = lt::registeredItem(watcher)).empty(); }, kPatience))
      << "the icon never registered with the watcher\n"
      << program.errors();
  auto menuOpen = [&] { return lt::readFile(frames).find("btnFocusRow0") != std::string::npos; };

  // swaybar's clicks where its icon stands, in the layout of both outputs.
  struct Case {
    const char* method;
    QPoint at;
    bool below;  // the menu hangs below the point (a bar at the top), else stands above it
  };
  const Case cases[] = {
      {"Activate", QPoint(900, 12), true},                          // a top bar on the first output
      {"ContextMenu", QPoint(kWidth + 1200, kHeight - 12), false},  // a bottom bar's right, on the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    // The icon does nothing until the program's texts are in: ask again while no menu came.
    bool open = false;
    for (int tries = 0; tries < 4 && !open; ++tries) {
      ASSERT_EQ(lt::callItem(bus.address(), item, c.method, c.at.x(), c.at.y()), "") << program.errors();
      open = lt::eventually(menuOpen, 10);
    }
    ASSERT_TRUE(open) << "no status menu\n" << program.errors();
    const QRect output(c.at.x() / kWidth * kWidth, 0, kWidth, kHeight);
    std::vector<SwayWindow> windows;
    const bool beside = lt::eventually(
        [&] {
          windows = programWindows(sway, env, program.pid());
          if (windows.size() != 1 || !windows[0].floating) return false;
          const QRect& menu = windows[0].rect;
          const int edge = c.below ? menu.top() - c.at.y() : c.at.y() - (menu.bottom() + 1);
          return output.contains(menu) && menu.left() <= c.at.x() && c.at.x() <= menu.right() && edge >= 0 &&
                 edge <= 2;
        },
        10);
    EXPECT_TRUE(beside) << "the program's windows in sway's tree:" << describe(windows);
    // The host's left click on the open menu closes it.
    ASSERT_EQ(lt::callItem(bus.address(), item, "Activate", c.at.x(), c.at.y()), "");
    ASSERT_TRUE(lt::eventually([&] { return !menuOpen(); }, 10)) << program.errors();
  }
}

}  // namespace
}  // namespace acceptance
