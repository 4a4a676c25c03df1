// The covers of the real program under openbox, as the window manager is asked to take them
// away (another workspace, a minimize, a move to the other monitor, the monitors changing) and on
// a second X screen: every monitor and screen shows a cover again within a few seconds and goes
// on so, the blocking window on its monitor above every cover. The bare root is magenta: a
// monitor is covered when no point of a grid over it is. And a window that keeps taking the
// activation back is given it back at a bounded pace.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/acceptance/desktop_session.h"

namespace acceptance {
namespace {

namespace lt = linuxhost::testing;

constexpr uint32_t kBare = 0xff00ff;
// The program puts a cover up again within a second; the patience is for a loaded machine.
constexpr double kBackWithin = 10;
constexpr double kStaysFor = 2;

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

std::vector<xcb_screen_t> screens(xcb_connection_t* c) {
  std::vector<xcb_screen_t> out;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
    out.push_back(*it.data);
  return out;
}

// A desktop of the case's monitors and screens, their roots bare, the morning routine's list
// covering them.
class Covered {
 public:
  explicit Covered(Display display) : s(display), look(s.x().display()) {
    if (!s.failure().empty()) return;
    xcb_connection_t* c = s.x().connection();
    for (const xcb_screen_t& screen : screens(c)) {
      xcb_change_window_attributes(c, screen.root, XCB_CW_BACK_PIXEL, &kBare);
      xcb_clear_area(c, 0, screen.root, 0, 0, 0, 0);
    }
    s.x().sync();
    s.storeReturningUser(
        s.daySettings(60, 3600, R"([{"name": "Stretch", "durationSeconds": 120, "videoUrl": []}])"), 86400);
    s.launch();
  }

  // The first monitor, where the blocking window lies.
  QRect firstMonitor() const {
    return QRect(0, 0, s.display().width / s.display().monitors, s.display().height);
  }
  // Where a grid over every screen shows the bare root; empty when nowhere.
  std::string bare() {
    xcb_connection_t* c = s.x().connection();
    std::string where;
    const std::vector<xcb_screen_t> all = screens(c);
    for (size_t i = 0; i < all.size(); ++i) {
      const xcb_screen_t& screen = all[i];
      xcb_get_image_reply_t* image =
          xcb_get_image_reply(c,
                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0,
                                            screen.width_in_pixels, screen.height_in_pixels, ~0u),
                              nullptr);
      if (!image) return "screen " + std::to_string(i) + " cannot be read";
      const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
      int bareOnes = 0;
      for (int y = 5; y < screen.height_in_pixels; y += 40)
        for (int x = 5; x < screen.width_in_pixels; x += 40)
          if ((pixels[size_t(y) * screen.width_in_pixels + x] & 0xffffff) == kBare && bareOnes++ == 0)
            where +=
                " screen " + std::to_string(i) + " bare at " + std::to_string(x) + "," + std::to_string(y);
      free(image);
    }
    return where;
  }
  // Where a window is on its root.
  QRect placeOf(xcb_window_t window) {
    xcb_connection_t* c = s.x().connection();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, s.x().root(), 0, 0), nullptr);
    const QRect place = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    free(g);
    free(t);
    return place;
  }
  // The blocking window, as the X server shows it at the middle of the first monitor.
  xcb_window_t blockingWindow() { return s.programClientAt(firstMonitor().center()); }
  // Empty when the blocking window lies on a monitor and its title above every cover;
  // else what is wrong.
  std::string blockingOnTop() {
    const std::optional<QRect> frame = s.frameOf("ViewController");
    const std::optional<QRect> title = s.frameOf("firstViewController/lblTitle");
    if (!frame || !title) return " the blocking window's list is not shown";
    if (std::find(monitors_.begin(), monitors_.end(), *frame) == monitors_.end())
      return " the blocking window is off its monitor";
    const xcb_window_t top = s.programClientAt(title->center());
    if (top == XCB_WINDOW_NONE) return " the blocking window's title is not the program's";
    if (placeOf(top) != *frame) return " a cover lies over the blocking window's title";
    return "";
  }
  std::string wrong() { return bare() + blockingOnTop(); }
  // Within `within` seconds, every screen covered and the blocking window on top, and so
  // without a break for `stays` seconds.
  ::testing::AssertionResult settlesCovered(double within, double stays) {
    readMonitors();
    QElapsedTimer since, good;
    since.start();
    bool holding = false;
    std::string what;
    while (since.elapsed() < (within + stays) * 1000) {
      what = wrong();
      if (!what.empty()) {
        holding = false;
        continue;
      }
      if (!holding) good.start();
      holding = true;
      if (good.elapsed() >= stays * 1000) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << "\n" << s.said();
  }
  // Runs `ask` and waits until an event of `type` comes for `window`, selected with `mask` on a
  // connection of the test's own: the window manager has done what it was asked. False when
  // none came.
  bool acted(xcb_window_t window, uint32_t mask, uint8_t type, const std::function<void()>& ask) {
    lt::XConnection watch(s.x().display());
    if (!watch.connected()) return false;
    xcb_change_window_attributes(watch.connection(), window, XCB_CW_EVENT_MASK, &mask);
    watch.sync();
    ask();
    return lt::eventually(
        [&] {
          bool came = false;
          while (xcb_generic_event_t* event = xcb_poll_for_event(watch.connection())) {
            came = came || (event->response_type & 0x7f) == type;
            free(event);
          }
          return came;
        },
        kBackWithin);
  }

  // The monitors as the X server has them now (xrandr), those of the first screen; the whole
  // screen where it has none.
  void readMonitors() {
    monitors_.clear();
    const std::string list = s.env().path("monitors.txt");
    lt::runToEnd({"env", "DISPLAY=" + s.x().display(), "xrandr", "--listmonitors"}, list);
    std::istringstream in(lt::readFile(list));
    for (std::string word; in >> word;) {
      int w, h, x, y;
      if (std::sscanf(word.c_str(), "%d/%*dx%d/%*d+%d+%d", &w, &h, &x, &y) == 4)
        monitors_.emplace_back(x, y, w, h);
    }
    if (monitors_.empty()) monitors_.emplace_back(0, 0, s.display().width, s.display().height);
  }

  DesktopSession s;
  // Atoms by name.
  desktoptest::XLook look;

 private:
  std::vector<QRect> monitors_;
};

