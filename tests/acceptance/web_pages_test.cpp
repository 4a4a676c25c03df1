// Web pages in the real program, as a person meets them: an activity's video page is drawn inside
// the habit's covering screen by the program's web helper and takes the person's click; the
// program itself never maps the web engine; a helper killed costs the page, not the screen or its
// count; once the last page has gone and its grace is over (two seconds here, a minute in use) no
// process of the pages is left; and in the preferences' Settings tab a click into the editor
// page's field takes the keys typed after it, and the page comes back after its helper is killed.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/acceptance/desktop_session.h"
#include "tests/desktop/page_server.h"
#include "tests/linux/process_tree.h"

namespace acceptance {
namespace {

const QColor kPageGreen(0x20, 0xa0, 0x40);
const QColor kPressedMagenta(0xc0, 0x20, 0x90);

// The activity's page: green, magenta once pressed anywhere.
constexpr const char* kVideoPage =
    "<!doctype html><body style=\"margin:0;background:#20a040;height:100vh\"><script>"
    "document.addEventListener('mousedown', function () { document.body.style.background = '#c02090'; });"
    "</script>";

std::vector<int> helpersOf(pid_t program) {
  std::vector<int> pids;
  for (const lt::Descendant& d : lt::descendants(program))
    if (d.parent == program && d.name == "quorvel-web") pids.push_back(d.pid);
  return pids;
}

int pageProcessesOf(pid_t program) {
  int n = 0;
  for (const lt::Descendant& d : lt::descendants(program))
    n += d.name == "quorvel-web" || d.command.find("QtWebEngineProcess") != std::string::npos;
  return n;
}

// A returning user's morning list of one habit, `seconds` long, with the page as its video.
void launchWithVideoHabit(DesktopSession& s, const std::string& video, int seconds) {
  s.storeReturningUser(s.daySettings(60, 3600,
                                     R"([{"name": "Stretch", "durationSeconds": )" + std::to_string(seconds) +
                                         R"(, "videoUrl": [")" + video + R"("]}])"),
                       86400);
  s.launch({"QUORVEL_WEB_HELPER_GRACE=2"});
}

class WebPagesTest : public testing::TestWithParam<Display> {};

TEST_P(WebPagesTest, TheVideoPageIsTheHelpersTakesAClickAndAKillCostsOnlyThePage) {
  DesktopSession s(GetParam());
  ASSERT_EQ(s.failure(), "");
  const std::string name = "WebPages_" + GetParam().name();
  desktoptest::PageServer server([](httplib::Server& h) { desktoptest::page(h, "/video.html", kVideoPage); });
  launchWithVideoHabit(s, server.address("/video.html"), 300);
  const pid_t program = s.program().pid();
  ASSERT_TRUE(s.waitForView("firstViewController/btnStartFirstHabit", 30 + kPatience)) << s.keepScreen(name);
  EXPECT_TRUE(helpersOf(program).empty()) << "a helper before any page";
  ASSERT_TRUE(s.clickView("firstViewController/btnStartFirstHabit"));

  std::optional<QRect> web = s.waitForView("timerViewcontroller/webView");
  ASSERT_TRUE(web) << "no video panel: " << s.keepScreen(name);
  const int area = web->width() * web->height();
  ASSERT_TRUE(lt::eventually([&] { return s.pixelsOfColour(*web, kPageGreen, 30) > area / 2; }, kPatience))
      << "the page is not drawn in its panel: " << s.keepScreen(name) << "\n"
      << s.said();
  const std::vector<int> helpers = helpersOf(program);
  ASSERT_EQ(helpers.size(), 1u);
  EXPECT_FALSE(lt::mapsWebEngine(program)) << "the program itself maps Qt WebEngine";
  EXPECT_TRUE(lt::mapsWebEngine(helpers[0]));

  // The person's click lands on the page. The engine drops a press that comes in the moment
  // before its renderer takes input (just after its first frame): the person clicks again then.
  bool pressed = false;
  for (int click = 0; click < 5 && !pressed; ++click) {
    s.click(web->center());
    pressed = lt::eventually([&] { return s.pixelsOfColour(*web, kPressedMagenta, 30) > area / 2; }, 2);
  }
  EXPECT_TRUE(pressed) << "the page did not take the click: " << s.keepScreen(name);

  // The helper killed: the panel shows no page, the screen stays and its count goes on.
  ASSERT_EQ(kill(helpers[0], SIGKILL), 0);
  EXPECT_TRUE(lt::eventually(
      [&] {
        return s.pixelsOfColour(*web, kPressedMagenta, 30) + s.pixelsOfColour(*web, kPageGreen, 30) == 0;
      },
      20))
      << "the dead page still shows: " << s.keepScreen(name);
  std::optional<QRect> timer = s.frameOf("timerViewcontroller/lblTimer");
  ASSERT_TRUE(timer) << s.keepScreen(name);
  EXPECT_TRUE(s.programWindowAt(timer->center()));
  const QImage counted = s.grab(*timer);
  EXPECT_TRUE(lt::eventually([&] { return s.grab(*timer) != counted; }, 5))
      << "the count stopped: " << s.keepScreen(name);
  EXPECT_TRUE(s.waitForInk("timerViewcontroller/lblTimer", timer->height())) << s.keepScreen(name);
  EXPECT_FALSE(s.program().wait(0).has_value()) << "the program ended with its helper";
  EXPECT_TRUE(lt::eventually([&] { return helpersOf(program).empty(); }, 20))
      << "the dead helper is not reaped";
  EXPECT_NE(s.program().errors().find("quorvel: the web helper ended (killed by signal 9)"),
            std::string::npos)
      << s.said();
}

INSTANTIATE_TEST_SUITE_P(Displays, WebPagesTest, testing::Values(Display{1920, 1080}, Display{3840, 2160, 2}),
                         [](const auto& p) { return p.param.name(); });

TEST(WebPagesEnd, NoProcessOfThePagesIsLeftAfterTheLastPagesGrace) {
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  desktoptest::PageServer server([](httplib::Server& h) { desktoptest::page(h, "/video.html", kVideoPage); });
  launchWithVideoHabit(s, server.address("/video.html"), 10);
  const pid_t program = s.program().pid();
  ASSERT_TRUE(s.clickView("firstViewController/btnStartFirstHabit", 30 + kPatience))
      << s.keepScreen("WebPagesEnd");
  std::optional<QRect> web = s.waitForView("timerViewcontroller/webView");
  ASSERT_TRUE(web) << s.keepScreen("WebPagesEnd");
  ASSERT_TRUE(lt::eventually([&] { return s.pixelsOfColour(*web, kPageGreen, 30) > 0; }, kPatience))
      << s.keepScreen("WebPagesEnd");
  ASSERT_EQ(helpersOf(program).size(), 1u) << "the page is not the helper's";
  // The habit's end takes its page away; the helper and Chromium's processes end after the grace.
  ASSERT_TRUE(lt::eventually([&] { return !s.frameOf("timerViewcontroller/webView"); }, 10 + kPatience))
      << s.keepScreen("WebPagesEnd");
  EXPECT_TRUE(lt::eventually([&] { return pageProcessesOf(program) == 0; }, 30))
      << pageProcessesOf(program) << " processes of the pages left";
  EXPECT_FALSE(s.program().wait(0).has_value());
}

// The editor page's colours (resources/settings_editor/editor.css): the fields' border, the Save
// button, an error beside a field.
const QColor kFieldLine(0xd9, 0xd4, 0xc7);
const QColor kSaveAccent(0xb4, 0x70, 0x1f);
const QColor kErrorRed(0xb3, 0x26, 0x1e);

// The point inside the break interval's field ("Break every (minutes)") in `page`: the day's
// fields stand one under another at one pitch, the start and shut-off times' wide text fields
// first. Found by those two fields' borders, top and bottom (the break field's own may be under a
// focus ring); nullopt while they do not show.
std::optional<QPoint> breakField(const QImage& page, int scale) {
  auto line = [](QRgb c) {
    return std::abs(qRed(c) - kFieldLine.red()) + std::abs(qGreen(c) - kFieldLine.green()) +
               std::abs(qBlue(c) - kFieldLine.blue()) <=
           24;
  };
  std::vector<QPoint> edges;  // the left end of each wide field's top and bottom border
  for (int y = 0; y < page.height() && edges.size() < 3; ++y) {
    for (int x = 0, run = 0; x <= page.width(); ++x) {
      if (x < page.width() && line(page.pixel(x, y))) {
        ++run;
        continue;
      }
      // A border two device pixels thick at scale 2 counts once.
      if (run >= 400 * scale && (edges.empty() || y - edges.back().y() > 4 * scale)) {
        edges.push_back(QPoint(x - run, y));
        break;
      }
      run = 0;
    }
  }
  if (edges.size() < 3) return std::nullopt;
  const QPoint shutOffTop = edges[2];
  const int pitch = shutOffTop.y() - edges[0].y();
  return QPoint(shutOffTop.x() + 60 * scale, shutOffTop.y() + pitch + 12 * scale);
}

// The middle of the largest run of the Save button's colour in `page`.
std::optional<QPoint> saveButton(const QImage& page) {
  std::optional<QPoint> best;
  int longest = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0, run = 0; x <= page.width(); ++x) {
      const bool accent =
          x < page.width() && std::abs(qRed(page.pixel(x, y)) - kSaveAccent.red()) +
                                      std::abs(qGreen(page.pixel(x, y)) - kSaveAccent.green()) +
                                      std::abs(qBlue(page.pixel(x, y)) - kSaveAccent.blue()) <=
                                  24;
      if (accent) {
        ++run;
        continue;
      }
      if (run > longest) {
        longest = run;
        best = QPoint(x - run / 2, y);
      }
      run = 0;
    }
  return best;
}

class SettingsEditorPageTest : public testing::TestWithParam<Display> {};

// A returning user's day; the status menu's Preferences, the Settings tab and Edit Settings, each
// with the mouse: `web` is where the editor page's view stands.
void openEditorPage(DesktopSession& s, const std::string& name, std::optional<QRect>& web) {
  s.storeReturningUser(
      s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60, "videoUrl": []}])"), 0);
  s.launch();
  ASSERT_EQ(s.clickMenuRow("btnPreferences"), "") << s.keepScreen(name);
  ASSERT_TRUE(s.clickView("preferencesTabViewController/tabBar/tab2")) << s.keepScreen(name);
  ASSERT_TRUE(s.clickView("selectJsonVc/box/btnEditSettings")) << s.keepScreen(name);
  web = s.waitForView("selectJsonVc/box/customView/webview");
  ASSERT_TRUE(web) << s.keepScreen(name);
}

