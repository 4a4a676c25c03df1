// The web pages' helper process as the program sees it: started with the first page, one for
// every page, ended after the last; a helper that dies costs its pages and nothing else; a page
// posts only for itself, and the program takes a main frame's post only for the document the page
// committed, whatever a helper says. Off screen, with pages served by the test on 127.0.0.1.
#include <QtGui/qguiapplication_platform.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/web_channel.h"
#include "platform/desktop/web_engine.h"
#include "platform/desktop/web_protocol.h"
#include "platform/os/json_frames.h"
#include "platform/ui/web_view.h"
#include "tests/desktop/web_engine_fixture.h"
#include "tests/desktop/window_manager.h"

namespace desktoptest {
namespace {

using linuxhost::testing::residentBytes;
using nlohmann::json;
namespace web = desktop::web;

// A helper of the test's own: this test program, run on the channel's descriptor as `test` with
// `environment` beside.
std::string fakeHelper(const QTemporaryDir& dir, const std::string& test,
                       const std::vector<std::string>& environment = {}) {
  const std::string script = dir.filePath("fake-helper").toStdString();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ofstream out(script);
  out << "#!/bin/sh\nexec env QUORVEL_FAKE_WEB_HELPER=1";
  for (const std::string& e : environment) out << " '" << e << "'";
  out << " '" << self << "' --gtest_filter='" << test << "' \"$@\"\n";
  out.close();
  EXPECT_EQ(chmod(script.c_str(), 0700), 0);
  return script;
}

// The fake helper's side: sends all of `bytes`; false once the program's end has gone.
bool sendWhole(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::send(desktop::kWebHelperChannelFd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}
bool tell(const web::ToProgram& m) { return sendWhole(os::frame(web::write(m))); }

// The fake helper's side: reads the program's messages until `take` says it has what it waited for
// (true) or the channel ends (false).
bool readUntil(const std::function<bool(const web::ToHelper&)>& take) {
  static os::FrameReader reader(desktop::kMaxWebChannelMessageBytes);
  char buffer[65536];
  for (;;) {
    while (auto m = reader.next()) {
      std::optional<json> j = os::parseMessage(m->text);
      std::optional<web::ToHelper> asked = j ? web::readToHelper(*j) : std::nullopt;
      if (asked && take(*asked)) return true;
    }
    ssize_t n = read(desktop::kWebHelperChannelFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

// The fake helpers under this process, reaped or not.
int fakeHelpers() {
  int n = 0;
  for (const Descendant& d : descendants()) n += d.command.find("FakeWebHelperChild") != std::string::npos;
  return n;
}

class WebHelperTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    engine.attach();
    window = shownWindow(ui::Rect(100, 100, 640, 320));
    for (auto* web : {&first, &second}) {
      *web = ui::WebView::make(ui::Rect(web == &first ? 0 : 320, 0, 320, 320));
      window->contentView()->addSubview(*web);
    }
    // Whatever an earlier test in this process left has its second of grace.
    ASSERT_TRUE(waitUntil([] { return webHelpers().empty(); }, 20)) << "a helper of an earlier test stays";
  }
  void TearDown() override {
    engine.detach();
    first.reset();
    second.reset();
    window.reset();
    DesktopTest::TearDown();
  }

  bool waitUntil(const std::function<bool()>& done, double seconds = kPatience) {
    return engine.waitUntil(done, seconds);
  }

  // Loads `url` into `web` and waits for its page to say `text`.
  bool shows(ui::WebView& web, const std::string& url, const std::string& text) {
    os::DispatchQueue::main().async([&web, url] { web.load(url); });
    return engine.scriptBecomes(web, "document.body ? document.body.innerText : ''", os::Value::string(text));
  }

  // Makes the view blank and hidden, and waits until it has no page.
  void leave(ui::WebView& web) {
    os::DispatchQueue::main().async([&web] {
      web.load(ui::kBlankPageAddress);
      web.setHidden(true);
    });
    waitUntil([&] {
      auto r = engine.evaluate(web, "1");
      return r && r->error == ui::kNoPageError;
    });
  }

  // What the quiet panel of a view whose page stopped says.
  static std::string stopped(const std::string& address) {
    return "The page stopped. Click here to load it again.\n" + address;
  }
  std::string panelText(ui::WebView& web) {
    QLabel* panel = panelOf(web);
    return panel ? panel->text().toStdString() : std::string();
  }

  // The view's quiet panel, when it shows one.
  QLabel* panelOf(ui::WebView& web) {
    QWidget* w = engine.presenter.renderer().widgetFor(web);
    auto* panel = w ? w->findChild<QLabel*>() : nullptr;
    return panel && panel->isVisible() ? panel : nullptr;
  }

  EngineLoop engine{host.threads()};
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::WebView> first, second;
};

TEST_F(WebHelperTest, TheHelperStartsWithTheFirstPageServesEveryPageAndEndsAfterTheLast) {
  PageServer server([](httplib::Server& s) {
    page(s, "/a.html", "<p>Walk around</p>");
    page(s, "/b.html", "<p>Stretch</p>");
  });
  // Views that show nothing start nothing.
  waitUntil([] { return false; }, 1);
  EXPECT_TRUE(webHelpers().empty());

  ASSERT_TRUE(shows(*first, server.address("/a.html"), "Walk around"));
  std::vector<int> helpers = webHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  const int helper = helpers[0];
  EXPECT_FALSE(mapsWebEngine(static_cast<int>(getpid()))) << "the program itself maps Qt WebEngine";
  EXPECT_TRUE(mapsWebEngine(helper));

  ASSERT_TRUE(shows(*second, server.address("/b.html"), "Stretch"));
  EXPECT_EQ(webHelpers(), std::vector<int>{helper});
  leave(*first);
  EXPECT_EQ(webHelpers(), std::vector<int>{helper});

  // Its last page gone, the helper waits out its grace (set long enough here to see it), then
  // ends with every process of its pages.
  setenv("QUORVEL_WEB_HELPER_GRACE", "6", 1);
  leave(*second);
  EXPECT_EQ(webHelpers(), std::vector<int>{helper}) << "ended before its grace";
  setenv("QUORVEL_WEB_HELPER_GRACE", "1", 1);
  EXPECT_TRUE(waitUntil([] { return pageProcesses() == 0; })) << pageProcesses() << " processes left";

  // The next page has a fresh one.
  os::DispatchQueue::main().async([&] { first->setHidden(false); });
  ASSERT_TRUE(shows(*first, server.address("/a.html"), "Walk around"));
  helpers = webHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  EXPECT_NE(helpers[0], helper);
}

TEST_F(WebHelperTest, AHelperThatDiesCostsItsPagesAndTheNextPageStartsAFreshOne) {
  PageServer server([](httplib::Server& s) {
    page(s, "/a.html", "<p>Walk around</p>");
    page(s, "/b.html", "<p>Stretch</p>");
  });
  const std::string a = server.address("/a.html"), b = server.address("/b.html");
  ASSERT_TRUE(shows(*first, a, "Walk around"));
  ASSERT_TRUE(shows(*second, b, "Stretch"));
  ASSERT_EQ(webHelpers().size(), 1u);
  const int helper = webHelpers()[0];
  EXPECT_EQ(panelOf(*first), nullptr);

  ASSERT_EQ(kill(helper, SIGKILL), 0);
  // Each view falls back to its quiet panel naming its address, and has no page to ask.
  ASSERT_TRUE(waitUntil([&] { return panelOf(*first) && panelOf(*second); }, 20))
      << "no panel after the crash";
  EXPECT_EQ(panelText(*first), stopped(a));
  EXPECT_EQ(panelText(*second), stopped(b));
  for (auto* web : {first.get(), second.get()}) {
    auto r = engine.evaluate(*web, "1");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->error, ui::kNoPageError);
  }
  // The helper is reaped, not left a zombie; nothing starts again on its own.
  EXPECT_TRUE(waitUntil([] { return webHelpers().empty(); }, 20));
  waitUntil([] { return false; }, 1);
  EXPECT_TRUE(webHelpers().empty());

  // A new load starts a fresh helper; the other view keeps its panel until it loads again.
  ASSERT_TRUE(shows(*first, a, "Walk around"));
  ASSERT_EQ(webHelpers().size(), 1u);
  EXPECT_NE(webHelpers()[0], helper);
  EXPECT_EQ(panelOf(*first), nullptr);
  ASSERT_NE(panelOf(*second), nullptr);
  EXPECT_EQ(panelText(*second), stopped(b));

  // A press on the panel, as it says, loads the page again.
  const int loads = second->loadCount();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(panelOf(*second), &press);
  EXPECT_EQ(second->loadCount(), loads + 1);
  EXPECT_EQ(second->url(), b);
  ASSERT_TRUE(engine.scriptBecomes(*second, "document.body ? document.body.innerText : ''",
                                   os::Value::string("Stretch")));
  EXPECT_EQ(panelOf(*second), nullptr);
}

// A page that makes its address megabytes long (a history step of its script's): the program is
// told it cut short, from the page's own origin on.
TEST_F(WebHelperTest, AnAddressAPageMakesMegabytesLongIsToldCutShort) {
  PageServer server([](httplib::Server& s) {
    page(s, "/long.html",
         "<p>Long</p><script>history.replaceState({}, '', '/long.html?' + 'x'.repeat(1900000));"
         "document.body.innerText = 'Longer';</script>");
  });
  const std::string address = server.address("/long.html");
  ASSERT_TRUE(shows(*first, address, "Longer"));
  ASSERT_TRUE(waitUntil([&] { return first->committedUrl().size() > address.size() + 1; }))
      << first->committedUrl();
  EXPECT_EQ(first->committedUrl().size(), desktop::kMaxPageAddressBytes);
  EXPECT_EQ(first->committedUrl().rfind(address + "?xxx", 0), 0u);
}

// A page that asks with the browser's dialogs shows none and has its answers at once; closed while
// it asks again and again (an alert every few milliseconds, a handler that would keep it), it
// goes, and the helper serves its other page on.
TEST_F(WebHelperTest, APageGetsNoDialogsAndItsCloseWhileItAsksCostsNoOtherPage) {
  PageServer server([](httplib::Server& s) {
    page(s, "/asks.html",
         "<p>Asking</p><script>"
         "window.addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; "
         "});"
         "setTimeout(function () {"
         "  alert('Stand up'); var c = confirm('Sure?'); var p = prompt('Why?', 'because');"
         "  document.body.innerText = 'answered ' + c + ' ' + p;"
         "  setInterval(function () { alert('again'); }, 5);"
         "}, 0);</script>");
    page(s, "/b.html", "<p>Stretch</p>");
    page(s, "/c.html", "<p>Breathe</p>");
  });
  ASSERT_TRUE(shows(*second, server.address("/b.html"), "Stretch"));
  ASSERT_EQ(webHelpers().size(), 1u);
  const int helper = webHelpers()[0];
  ASSERT_TRUE(shows(*first, server.address("/asks.html"), "answered true null")) << "a dialog holds the page";
  leave(*first);
  EXPECT_EQ(webHelpers(), std::vector<int>{helper});
  EXPECT_TRUE(shows(*second, server.address("/c.html"), "Breathe"));
  EXPECT_EQ(webHelpers(), std::vector<int>{helper});
}

// Two pages of one helper, each with a handler of the same name: what one posts reaches its own
// view only, named by its own address, however it dresses its post.
TEST_F(WebHelperTest, APagesPostsReachItsOwnViewOnlyUnderItsOwnAddress) {
  PageServer editor([](httplib::Server& s) {
    page(s, "/index.html",
         "<p>Editor</p><script>window.webkit.messageHandlers.setting_saved.postMessage('mine');</script>");
  });
  const std::string editorPage = editor.address("/index.html");
  PageServer hostile([&](httplib::Server& s) {
    page(s, "/video.html",
         "<p>Video</p><script>"
         "window.webkit.messageHandlers.setting_saved.postMessage('{\"breakAfterMinutes\": 1}');"
         // The bridge's own envelope, claiming the editor's address and main frame.
         "window.top.postMessage({quorvelScriptMessage: {name: 'setting_saved', body: '\"forged\"', "
         "frameUrl: '" +
             editorPage +
             "', main: true}}, '*');"
             "history.pushState({}, '', '/index.html');"
             "window.webkit.messageHandlers.setting_saved.postMessage('after a push');"
             "</script>");
  });
  const std::string hostilePage = hostile.address("/video.html");
  std::vector<ui::ScriptMessage> toEditor, toVideo;
  first->addScriptMessageHandler("setting_saved", [&](const ui::ScriptMessage& m) { toEditor.push_back(m); });
  second->addScriptMessageHandler("setting_saved", [&](const ui::ScriptMessage& m) { toVideo.push_back(m); });
  ASSERT_TRUE(shows(*first, editorPage, "Editor"));
  ASSERT_TRUE(shows(*second, hostilePage, "Video"));
  ASSERT_TRUE(waitUntil([&] { return toVideo.size() >= 3; }))
      << toVideo.size() << " posts of the video page came";
  waitUntil([] { return false; }, 1);

  ASSERT_EQ(toEditor.size(), 1u);
  EXPECT_EQ(toEditor[0].body, os::Value::string("mine"));
  EXPECT_EQ(toEditor[0].frameUrl, editorPage);
  ASSERT_EQ(toVideo.size(), 3u);
  for (const ui::ScriptMessage& m : toVideo) {
    SCOPED_TRACE(m.frameUrl);
    EXPECT_TRUE(m.isMainFrame);
    EXPECT_EQ(m.frameUrl.rfind("http://127.0.0.1:" + std::to_string(hostile.port) + "/", 0), 0u);
  }
  EXPECT_EQ(toVideo[1].body, os::Value::string("forged"));
}

// A helper of the test's own (this test program, below) that reports what a real one never
// would: a main frame's post from a document other than the one the page committed. The program
// takes the posts of the committed document and of sub-frames, and drops that one.
TEST_F(WebHelperTest, TheProgramTakesAMainFramesPostOnlyFromTheDocumentThePageCommitted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  desktop::useWebHelper(fakeHelper(dir, "FakeWebHelperChild.ReportsAPostOfAnotherDocument"));
  std::vector<ui::ScriptMessage> messages;
  first->addScriptMessageHandler("setting_saved", [&](const ui::ScriptMessage& m) { messages.push_back(m); });
  const std::string editorPage = "http://127.0.0.1:9/index.html";
  os::DispatchQueue::main().async([&] { first->load(editorPage); });
  const bool ended = waitUntil([&] {
    return std::any_of(messages.begin(), messages.end(),
                       [](const auto& m) { return m.body == os::Value::string("last"); });
  });
  desktop::useWebHelper("");
  ASSERT_TRUE(ended) << messages.size() << " messages came";
  std::vector<std::string> bodies;
  for (const auto& m : messages) bodies.push_back(m.body.asString() ? *m.body.asString() : "?");
  EXPECT_EQ(bodies, (std::vector<std::string>{"from a frame", "honest", "last"}));
  EXPECT_EQ(messages[0].frameUrl, "http://127.0.0.1:1");
  EXPECT_FALSE(messages[0].isMainFrame);
  EXPECT_EQ(messages[1].frameUrl, editorPage);
  EXPECT_TRUE(messages[1].isMainFrame);
}

// AddressSanitizer keeps what is freed, up to its quarantine (256 MB unless told), before reuse.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFreedButKept = 256L << 20;
#else
constexpr long kFreedButKept = 0;
#endif

// A helper that says it is ready, then writes without pause: a thousand small frames a write, or
// one frame of nearly the largest size after another. The main loop turns on all the while (a
// timer of the test's fires again and again, with only a little of the flood between two of its
// firings), the program's memory stays within bounds, and the helper is ended as a dead one is:
// its page shows its address, before the helper has written its whole flood.
TEST_F(WebHelperTest, AHelperThatFloodsItsChannelIsEndedWhileTheMainLoopTurnsOn) {
  struct Flood {
    const char* kind;
    int64_t writes;            // the whole flood, unless it is ended first
    int64_t mostBetweenTicks;  // of its writes between two firings of the timer
  };
  for (const Flood& flood : {Flood{"small", 400, 100}, Flood{"large", 24, 12}}) {
    SCOPED_TRACE(flood.kind);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string progress = dir.filePath("progress").toStdString();
    desktop::useWebHelper(fakeHelper(dir, "FakeWebHelperChild.Floods",
                                     {std::string("QUORVEL_FAKE_WEB_FLOOD=") + flood.kind,
                                      "QUORVEL_FAKE_WEB_WRITES=" + std::to_string(flood.writes),
                                      "QUORVEL_FAKE_WEB_PROGRESS=" + progress}));
    auto written = [&progress] { return std::atoll(fileText(progress).c_str()); };
    const long before = residentBytes();
    long most = before;
    std::vector<int64_t> atTicks;
    auto tick = os::Timer::make(0.02, true, [&](os::Timer&) {
      atTicks.push_back(written());
      most = std::max(most, residentBytes());
    });
    host.threads().mainLoop().add(tick, os::RunLoopMode::Common);
    const std::string address = std::string("http://127.0.0.1:9/") + flood.kind + ".html";
    os::DispatchQueue::main().async([this, address] { first->load(address); });
    // Only a flood the program reads faster than the allowance refills is one: the wait is the
    // flood's own length, whatever this machine's speed (a sanitized build parses slowly).
    waitUntil([&] { return panelText(*first) == stopped(address) || written() >= flood.writes; }, 300);
    const bool lost = waitUntil([&] { return panelText(*first) == stopped(address); });
    const bool reaped = waitUntil([] { return fakeHelpers() == 0; }, 20);
    tick->invalidate();
    desktop::useWebHelper("");
    ASSERT_TRUE(lost) << "the flooding helper still serves its page after " << written() << " writes";
    EXPECT_TRUE(reaped);
    EXPECT_GT(written(), 0);
    EXPECT_LT(written(), flood.writes) << "the whole flood was taken";
    int64_t gap = 0;
    for (size_t i = 1; i < atTicks.size(); ++i) gap = std::max(gap, atTicks[i] - atTicks[i - 1]);
    EXPECT_LE(gap, flood.mostBetweenTicks) << "the main loop stood still while the helper flooded";
    EXPECT_LT(most - before, (256L << 20) + kFreedButKept)
        << "memory grew by " << (most - before) / (1 << 20) << " MB";
  }
  // The next page has a fresh helper.
  os::DispatchQueue::main().async([&] { first->load("http://127.0.0.1:9/other.html"); });
  EXPECT_TRUE(waitUntil([&] { return webHelpers().size() == 1; }));
}

TEST(FakeWebHelperChild, Floods) {
  if (!std::getenv("QUORVEL_FAKE_WEB_HELPER")) GTEST_SKIP() << "run by the test above as its helper";
  const bool large = std::string_view(std::getenv("QUORVEL_FAKE_WEB_FLOOD")) == "large";
  const int64_t writes = std::atoll(std::getenv("QUORVEL_FAKE_WEB_WRITES"));
  const int progress = ::open(std::getenv("QUORVEL_FAKE_WEB_PROGRESS"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(progress, 0);
  ASSERT_TRUE(tell(web::Ready{}));
  int64_t page = -1;
  ASSERT_TRUE(readUntil([&](const web::ToHelper& m) {
    if (const auto* made = std::get_if<web::Page>(&m)) page = made->page;
    const auto* load = std::get_if<web::Load>(&m);
    return load && load->url != ui::kBlankPageAddress;
  }));
  std::string bytes;
  if (large) {
    bytes = os::frame(
        web::write(web::Message{page, "flood", std::string(desktop::kMaxWebChannelMessageBytes - 200, 'a'),
                                "http://127.0.0.1:9", false}));
  } else {
    for (int i = 0; i < 1000; ++i)
      bytes +=
          os::frame(web::write(web::Committed{page, "http://127.0.0.1:9/flood.html#" + std::to_string(i)}));
  }
  for (int64_t done = 0; done < writes;) {
    if (!sendWhole(bytes)) return;
    const std::string count = std::to_string(++done) + "\n";
    ASSERT_EQ(pwrite(progress, count.data(), count.size(), 0), static_cast<ssize_t>(count.size()));
  }
  // The whole flood is out: it waits, as a helper that lives on, until the program goes.
  readUntil([](const web::ToHelper&) { return false; });
}

// The fake helper, run by a test above in a process of its own on the channel's descriptor.
TEST(FakeWebHelperChild, ReportsAPostOfAnotherDocument) {
  if (!std::getenv("QUORVEL_FAKE_WEB_HELPER")) GTEST_SKIP() << "run by the test above as its helper";
  auto send = [](const web::ToProgram& m) { ASSERT_TRUE(tell(m)); };
  auto post = [&](int64_t page, const char* body, const std::string& frameUrl, bool mainFrame) {
    send(web::Message{page, "setting_saved", json(body).dump(), frameUrl, mainFrame});
  };
  send(web::Ready{});
  readUntil([&](const web::ToHelper& m) {
    if (std::holds_alternative<web::Quit>(m)) return true;
    const auto* load = std::get_if<web::Load>(&m);
    if (!load || load->url == ui::kBlankPageAddress) return false;
    const std::string url = load->url;
    const int64_t page = load->page;
    send(web::Committed{page, url});
    send(web::Finished{page, url});
    post(page, "from another document", "http://127.0.0.1:2/index.html", true);
    post(page, "from a frame", "http://127.0.0.1:1", false);
    post(page, "honest", url, true);
    post(page, "last", url + "#end", true);
    return false;
  });
}

// A helper (replaced, or taken over by its page) that names for its page a window not its own:
// the program's cover, or another application's. On Qt's X11 platform under a window manager,
// neither is taken into the page, and neither is hidden or moved when the page goes.
TEST(WebHelperWindows, AWindowTheHelperDidNotMakeIsNeitherTakenInNorHidden) {
  runUnderWindowManager("WebHelperWindowsChild.*");
}

class WebHelperWindowsChild : public WebHelperTest {
 protected:
  void SetUp() override {
    if (!std::getenv(kWindowManagerDisplay))
      GTEST_SKIP() << "run by WebHelperWindows in a process of its own";
    ensureQt(/*onDisplay=*/true);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    WebHelperTest::SetUp();
    setUp_ = true;
  }
  void TearDown() override {
    if (setUp_) WebHelperTest::TearDown();
  }
  bool setUp_ = false;
};

TEST_F(WebHelperWindowsChild, TheCoverAndAnotherApplicationsWindowStayWhereTheyAre) {
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  auto cover = shownWindow(ui::Rect(700, 100, 300, 200));
  QWidget* coverWidget = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    coverWidget = engine.presenter.renderer().widgetFor(*cover);
    return coverWidget && coverWidget->isVisible();
  }));
  // Another application's window, which no window manager frames.
  linuxhost::testing::XConnection other(std::getenv(kWindowManagerDisplay));
  ASSERT_TRUE(other.connected());
  const xcb_window_t foreign = xcb_generate_id(other.connection());
  const uint32_t overrideRedirect = 1;
  xcb_create_window(other.connection(), XCB_COPY_FROM_PARENT, foreign, other.root(), 20, 500, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  xcb_map_window(other.connection(), foreign);
  other.sync();
  auto parentOf = [&](xcb_window_t w) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
    free(tree);
    return parent;
  };
  struct Case {
    const char* name;
    xcb_window_t window;
  };
  for (const Case& named : {Case{"the cover", static_cast<xcb_window_t>(coverWidget->winId())},
                            Case{"another application's window", foreign}}) {
    SCOPED_TRACE(named.name);
    // Qt shows the cover at once; the window manager maps it when it gets to it.
    ASSERT_TRUE(waitUntil([&] { return other.isMapped(named.window); }));
    const xcb_window_t parent = parentOf(named.window);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string closed = dir.filePath("closed").toStdString();
    desktop::useWebHelper(fakeHelper(
        dir, "FakeWebHelperChild.NamesAWindowNotItsOwn",
        {"QUORVEL_FAKE_WEB_WINDOW=" + std::to_string(named.window), "QUORVEL_FAKE_WEB_PROGRESS=" + closed}));
    bool finished = false;
    first->didFinishNavigation = [&](const std::string&) { finished = true; };
    os::DispatchQueue::main().async([&] {
      first->setHidden(false);
      first->load("http://127.0.0.1:9/video.html");
    });
    const bool loaded = waitUntil([&] { return finished; });
    // Until the server has done what Qt asked of it so far.
    auto settled = [&] { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    settled();
    EXPECT_TRUE(loaded) << "the helper's page never finished";
    EXPECT_EQ(parentOf(named.window), parent) << "taken into the page";
    // The page goes, as the habit's video page does when its timer ends.
    os::DispatchQueue::main().async([&] {
      first->load(ui::kBlankPageAddress);
      first->setHidden(true);
    });
    EXPECT_TRUE(waitUntil([&] { return fileText(closed) == "closed"; })) << "the page never closed";
    settled();
    EXPECT_TRUE(other.isMapped(named.window)) << "hidden as the page went";
    EXPECT_EQ(parentOf(named.window), parent) << "moved as the page went";
    first->didFinishNavigation = nullptr;
    desktop::useWebHelper("");
    EXPECT_TRUE(waitUntil([] { return fakeHelpers() == 0; }, 20));
  }
  reportPassedUnderWindowManager();
}

// The fake helper, run by the test above: names `QUORVEL_FAKE_WEB_WINDOW` as its page's window,
// and says in `QUORVEL_FAKE_WEB_PROGRESS` when the program closed the page.
TEST(FakeWebHelperChild, NamesAWindowNotItsOwn) {
  if (!std::getenv("QUORVEL_FAKE_WEB_HELPER")) GTEST_SKIP() << "run by the test above as its helper";
  const int64_t window = std::atoll(std::getenv("QUORVEL_FAKE_WEB_WINDOW"));
  const std::string progress = std::getenv("QUORVEL_FAKE_WEB_PROGRESS");
  auto send = [](const web::ToProgram& m) { ASSERT_TRUE(tell(m)); };
  send(web::Ready{});
  readUntil([&](const web::ToHelper& m) {
    if (std::holds_alternative<web::Quit>(m)) return true;
    if (std::holds_alternative<web::Close>(m)) std::ofstream(progress) << "closed";
    const auto* load = std::get_if<web::Load>(&m);
    if (!load || load->url == ui::kBlankPageAddress) return false;
    send(web::Window{load->page, window});
    send(web::Committed{load->page, load->url});
    send(web::Finished{load->page, load->url});
    return false;
  });
}

// Where the program cannot take the helper's window into its own (Wayland: any display platform
// but X11 and off screen), web views show their addresses: no helper is started, and the reason is
// said once. The checks run in a child on Qt's "minimal" platform.
TEST(WebPagesOffX11, NoHelperStartsAndTheReasonIsSaidOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string log = dir.filePath("child.log").toStdString();
  const pid_t child = spawnLogged({"/proc/self/exe", "--gtest_filter=WebPagesOffX11Child.*"},
                                  {"QT_QPA_PLATFORM=minimal", "QUORVEL_TEST_OFF_X11=1"}, log);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string said = fileText(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
  const std::string reason = "quorvel: web views show their addresses only: web pages are shown on X11 only";
  const size_t first = said.find(reason);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(reason, first + 1), std::string::npos) << "said more than once:\n" << said;
}

TEST(WebPagesOffX11Child, WebViewsHaveNoEngine) {
  if (!std::getenv("QUORVEL_TEST_OFF_X11")) GTEST_SKIP() << "run by WebPagesOffX11 in a process of its own";
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  testApplication() = new QApplication(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "minimal");
  EXPECT_EQ(desktop::webEngine(), nullptr);
  EXPECT_EQ(desktop::webEngine(), nullptr);
  EXPECT_TRUE(webHelpers().empty());
}

}  // namespace
}  // namespace desktoptest
