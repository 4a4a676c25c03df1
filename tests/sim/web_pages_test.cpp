// The simulated machine's web pages: loads commit once shown, scripts are recorded and answered,
// the page posts and navigates through the view's own handlers and decider.
#include "platform/sim/web_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace {

// Selects by the event's own name, whatever its source, and keeps the log's order. The log reaches
// back to the set-up, so what happened there counts too.
std::vector<sim::Event> eventsNamed(const sim::SimHost& host, const std::string& name) {
  std::vector<sim::Event> out;
  for (const auto& e : host.events())
    if (e["event"] == name) out.push_back(e);
  return out;
}

class WebPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The routes come before the first load, because a network page loads only where something
    // answers it.
    for (const char* page :
         {"https://editor.example/", "https://editor.example/second", "https://editor.example/help"})
      host.addRoute(sim::Route{"GET", page, 200, "<html></html>", {}, std::nullopt, 0});
    host.launch(ui::Program{[] {}, [] { return std::make_shared<ui::ApplicationDelegate>(); }});
    host.virtualExecutor().runInMain([this] {
      window = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 300));
      web = ui::WebView::make(ui::Rect(0, 0, 400, 300));
      // Script events carry this identifier as their view.
      web->setIdentifier("page");
      // The load is asked for before the view is in a window. It commits after the window has been
      // shown and the queue has been worked off, so each test starts with this page committed.
      web->load("https://editor.example/");
      window->contentView()->addSubview(web);
      window->makeKeyAndOrderFront();
    });
    host.runUntilIdle();
  }
  // Inside fn, what it has started is still pending; by the time this returns, the callbacks due
  // at the current instant have run. Checks on results belong after the call, checks that nothing
  // ran inline belong inside fn.
  void onMain(const std::function<void()>& fn) {
    host.virtualExecutor().runInMain(fn);
    host.runUntilIdle();
  }

  // Declared first so that it is destroyed last, after the fixture has let go of the view and the
  // window.
  sim::SimHost host;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::WebView> web;
};

TEST_F(WebPagesTest, AShownViewsLoadCommitsAndFinishesOnTheMainQueue) {
  ASSERT_NE(web->engine(), nullptr);
  EXPECT_EQ(web->committedUrl(), "https://editor.example/");
  std::vector<std::string> finished;
  // Set after the set-up's load has finished, so only the second page is expected in the list.
  web->didFinishNavigation = [&](const std::string& url) { finished.push_back(url); };
  // A later load is seen before the next script runs, and its commit comes after that script.
  std::vector<std::string> order;
  onMain([&] {
    web->load("https://editor.example/second");
    web->evaluateJavaScript("a()", [&](const ui::ScriptResult&) { order.push_back("result"); });
    // The call has returned, but its result arrives later through the queue.
    EXPECT_TRUE(order.empty());
  });
  EXPECT_EQ(web->committedUrl(), "https://editor.example/second");
  EXPECT_EQ(finished, std::vector<std::string>{"https://editor.example/second"});
  EXPECT_EQ(order, std::vector<std::string>{"result"});
}