struct Request {
  std::string name;
  Display display;
  // What the person's desktop asks of the window manager (or the X server); a failure's text.
  std::function<std::string(Covered&)> ask;
  // How often it is asked, each time judged: a race shows only now and then.
  int times = 1;
};

void PrintTo(const Request& r, std::ostream* out) { *out << r.name; }

const Display kTwoMonitors{2560, 800, 1, 1, 2};

const std::vector<Request>& requests() {
  static const std::vector<Request> all = {
      {"WorkspaceSwitch", kTwoMonitors,
       [](Covered& c) {
         // As a pager or `wmctrl -s 1` asks.
         xcb_connection_t* x = c.s.x().connection();
         const xcb_window_t root = c.s.x().root();
         const bool switched = c.acted(root, XCB_EVENT_MASK_PROPERTY_CHANGE, XCB_PROPERTY_NOTIFY, [&] {
           sendToRoot(x, root, root, c.look.atom("_NET_CURRENT_DESKTOP"), {1, XCB_CURRENT_TIME});
         });
         return switched ? std::string() : std::string("openbox did not switch");
       }},
      {"MinimizeTheBlockingWindow", kTwoMonitors,
       [](Covered& c) {
         // ICCCM's iconify, as a task bar or `xdotool windowminimize` asks.
         const xcb_window_t blocking = c.blockingWindow();
         if (blocking == XCB_WINDOW_NONE) return std::string("no blocking window");
         xcb_connection_t* x = c.s.x().connection();
         const bool gone = c.acted(blocking, XCB_EVENT_MASK_STRUCTURE_NOTIFY, XCB_UNMAP_NOTIFY, [&] {
           sendToRoot(x, c.s.x().root(), blocking, c.look.atom("WM_CHANGE_STATE"), {3});
         });
         return gone ? std::string() : std::string("openbox did not minimize it");
       }},
      {"MinimizeTheCover", kTwoMonitors,
       [](Covered& c) {
         // The other monitor's cover: the blocking window keeps the activation meanwhile.
         const xcb_window_t cover =
             c.s.programClientAt(QPoint(c.firstMonitor().width() + c.firstMonitor().width() / 2, 400));
         if (cover == XCB_WINDOW_NONE) return std::string("no cover");
         xcb_connection_t* x = c.s.x().connection();
         const bool gone = c.acted(cover, XCB_EVENT_MASK_STRUCTURE_NOTIFY, XCB_UNMAP_NOTIFY, [&] {
           sendToRoot(x, c.s.x().root(), cover, c.look.atom("WM_CHANGE_STATE"), {3});
         });
         return gone ? std::string() : std::string("openbox did not minimize it");
       }},
      {"MoveToTheOtherMonitor", kTwoMonitors,
       [](Covered& c) {
         // As `xdotool windowmove` asks.
         const xcb_window_t blocking = c.blockingWindow();
         if (blocking == XCB_WINDOW_NONE) return std::string("no blocking window");
         const uint32_t to[] = {uint32_t(c.firstMonitor().width()), 0};
         const bool moved = c.acted(blocking, XCB_EVENT_MASK_STRUCTURE_NOTIFY, XCB_CONFIGURE_NOTIFY, [&] {
           xcb_configure_window(c.s.x().connection(), blocking, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                                to);
           c.s.x().sync();
         });
         return moved ? std::string() : std::string("openbox did not move it");
       }},
      {"SecondXScreen", Display{1280, 800, 1, 2, 1}, [](Covered&) { return std::string(); }},
      {"MonitorBurst", kTwoMonitors,
       [](Covered& c) {
         // A display panel's Apply: a monitor comes over the two, goes, the second goes and comes.
         const bool done = c.s.xrandr({"--setmonitor", "M3", "1280/338x800/212+640+0", "none"}) &&
                           c.s.xrandr({"--delmonitor", "M3"}) && c.s.xrandr({"--delmonitor", "M2"}) &&
                           c.s.xrandr({"--setmonitor", "M2", "1280/338x800/212+1280+0", "none"});
         return done ? std::string() : "xrandr failed: " + lt::readFile(c.s.env().path("xrandr.log"));
       },
       4},
      {"MonitorBurstThroughOne", kTwoMonitors,
       [](Covered& c) {
         // A docking station's: the first monitor goes (the whole screen is one), comes back.
         const bool done = c.s.xrandr({"--delmonitor", "M1"}) && c.s.xrandr({"--delmonitor", "M2"}) &&
                           c.s.xrandr({"--setmonitor", "M1", "1280/338x800/212+0+0", "screen"}) &&
                           c.s.xrandr({"--setmonitor", "M3", "1280/338x800/212+640+0", "none"}) &&
                           c.s.xrandr({"--setmonitor", "M2", "1280/338x800/212+1280+0", "none"}) &&
                           c.s.xrandr({"--delmonitor", "M3"});
         return done ? std::string() : "xrandr failed: " + lt::readFile(c.s.env().path("xrandr.log"));
       },
       4},
      {"MonitorBurstEndingOverlapped", kTwoMonitors,
       [](Covered& c) {
         // ... and ends with a monitor defined over both halves (the last time's goes first).
         c.s.xrandr({"--delmonitor", "M3"});
         const bool done = c.s.xrandr({"--delmonitor", "M2"}) &&
                           c.s.xrandr({"--setmonitor", "M2", "1280/338x800/212+1280+0", "none"}) &&
                           c.s.xrandr({"--setmonitor", "M3", "1280/338x800/212+640+0", "none"});
         return done ? std::string() : "xrandr failed: " + lt::readFile(c.s.env().path("xrandr.log"));
       },
       4},
  };
  return all;
}

