// Web views through the real web engine, drawn off screen, with pages served by the test itself
// on 127.0.0.1 from two ports (two origins).
#include "platform/ui/web_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/desktop/web_engine.h"
#include "tests/desktop/web_engine_fixture.h"

namespace desktoptest {
namespace {

class WebEngineViewTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    engine.attach();
    window = shownWindow(ui::Rect(100, 100, 480, 320));
    web = ui::WebView::make(ui::Rect(0, 0, 480, 320));
    window->contentView()->addSubview(web);
  }
  void TearDown() override {
    engine.detach();
    web.reset();
    window.reset();
    DesktopTest::TearDown();
  }

  bool waitUntil(const std::function<bool()>& done, double seconds = kPatience) {
    return engine.waitUntil(done, seconds);
  }
  std::optional<ui::ScriptResult> evaluate(const std::string& script) {
    return engine.evaluate(*web, script);
  }
  bool scriptBecomes(const std::string& script, const os::Value& expected) {
    return engine.scriptBecomes(*web, script, expected);
  }

  bool finished(const std::string& url) {
    return waitUntil(
        [&] { return std::find(finishedUrls.begin(), finishedUrls.end(), url) != finishedUrls.end(); });
  }

  void loadAndFinish(const std::string& url) {
    web->didFinishNavigation = [this](const std::string& u) { finishedUrls.push_back(u); };
    os::DispatchQueue::main().async([this, url] { web->load(url); });
    ASSERT_TRUE(finished(url)) << "the engine did not finish " << url;
  }

  EngineLoop engine{host.threads()};
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::WebView> web;
  std::vector<std::string> finishedUrls;
};

TEST_F(WebEngineViewTest, PostsReachTheirHandlerMarkedByFrameAndScriptsAndDecisionsWork) {
  PageServer other([](httplib::Server& s) {
    page(s, "/frame.html",
         "<script>window.webkit.messageHandlers.setting_saved.postMessage('from the frame');</script>");
  });
  const std::string frame = other.address("/frame.html");
  PageServer own([&](httplib::Server& s) {
    page(s, "/editor.html",
         "<!doctype html><title>Editor</title><iframe src=\"" + frame +
             "\"></iframe><script>"
             "window.webkit.messageHandlers.setting_saved.postMessage('x'.repeat(2 * 1024 * 1024));"
             "window.webkit.messageHandlers.setting_saved.postMessage({text: 'focus = 25', count: 2});"
             "</script>");
    page(s, "/elsewhere.html", "<title>Elsewhere</title>");
  });
  const std::string editor = own.address("/editor.html");

  std::vector<ui::ScriptMessage> messages;
  web->addScriptMessageHandler("setting_saved", [&](const ui::ScriptMessage& m) { messages.push_back(m); });
  std::vector<ui::NavigationAction> asked;
  web->navigationDecider = [&](const ui::NavigationAction& a) {
    asked.push_back(a);
    return a.url.find("elsewhere") == std::string::npos ? ui::NavigationPolicy::allow
                                                        : ui::NavigationPolicy::cancel;
  };
  loadAndFinish(editor);
  ASSERT_TRUE(waitUntil([&] { return messages.size() >= 2; })) << messages.size() << " messages came";

  auto fromMain = std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.isMainFrame; });
  ASSERT_NE(fromMain, messages.end());
  EXPECT_EQ(fromMain->name, "setting_saved");
  EXPECT_EQ(fromMain->frameUrl, editor);
  EXPECT_EQ(fromMain->body,
            os::Value::dict({{"text", os::Value::string("focus = 25")}, {"count", os::Value::integer(2)}}));
  auto fromFrame =
      std::find_if(messages.begin(), messages.end(), [](const auto& m) { return !m.isMainFrame; });
  ASSERT_NE(fromFrame, messages.end());
  EXPECT_EQ(fromFrame->body, os::Value::string("from the frame"));
  EXPECT_EQ(fromFrame->frameUrl, "http://127.0.0.1:" + std::to_string(other.port));
  EXPECT_EQ(web->committedUrl(), editor);
  // Asked for the page and for its frame.
  EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                          [&](const auto& a) { return a.url == editor && a.isMainFrame; }));
  EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                          [&](const auto& a) { return a.url == frame && !a.isMainFrame; }));

  // Nothing over a megabyte, and no handler the view has not got.
  EXPECT_EQ(messages.size(), 2u);
  auto unknown = evaluate("typeof window.webkit.messageHandlers.other");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->value, os::Value::string("undefined"));

  auto result = evaluate("({title: document.title, list: [true, 'x', 1.5], none: null})");
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok()) << result->error;
  EXPECT_EQ(result->value,
            os::Value::dict({{"title", os::Value::string("Editor")},
                             {"list", os::Value::array({os::Value::boolean(true), os::Value::string("x"),
                                                        os::Value::real(1.5)})},
                             {"none", os::Value()}}));

  // The page's own navigation away is refused: it stays where it is.
  const std::string elsewhere = own.address("/elsewhere.html");
  web->evaluateJavaScript("location.href = '" + elsewhere + "'", nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(asked.begin(), asked.end(), [&](const auto& a) { return a.url == elsewhere; });
  }));
  waitUntil([] { return false; }, 1);
  auto title = evaluate("document.title");
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->value, os::Value::string("Editor"));
  EXPECT_EQ(web->committedUrl(), editor);
}