// As a person does: the status menu's Preferences, the Settings tab, Edit settings; a click into
// the break interval's field, the keys typed there ("0", which the validator refuses beside the
// field, then "25"), and the page's Save, each with the mouse.
TEST_P(SettingsEditorPageTest, AClickIntoTheEditorPagesFieldTypesThere) {
  const Display display = GetParam();
  DesktopSession s(display);
  ASSERT_EQ(s.failure(), "");
  const std::string name = "SettingsEditor_" + display.name();
  std::optional<QRect> web;
  ASSERT_NO_FATAL_FAILURE(openEditorPage(s, name, web));
  // Where the field and the Save button are now: the page scrolls a field it names into view.
  auto find = [&](std::optional<QPoint>& field, std::optional<QPoint>& save) {
    return lt::eventually(
        [&] {
          const QImage page = s.grab(*web);
          field = breakField(page, display.scale);
          save = saveButton(page);
          if (field) *field += web->topLeft();
          if (save) *save += web->topLeft();
          return field && save;
        },
        kPatience);
  };
  std::optional<QPoint> field, save;
  ASSERT_TRUE(find(field, save)) << "the editor page did not show its fields: " << s.keepScreen(name) << "\n"
                                 << s.said();

  // The engine drops a press that comes in the moment before its renderer takes input: the
  // person tries again when nothing happened.
  auto typeInto = [&](std::initializer_list<xcb_keysym_t> keys) {
    if (!find(field, save)) return;
    s.click(*field);
    s.type(XK_a, {XK_Control_L});
    for (xcb_keysym_t k : keys) s.type(k);
    s.click(*save);
  };
  typeInto({XK_0});
  bool refused = lt::eventually([&] { return s.pixelsOfColour(*web, kErrorRed, 60) > 20; }, 10);
  for (int again = 0; again < 3 && !refused; ++again) {
    typeInto({XK_0});
    refused = lt::eventually([&] { return s.pixelsOfColour(*web, kErrorRed, 60) > 20; }, 10);
  }
  ASSERT_TRUE(refused) << "no error beside the field after typing 0 there: " << s.keepScreen(name);
  EXPECT_FALSE(s.frameOf("alert/button0")) << "a refused value was taken";

  typeInto({XK_2, XK_5});
  EXPECT_TRUE(s.waitForView("alert/button0", 20))
      << "the page's save of 25 was not taken: " << s.keepScreen(name) << "\n"
      << s.said();
  EXPECT_TRUE(lt::eventually([&] { return s.pixelsOfColour(*web, kErrorRed, 60) == 0; }, 10))
      << "the error stays beside the field: " << s.keepScreen(name);
}