class CoverHoldTest : public testing::TestWithParam<Request> {};

TEST_P(CoverHoldTest, EveryMonitorAndScreenIsCoveredAgainTheBlockingWindowOnTop) {
  const Request& r = GetParam();
  Covered c(r.display);
  ASSERT_EQ(c.s.failure(), "");
  ASSERT_TRUE(c.s.waitForInk("firstViewController/lblTitle", 10))
      << c.s.keepScreen("Hold" + r.name) << c.s.said();
  ASSERT_TRUE(c.settlesCovered(kPatience, kStaysFor)) << "at the start: " << c.s.keepScreen("Hold" + r.name);
  for (int time = 1; time <= r.times; ++time) {
    SCOPED_TRACE("asked " + std::to_string(time) + " times");
    const std::string problem = r.ask(c);
    ASSERT_EQ(problem, "");
    ASSERT_TRUE(c.settlesCovered(kBackWithin, kStaysFor)) << c.s.keepScreen("Hold" + r.name);
  }
  EXPECT_FALSE(c.s.program().wait(0)) << c.s.said();
}

INSTANTIATE_TEST_SUITE_P(Requests, CoverHoldTest, testing::ValuesIn(requests()),
                         [](const testing::TestParamInfo<Request>& shown) { return shown.param.name; });

