// The tray icon of the real program, read off the tray host's window on the screen: the plain
// clock, the red frame while the program is off, the tile of the running focus type's colour, and
// the call's ring round a microphone while another program records from the microphone; and the
// status menu opened where a StatusNotifierItem host asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/focus/focus_types.h"
#include "app/preferences/focus_type_rules.h"
#include "app/shared/state.h"
#include "tests/acceptance/desktop_session.h"
#include "tests/acceptance/status_notifier_host.h"
#include "tests/linux/private_bus.h"
#include "tests/linux/pulse_server.h"

namespace acceptance {
namespace {

// A day begun an hour ago with its morning routine done: nothing covers the screen.
std::string quietDay(DesktopSession& s) {
  return s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60, "videoUrl": []}])");
}

// Counts of the icon's pixels by what they show.
struct IconPixels {
  int red = 0;              // the off frame's red
  int focus = 0;            // the focus type's colour (3C96D0)
  int callBlue = 0;         // the system blue of a call
  int white = 0;            // the clock's face, or the panel between a call's ring and microphone
  int blueCorners = 0;      // the system blue in the icon's corners: a tile's, not a ring's
  bool blueMiddle = false;  // the system blue where a call's microphone stands
};

IconPixels countPixels(const QImage& icon) {
  IconPixels n;
  auto near = [](QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) <= 60;
  };
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb c = icon.pixel(x, y);
      n.red += qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
      n.focus += near(c, 0x3C, 0x96, 0xD0);
      n.callBlue += near(c, 0x00, 0x7A, 0xFF);
      n.white += near(c, 0xFF, 0xFF, 0xFF);
      const bool corner = (x < 3 || x >= icon.width() - 3) && (y < 3 || y >= icon.height() - 3);
      n.blueCorners += corner && near(c, 0x00, 0x7A, 0xFF);
    }
  n.blueMiddle =
      !icon.isNull() && near(icon.pixel(icon.width() / 2, icon.height() * 9 / 22), 0x00, 0x7A, 0xFF);
  return n;
}

struct TrayState {
  std::string name;
  // Brings the program to the state as a person does; a failure's text, empty when it got there.
  std::function<std::string(DesktopSession&)> reach;
  // Whether the icon's pixels show the state.
  std::function<bool(const IconPixels&)> shows;
};

void PrintTo(const TrayState& state, std::ostream* out) { *out << state.name; }

const std::vector<TrayState>& trayStates() {
  static const std::vector<TrayState> states = {
      {"Normal",
       [](DesktopSession& s) {
         s.storeReturningUser(quietDay(s), 0);
         s.launch();
         return std::string();
       },
       [](const IconPixels& n) { return n.white >= 60 && n.red < 10 && n.callBlue < 20 && n.focus < 40; }},
      {"Off",
       [](DesktopSession& s) {
         // Deactivated the day before (the emergency's or another reason's road ends there).
         s.storeReturningUser(quietDay(s), 0, {{app::kUserdefaultsIsAppEnabled, os::Value::boolean(false)}});
         s.launch();
         return std::string();
       },
       [](const IconPixels& n) { return n.red >= 40; }},
      {"FocusColour",
       [](DesktopSession& s) {
         os::Value::Array types{
             os::Value::dict(app::storedFocusType(app::newFocusType("Deep work", "3C96D0")))};
         s.storeReturningUser(quietDay(s), 0, {{app::kUserdefaultsArrFocusTypes, os::Value::array(types)}});
         s.launch();
         // The status menu from the icon, the type's row, then the start window's button.
         if (std::string problem = s.clickMenuRow("btnFocusRow0"); !problem.empty()) return problem;
         if (!s.clickView("startingFocusModeVc/btnStartFocus")) return std::string("no focus start window");
         return std::string();
       },
       [](const IconPixels& n) { return n.focus >= 150; }},
      {"Call",
       [](DesktopSession& s) {
         static std::unique_ptr<linuxhost::testing::PulseServer> server;
         static linuxhost::testing::ChildProcess recorder;
         server = std::make_unique<linuxhost::testing::PulseServer>(s.env());
         if (!server->up()) return server->failure();
         s.storeReturningUser(quietDay(s), 0);
         s.launch({std::string("PULSE_SERVER=") + std::getenv("PULSE_SERVER"),
                   std::string("PULSE_RUNTIME_PATH=") + std::getenv("PULSE_RUNTIME_PATH")});
         if (!s.waitForView("(tray)")) return std::string("no tray icon");
         // Another program records from the microphone: a call.
         recorder = server->record("mic");
         if (!recorder.started()) return std::string("cannot start parecord (package pulseaudio-utils)");
         return std::string();
       },
       // A ring round a microphone: blue in the middle, none in the corners.
       [](const IconPixels& n) { return n.callBlue >= 60 && n.blueMiddle && n.blueCorners == 0; }},
  };
  return states;
}