TEST_F(WebEngineViewTest, AHiddenViewPlaysNothingAndOnlyWebAddressesLoad) {
  // A video of a canvas that keeps drawing: it plays with no media file and no sound device.
  PageServer server([](httplib::Server& s) {
    page(s, "/video.html",
         "<canvas id=c width=64 height=64></canvas><video id=v muted autoplay></video><script>"
         "var c = document.getElementById('c'), g = c.getContext('2d'), n = 0;"
         "setInterval(function () { g.fillStyle = (n++ % 2) ? 'red' : 'blue'; g.fillRect(0, 0, 64, 64); }, "
         "50);"
         "document.getElementById('v').srcObject = c.captureStream(20);"
         "</script>");
  });
  const std::string video = server.address("/video.html");
  // Loaded while hidden: nothing starts.
  web->setHidden(true);
  os::DispatchQueue::main().async([&] { web->load(video); });
  waitUntil([] { return false; }, 1);
  QWidget* shown = engine.presenter.renderer().widgetFor(*web);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->findChildren<QWidget*>().size(), 1) << "only the panel";
  EXPECT_TRUE(finishedUrls.empty());

  web->didFinishNavigation = [this](const std::string& u) { finishedUrls.push_back(u); };
  os::DispatchQueue::main().async([&] { web->setHidden(false); });
  ASSERT_TRUE(finished(video));
  const std::string paused = "document.getElementById('v').paused";
  EXPECT_TRUE(scriptBecomes(paused, os::Value::boolean(false)));

  os::DispatchQueue::main().async([&] { web->setHidden(true); });
  EXPECT_TRUE(scriptBecomes(paused, os::Value::boolean(true)));

  // Shown again it plays on; "about:blank" stops it.
  os::DispatchQueue::main().async([&] { web->setHidden(false); });
  EXPECT_TRUE(scriptBecomes(paused, os::Value::boolean(false)));
  os::DispatchQueue::main().async([&] { web->load(ui::kBlankPageAddress); });
  EXPECT_TRUE(scriptBecomes("location.href", os::Value::string("about:blank")));

  // Other schemes are not loaded: the page stays blank and the panel names nothing.
  os::DispatchQueue::main().async([&] { web->load("file:///etc/hostname"); });
  waitUntil([] { return false; }, 1);
  auto where = evaluate("location.href");
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(where->value, os::Value::string("about:blank"));
  auto* panel = shown->findChild<QLabel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "");

  // A view that leaves the window takes its page with it.
  QPointer<QWidget> gone(shown);
  os::DispatchQueue::main().async([&] { web->removeFromSuperview(); });
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
  auto after = evaluate("1");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->error, ui::kNoPageError);
}