// A full-screen window of another program's that takes the activation back whenever it loses it
// (a screen locker, a second break reminder), over the covers for ten seconds: the covers take it
// back, at a bounded pace, and the program says once that another window keeps taking the screen.
// The count of take-backs and the program's processor time are printed for the record.
TEST(CoverFightTest, TakingTheActivationBackFromAnotherWindowIsBounded) {
  Covered c(Display{1920, 1080});
  ASSERT_EQ(c.s.failure(), "");
  ASSERT_TRUE(c.settlesCovered(kPatience, kStaysFor)) << "at the start: " << c.s.keepScreen("Fight");

  // The other program: its own connection, its window full screen and above.
  lt::XConnection other(c.s.x().display());
  ASSERT_TRUE(other.connected());
  xcb_connection_t* x = other.connection();
  const xcb_window_t root = other.root();
  const xcb_window_t window = xcb_generate_id(x);
  const uint32_t values[] = {0x00ffff, XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(x, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1920, 1080, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  const xcb_atom_t states[] = {c.look.atom("_NET_WM_STATE_FULLSCREEN"), c.look.atom("_NET_WM_STATE_ABOVE")};
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, c.look.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                      states);
  const uint32_t pid = uint32_t(getpid());
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, c.look.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 16,
                      "fighter\0Fighter\0");
  const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootMask);
  xcb_map_window(x, window);
  other.sync();
  const xcb_atom_t active = c.look.atom("_NET_ACTIVE_WINDOW");
  auto activeWindow = [&] {
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const xcb_window_t w = p && xcb_get_property_value_length(p) == 4
                               ? *static_cast<xcb_window_t*>(xcb_get_property_value(p))
                               : xcb_window_t{XCB_WINDOW_NONE};
    free(p);
    return w;
  };
  auto takeIt = [&] {
    sendToRoot(x, root, window, active, {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(x);
  };
  takeIt();

  auto processorTicks = [&] {
    std::ifstream in("/proc/" + std::to_string(c.s.program().pid()) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
  };
  // Ten seconds of the other program taking the activation back each time it went: each time its
  // window loses the keyboard is one take-back of the program's. Told by the focus events, which
  // the server queues: the active window looked at now and then misses a change undone at once.
  const long ticksBefore = processorTicks();
  int takeBacks = 0;
  QElapsedTimer since, asked;
  since.start();
  asked.start();
  while (since.elapsed() < 10000) {
    bool lost = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
      lost = lost || ((event->response_type & 0x7f) == XCB_FOCUS_OUT && out->event == window &&
                      out->mode == XCB_NOTIFY_MODE_NORMAL && out->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                      out->detail != XCB_NOTIFY_DETAIL_POINTER);
      free(event);
    }
    if (lost) ++takeBacks;
    // A request the window manager dropped is asked again, as such a program would.
    if (lost || (activeWindow() != window && asked.elapsed() > 250)) {
      takeIt();
      asked.start();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = since.elapsed() / 1000.0;
  const double share = double(processorTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / seconds;
  std::printf("take-backs in %.1f s: %d; the program's share of a core: %.1f %%\n", seconds, takeBacks,
              share * 100);
  RecordProperty("takeBacks", takeBacks);
  RecordProperty("coreSharePercent", std::to_string(share * 100));

  // Taken back, at a few a second at most.
  EXPECT_GE(takeBacks, 2) << c.s.said();
  EXPECT_LE(takeBacks, 30) << c.s.said();
  const std::string said = c.s.program().errors();
  const std::string line = "another window keeps taking the screen";
  const size_t first = said.find(line);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
  EXPECT_FALSE(c.s.program().wait(0)) << c.s.said();
}

}  // namespace
}  // namespace acceptance