// The editor page's helper killed under it: the page's fields go, and the Settings tab's Edit
// Settings, pressed again as a person would, brings the page back from a fresh helper.
TEST_P(SettingsEditorPageTest, EditSettingsAgainBringsBackThePageWhoseHelperWasKilled) {
  const Display display = GetParam();
  DesktopSession s(display);
  ASSERT_EQ(s.failure(), "");
  const std::string name = "SettingsEditorKilled_" + display.name();
  std::optional<QRect> web;
  ASSERT_NO_FATAL_FAILURE(openEditorPage(s, name, web));
  const pid_t program = s.program().pid();
  auto showsFields = [&] {
    const QImage page = s.grab(*web);
    return breakField(page, display.scale) && saveButton(page);
  };
  ASSERT_TRUE(lt::eventually(showsFields, kPatience))
      << "the editor page did not show its fields: " << s.keepScreen(name) << "\n"
      << s.said();
  const std::vector<int> helpers = helpersOf(program);
  ASSERT_EQ(helpers.size(), 1u);

  ASSERT_EQ(kill(helpers[0], SIGKILL), 0);
  ASSERT_TRUE(lt::eventually([&] { return !showsFields(); }, 20))
      << "the dead page still shows: " << s.keepScreen(name);
  ASSERT_TRUE(s.clickView("selectJsonVc/box/btnEditSettings")) << s.keepScreen(name);
  EXPECT_TRUE(lt::eventually(showsFields, kPatience))
      << "the page did not come back: " << s.keepScreen(name) << "\n"
      << s.said();
  const std::vector<int> now = helpersOf(program);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], helpers[0]);
}

INSTANTIATE_TEST_SUITE_P(Displays, SettingsEditorPageTest,
                         testing::Values(Display{1920, 1080}, Display{3840, 2160, 2}),
                         [](const auto& p) { return p.param.name(); });

}  // namespace
}  // namespace acceptance
