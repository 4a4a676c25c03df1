// Web pages in the real program, as a person meets them: an activity's video page is drawn inside
// the habit's covering screen by the program's web helper and takes the person's click; the
// program itself never maps the web engine; a helper killed costs the page, not the screen or its
// count; and once the last page has gone and its grace is over (two seconds here, a minute in
// use) no process of the pages is left.
#include <gtest/gtest.h>
#include <signal.h>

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
                         [](const auto& info) { return info.param.name(); });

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
  ASSERT_GT(pageProcessesOf(program), 0);
  // The habit's end takes its page away; the helper and Chromium's processes end after the grace.
  ASSERT_TRUE(lt::eventually([&] { return !s.frameOf("timerViewcontroller/webView"); }, 10 + kPatience))
      << s.keepScreen("WebPagesEnd");
  EXPECT_TRUE(lt::eventually([&] { return pageProcessesOf(program) == 0; }, 30))
      << pageProcessesOf(program) << " processes of the pages left";
  EXPECT_FALSE(s.program().wait(0).has_value());
}

}  // namespace
}  // namespace acceptance