// A page that cannot be loaded is reported, and the view shows no page of the engine's own in its
// place (with its details and reload buttons).
TEST_F(WebEngineViewTest, APageThatFailsIsReportedAndShowsNoErrorPage) {
  PageServer server([](httplib::Server& s) {
    s.Get("/gone", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
  });
  int closedPort = 0;
  {
    PageServer closed([](httplib::Server&) {});
    closedPort = closed.port;
  }
  std::vector<std::string> failed;
  web->didFailNavigation = [&](const std::string& url, const std::string& error) {
    failed.push_back(url + " " + error);
  };
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(closedPort) + "/video.html", server.address("/gone")}) {
    SCOPED_TRACE(url);
    failed.clear();
    os::DispatchQueue::main().async([&] { web->load(url); });
    ASSERT_TRUE(waitUntil([&] { return !failed.empty(); })) << "no failure was reported";
    waitUntil([] { return false; }, 1);
    auto text = evaluate("document.documentElement ? document.documentElement.innerText : ''");
    ASSERT_TRUE(text.has_value());
    const std::string shown = text->value && text->value->asString() ? *text->value->asString() : "";
    EXPECT_EQ(shown.find("ERR_"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("HTTP ERROR"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Reload"), std::string::npos) << shown;
  }
}

// The engine is released with the last page it shows: a view made blank and hidden, or whose
// window closed, keeps no page, and once the helper's grace (a second in these tests) is over no
// process of the pages is left, sandboxed or not.
TEST_F(WebEngineViewTest, WithTheLastPageGoneTheEnginesHelperProcessesEnd) {
  PageServer server([](httplib::Server& s) { page(s, "/page.html", "<p>Walk around</p>"); });
  auto released = [&] { return pageProcesses() == 0; };
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"made blank and hidden",
       [&] {
         web->load(ui::kBlankPageAddress);
         web->setHidden(true);
       }},
      {"its window closed", [&] { window->orderOut(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web->setHidden(false);
    window->makeKeyAndOrderFront();
    finishedUrls.clear();
    loadAndFinish(server.address("/page.html"));
    ASSERT_GT(renderers(), 0) << "no renderer for the page";
    os::DispatchQueue::main().async([&] { c.leave(); });
    EXPECT_TRUE(waitUntil(released)) << pageProcesses() << " processes of the pages left";
    auto after = evaluate("1");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->error, ui::kNoPageError);
  }
  // Shown again, the view loads its page afresh.
  web->setHidden(false);
  window->makeKeyAndOrderFront();
  finishedUrls.clear();
  loadAndFinish(server.address("/page.html"));
  EXPECT_TRUE(scriptBecomes("document.body.innerText", os::Value::string("Walk around")));
}

// Each of a view's settings reaches its page through the helper, read by the page itself: a file
// page reads a file beside it only with file access, media that start unasked ask for a gesture
// unless they may start without one, and the page holds exactly the view's handlers. The rows set
// the two flags unlike each other, so flags changed over on either side of the channel show.
TEST_F(WebEngineViewTest, EachSettingOfTheViewIsTheOneItsPageHas) {
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const std::string dir = files.path().toStdString();
  const std::string note = "file://" + dir + "/note.txt";
  std::ofstream(dir + "/note.txt") << "a note";
  // A second of silence as a WAV file, played unmuted as soon as the page runs.
  const std::string body =
      "<script>"
      "var n = 8000, bytes = 'RIFF' + word(36 + n) + 'WAVEfmt ' + word(16) + half(1) + half(1) +"
      "  word(8000) + word(8000) + half(1) + half(8) + 'data' + word(n) + '\\x80'.repeat(n);"
      "function half(v) { return String.fromCharCode(v & 255, (v >> 8) & 255); }"
      "function word(v) { return half(v & 65535) + half(v >>> 16); }"
      "new Audio('data:audio/wav;base64,' + btoa(bytes)).play().then("
      "  function () { window.media = 'starts'; },"
      "  function (e) { window.media = e.name === 'NotAllowedError' ? 'asks for a gesture' : 'starts'; });"
      "var x = new XMLHttpRequest();"
      "x.onload = function () { window.file = x.responseText; };"
      "x.onerror = function () { window.file = 'refused'; };"
      "try { x.open('GET', '" +
      note +
      "'); x.send(); } catch (e) { window.file = 'refused'; }"
      "</script>";
  const std::string reading =
      "JSON.stringify([document.title, window.file, window.media,"
      " Object.keys(window.webkit ? window.webkit.messageHandlers : {}).sort().join(' ')])";

  struct Case {
    const char* name;
    bool fileAccess;
    bool mediaWithoutUserAction;
    std::vector<std::string> handlers;
    const char* file;
    const char* media;
  };
  const Case cases[] = {
      {"local, media ask", true, false, {}, "a note", "asks for a gesture"},
      {"local, media start", true, true, {"setting_saved", "closed"}, "a note", "starts"},
      {"web, media start", false, true, {"setting_saved"}, "refused", "starts"},
      {"web, media ask", false, false, {}, "refused", "asks for a gesture"},
  };
  PageServer server([&](httplib::Server& s) {
    for (const Case& c : cases)
      page(s, "/" + std::to_string(&c - cases) + ".html",
           "<title>" + std::string(c.name) + "</title>" + body);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::to_string(&c - cases) + ".html";
    std::string url = server.address("/" + name);
    if (c.fileAccess) {
      std::ofstream(dir + "/" + name) << "<title>" << c.name << "</title>" << body;
      url = "file://" + dir + "/" + name;
    }
    os::DispatchQueue::main().async([&, url] {
      for (const std::string& handler : web->scriptMessageHandlerNames())
        web->removeScriptMessageHandler(handler);
      for (const std::string& handler : c.handlers)
        web->addScriptMessageHandler(handler, [](const ui::ScriptMessage&) {});
      web->allowsFileAccess = c.fileAccess;
      web->mediaPlaysWithoutUserAction = c.mediaWithoutUserAction;
      web->load(url);
    });
    std::vector<std::string> handlers = c.handlers;
    std::sort(handlers.begin(), handlers.end());
    std::string joined;
    for (const std::string& h : handlers) joined += (joined.empty() ? "" : " ") + h;
    const std::string expected = nlohmann::json{c.name, c.file, c.media, joined}.dump();
    // The page's reading is whole once both of its questions were answered.
    ASSERT_TRUE(scriptBecomes("window.file !== undefined && window.media !== undefined && document.title",
                              os::Value::string(c.name)))
        << "the page did not answer";
    auto read = evaluate(reading);
    const std::string* seen = read && read->value ? read->value->asString() : nullptr;
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen, expected);
  }
}

}  // namespace
}  // namespace desktoptest