class TrayIconTest : public testing::TestWithParam<TrayState> {};

TEST_P(TrayIconTest, TheTrayHostShowsTheState) {
  const TrayState& state = GetParam();
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  const std::string problem = state.reach(s);
  ASSERT_EQ(problem, "") << s.keepScreen("Tray" + state.name) << "\n" << s.said();
  IconPixels seen;
  const bool shown = linuxhost::testing::eventually(
      [&] {
        std::optional<QRect> icon = s.trayIcon();
        if (!icon) return false;
        seen = countPixels(s.grab(*icon));
        return state.shows(seen);
      },
      kPatience);
  EXPECT_TRUE(shown) << "red " << seen.red << ", focus colour " << seen.focus << ", call blue "
                     << seen.callBlue << ", white " << seen.white << ": "
                     << s.keepScreen("Tray" + state.name);
}

INSTANTIATE_TEST_SUITE_P(States, TrayIconTest, testing::ValuesIn(trayStates()),
                         [](const auto& p) { return p.param.name; });

// The program's top-level window at `at` in root coordinates, as the X server has it.
std::optional<QRect> programWindowFrame(DesktopSession& s, QPoint at) {
  const xcb_window_t w = s.programClientAt(at);
  if (w == XCB_WINDOW_NONE) return std::nullopt;
  xcb_connection_t* c = s.x().connection();
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, s.x().root(), 0, 0), nullptr);
  std::optional<QRect> frame;
  if (g && t) frame = QRect(t->dst_x, t->dst_y, g->width, g->height);
  free(g);
  free(t);
  return frame;
}

TEST(TrayMenuTest, OpensWhereTheStatusNotifierHostAsks) {
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  lt::BusService watcher = lt::notifierWatcher(s.bus().address());
  ASSERT_TRUE(watcher.up()) << watcher.failure();
  s.storeReturningUser(quietDay(s), 0);
  s.launch();
  std::string item;
  ASSERT_TRUE(lt::eventually([&] { return !(item = lt::registeredItem(watcher)).empty(); }, kPatience))
      << "the icon never registered with the watcher\n"
      << s.said();

  // The host's click where its icon stands: a left one (Activate), a right one (ContextMenu, the
  // item publishing no menu of its own for the host to show).
  struct Case {
    const char* method;
    QPoint at;
    bool below;  // the menu hangs below the point (a panel in the upper half), else stands above it
  };
  const Case cases[] = {
      {"Activate", QPoint(900, 30), true},        // a top bar's middle
      {"Activate", QPoint(300, 1050), false},     // a bottom panel's left
      {"ContextMenu", QPoint(1000, 700), false},  // a dock on the lower half
      {"ContextMenu", QPoint(60, 400), true},     // a side panel's upper half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    // The icon does nothing until the program's texts are in: ask again while no menu came.
    std::optional<QRect> row;
    for (int tries = 0; tries < 4 && !row; ++tries) {
      ASSERT_EQ(lt::callItem(s.bus().address(), item, c.method, c.at.x(), c.at.y()), "") << s.said();
      row = s.waitForView("btnFocusRow0", 10);
    }
    ASSERT_TRUE(row) << "no status menu: " << s.keepScreen("TrayMenuNoMenu") << "\n" << s.said();
    std::optional<QRect> menu;
    const bool beside = lt::eventually(
        [&] {
          row = s.frameOf("btnFocusRow0");
          menu = row ? programWindowFrame(s, row->center()) : std::nullopt;
          if (!menu) return false;
          const int edge = c.below ? menu->top() - c.at.y() : c.at.y() - (menu->bottom() + 1);
          return std::abs(menu->left() - c.at.x()) <= 2 && edge >= 0 && edge <= 2;
        },
        10);
    EXPECT_TRUE(beside) << "the menu's window "
                        << (menu ? std::to_string(menu->x()) + "," + std::to_string(menu->y()) + " " +
                                       std::to_string(menu->width()) + "x" + std::to_string(menu->height())
                                 : std::string("is not on the screen"))
                        << ": " << s.keepScreen("TrayMenuPlace");
    // Escape closes it, as a person ends a menu.
    s.type(XK_Escape);
    ASSERT_TRUE(lt::eventually([&] { return !s.frameOf("btnFocusRow0"); }, 10))
        << s.keepScreen("TrayMenuOpen");
  }
}

}  // namespace
}  // namespace acceptance