TEST_F(WebPagesTest, ScriptsAreRecordedAndAnsweredFromTheFirstMatchingAnswer) {
  // Two answers match load( and the first is used, so the 2 is not given to any script. The third
  // answer is an error, and other(); matches none of them.
  host.webPages().setAnswers({{"load(", nlohmann::json{{"ok", true}}, std::nullopt},
                              {"load(", nlohmann::json(2), std::nullopt},
                              {"fail(", std::nullopt, std::string("TypeError: fail is not a function")}});
  std::vector<ui::ScriptResult> results;
  onMain([&] {
    for (const char* script : {"load({});", "fail();", "other();"})
      web->evaluateJavaScript(script, [&](const ui::ScriptResult& r) { results.push_back(r); });
  });
  // Stops the test here if a callback is missing, since the lines below index into the results.
  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[0].value.has_value());
  EXPECT_EQ(os::valueToJson(*results[0].value), (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(results[1].error, "TypeError: fail is not a function");
  // A script without a matching answer succeeds with no value, and the log shows its result as
  // null.
  EXPECT_TRUE(results[2].ok());
  EXPECT_FALSE(results[2].value.has_value());
  const auto scripts = eventsNamed(host, "script");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0]["view"], "page");
  EXPECT_EQ(scripts[0]["url"], "https://editor.example/");
  EXPECT_EQ(scripts[0]["result"], (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(scripts[1]["error"], "TypeError: fail is not a function");
  EXPECT_TRUE(scripts[2]["result"].is_null());
}

TEST_F(WebPagesTest, PostsReachTheHandlerAndNavigationsAskTheDecider) {
  std::vector<ui::ScriptMessage> got;
  web->addScriptMessageHandler("saved", [&](const ui::ScriptMessage& m) { got.push_back(m); });
  // rfind with position 0 matches only at the start, so this is a prefix test: help on the
  // editor's host is allowed, elsewhere.example is cancelled.
  web->navigationDecider = [](const ui::NavigationAction& a) {
    return a.url.rfind("https://editor.example/", 0) == 0 ? ui::NavigationPolicy::allow
                                                          : ui::NavigationPolicy::cancel;
  };
  std::string problem;
  onMain([&] {
    // No frame address is given, so the message carries the committed page's address. The next
    // post names its own frame and says that it isn't the main one.
    problem = host.webPages().post(*web, {"saved", nlohmann::json("{}"), std::nullopt, true});
    host.webPages().post(*web, {"saved", nlohmann::json(3), std::string("https://ads.example/"), false});
    // Nothing listens for this name. The post is still logged, which is why there are three
    // pagePost events and only two messages.
    host.webPages().post(*web, {"unheard", nlohmann::json(1), std::nullopt, true});
    // A cancelled navigation is logged but leaves the page as it is. The set-up's load adds no
    // navigation event, so the log holds just these two.
    host.webPages().navigate(*web, {"https://elsewhere.example/", true, true});
    host.webPages().navigate(*web, {"https://editor.example/help", true, true});
  });
  EXPECT_EQ(problem, "");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].frameUrl, "https://editor.example/");
  // asString gives null for a value that isn't a string. The text {} must arrive as a string and
  // not as a parsed object.
  ASSERT_NE(got[0].body.asString(), nullptr);
  EXPECT_EQ(*got[0].body.asString(), "{}");
  EXPECT_EQ(got[1].frameUrl, "https://ads.example/");
  EXPECT_FALSE(got[1].isMainFrame);
  EXPECT_EQ(eventsNamed(host, "pagePost").size(), 3u);
  const auto navigations = eventsNamed(host, "navigation");
  ASSERT_EQ(navigations.size(), 2u);
  EXPECT_EQ(navigations[0]["policy"], "cancel");
  EXPECT_EQ(navigations[1]["policy"], "allow");
  EXPECT_EQ(web->committedUrl(), "https://editor.example/help");
}

// As on a desktop: a page from the network loads only where something answers it.
TEST_F(WebPagesTest, APageFromTheNetworkLoadsOnlyWhereSomethingAnswersIt) {
  // Two ways for a route to fail: an HTTP status of 404, and a transport error in place of a
  // response, with status 0.
  host.addRoute(sim::Route{"GET", "https://gone.example/", 404, "", {}, std::nullopt, 0});
  host.addRoute(
      sim::Route{"GET", "https://reset.example/", 0, "", {}, std::string("net::ERR_CONNECTION_RESET"), 0});
  struct Case {
    std::string url;
    std::string failure;  // "": it loads
  };
  const Case cases[] = {
      {"https://videos.example.com/clip?autoplay=1", "Could not connect to the server."},  // no route
      {"http://127.0.0.1:8080/", "Could not connect to the server."},
      {"https://gone.example/", "HTTP 404"},
      {"https://reset.example/", "net::ERR_CONNECTION_RESET"},
      {"https://editor.example/second", ""},
      {"about:blank", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> finished, failed;
    // Both handlers are set anew for each case, as they write to that case's own lists.
    web->didFinishNavigation = [&](const std::string& url) { finished.push_back(url); };
    web->didFailNavigation = [&](const std::string& url, const std::string& error) {
      failed.push_back(url + " " + error);
    };
    onMain([&] { web->load(c.url); });
    // Each load ends in exactly one of the two handlers: the address alone when it succeeds, the
    // address and the reason when it doesn't.
    EXPECT_EQ(finished, c.failure.empty() ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(failed, c.failure.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.url + " " + c.failure});
    // A page the person is sent to fails alike.
    failed.clear();
    finished.clear();
    onMain([&] { host.webPages().navigate(*web, {c.url, true, true}); });
    // One outcome and not both. The next line then checks that it is the same one as for load.
    EXPECT_EQ(finished.size() + failed.size(), 1u);
    EXPECT_EQ(failed.empty(), c.failure.empty());
  }
}

}  // namespace
