// The Settings tab in a window of its own, drawn by the presenter with the real web engine: its
// own editor page from the bundle, or the test page of the fixtures served by the test on
// 127.0.0.1. The program's web site is out of reach here, as on a machine without a network: a
// save is checked against the bundle's copy of the schema. A person's click and typing, played
// through XTest, reach the page on an X server and openbox of the test's own.
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/preferences/selectJsonVc.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "platform/desktop/input.h"
#include "platform/linux/http_client.h"
#include "platform/os/defaults.h"
#include "platform/os/files.h"
#include "platform/ui/alert.h"
#include "platform/ui/control.h"
#include "platform/ui/window.h"
#include "tests/desktop/frontend_host.h"
#include "tests/desktop/web_engine_fixture.h"
#include "tests/desktop/window_manager.h"

namespace desktoptest {
namespace {

using nlohmann::json;

class RecordingConsole : public os::Console {
 public:
  void print(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool printed(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class MemoryStore : public os::DefaultsStore {
 public:
  std::map<std::string, os::Value> load() override { return {}; }
  bool save(const std::map<std::string, os::Value>&) override { return true; }
};

// What the tab needs of a host: its console, defaults, the disk, the system's applications folder,
// the real network for the schema, and sheets, which are only recorded.
class SettingsHost : public FrontEndHost {
 public:
  explicit SettingsHost(std::string applicationsFolder) {
    folders_.systemApplications = std::move(applicationsFolder);
  }
  os::Console& console() override { return console_; }
  os::UserDefaults& defaults() override { return defaults_; }
  os::FileSystem& files() override { return files_; }
  const os::Folders& folders() const override { return folders_; }
  os::Network& network() override { return *curl; }
  void beginSheetAlert(ui::Alert& alert, ui::Window&, std::function<void(int)> completion) override {
    sheets.push_back(alert.messageText);
    informatives.push_back(alert.informativeText);
    // Its one button, as a person ends it, after the sheet has come up.
    if (answerSheets && completion) os::DispatchQueue::main().async([completion] { completion(0); });
  }

  RecordingConsole console_;
  std::unique_ptr<linuxhost::CurlNetwork> curl;
  std::vector<std::string> sheets;
  std::vector<std::string> informatives;
  bool answerSheets = false;

 private:
  MemoryStore store_;
  os::UserDefaults defaults_{store_};
  os::FileSystem files_;
  os::Folders folders_;
};

json bundledDocument() {
  os::FileSystem files;
  return json::parse(files.contents(QUORVEL_RESOURCES_DIR "/settings.json").value_or("null"), nullptr, false);
}

std::string fixturePage() {
  os::FileSystem files;
  return files.contents(QUORVEL_FIXTURES_DIR "/settings_editor/index.html").value_or("");
}

// The fixture page at "/index.html".
void editorPage(httplib::Server& s) {
  const std::string html = fixturePage();
  EXPECT_FALSE(html.empty()) << "the settings editor's test page is missing";
  page(s, "/index.html", html);
}

class SettingsEditorEngineTest : public ::testing::Test {
 protected:
  const json document = {
      {"morningHabits", json::array({{{"name", "</script><b>Water</b>\u2028"}, {"duration", 60}}})},
      {"eveningHabits", json::array()},
  };

  void SetUp() override {
    ensureQt();
    ASSERT_TRUE(files.createDirectory(applications));
    ASSERT_TRUE(files.writeFile(applications + "/org.gnome.Calculator.desktop", "[Desktop Entry]\n"));
    ASSERT_TRUE(files.writeFile(applications + "/notes.txt", ""));
    os::Host::install(&host);
    ui::Application::launch(ui::Program{});
    host.curl = std::make_unique<linuxhost::CurlNetwork>();
    engine.attach();
    host.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(document.dump()));
  }
  void TearDown() override {
    engine.detach();
    tab.reset();
    window.reset();
    app::resetProgramState();
    host.curl.reset();
    ui::Application::end();
    os::Host::install(nullptr);
    files.removeItem(folder);
  }

  // The tab at `editorPageUrl` (none: its own), in its web-editor layout (the page is loaded once
  // it shows).
  void openTab(const std::optional<std::string>& editorPageUrl = std::nullopt) {
    window = std::make_shared<ui::Window>(ui::Rect(100, 100, 640, 420));
    window->makeKeyAndOrderFront();
    tab = std::make_shared<app::selectJsonVc>();
    if (editorPageUrl) tab->editorPageUrl = *editorPageUrl;
    window->setContentViewController(tab);
    tab->btnEditSettings->performClick();
    ASSERT_EQ(tab->layout(), app::selectJsonVc::Layout::webEditor);
  }

  // Whether the page's element `id` comes to show `text`.
  bool pageShows(const std::string& id, const std::string& text) {
    return engine.scriptBecomes(*tab->webview, "document.getElementById('" + id + "').textContent",
                                os::Value::string(text));
  }

  // The value of a script's result as text ("" for none).
  std::string pageText(const std::string& script) {
    auto r = engine.evaluate(*tab->webview, script);
    return r && r->value && r->value->asString() ? *r->value->asString() : std::string();
  }

  // A person types `text` into the page's field `id`.
  void typeInto(const std::string& id, const std::string& text) {
    engine.evaluate(*tab->webview, "(function () { var f = document.getElementById(" + json(id).dump() +
                                       "); f.value = " + json(text).dump() +
                                       "; f.dispatchEvent(new Event('input', {bubbles: true})); })();");
  }

  void click(const std::string& id) {
    engine.evaluate(*tab->webview, "document.getElementById(" + json(id).dump() + ").click();");
  }

  // The page's editor text.
  std::string pageDocument() {
    auto r = engine.evaluate(*tab->webview, "document.getElementById('document').value");
    return r && r->value && r->value->asString() ? *r->value->asString() : std::string();
  }

  // The console's lines, for a failure's message.
  std::string consoleText() {
    std::string out;
    for (const auto& l : host.console_.lines()) out += "  " + l + "\n";
    return out;
  }

  std::string storedText() { return host.defaults().string(app::kUserdefaultsSelectedJson).value_or(""); }

  std::string folder = "/tmp/quorvel-settings-editor-" + std::to_string(::getpid());
  std::string applications = folder + "/applications";
  os::FileSystem files;
  SettingsHost host{applications};
  EngineLoop engine{host.threads()};
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<app::selectJsonVc> tab;
};

TEST_F(SettingsEditorEngineTest, TheEditorPageGetsTheDocumentAndItsSaveIsTaken) {
  PageServer editor(editorPage);
  const std::string address = editor.address("/index.html");
  openTab(address);

  // The page was hidden when the tab appeared: both calls come once it has finished loading.
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page never got the document; console:\n"
                                                       << consoleText();
  EXPECT_EQ(tab->webview->committedUrl(), address);
  EXPECT_EQ(json::parse(pageDocument(), nullptr, false), document);
  EXPECT_TRUE(pageShows("apps", "1 applications: org.gnome.Calculator.desktop"));

  // The page's Save posts its text; the schema does not come, so the bundle's copy decides,
  // and it wants every section.
  const std::string edited = R"({"morningHabits": [], "eveningHabits": []})";
  engine.evaluate(*tab->webview, "document.getElementById('document').value = '" + edited +
                                     "'; document.getElementById('save').click();");
  ASSERT_TRUE(engine.waitUntil([&] { return !host.sheets.empty(); }))
      << "no sheet after the page's save; console:\n"
      << consoleText();
  EXPECT_TRUE(host.console_.printed(edited)) << consoleText();
  EXPECT_TRUE(
      host.console_.printed("the settings schema could not be downloaded: checked against the bundle's copy"))
      << consoleText();
  ASSERT_EQ(host.sheets.size(), 1u);
  EXPECT_NE(host.sheets[0].find("aren\u2019t valid"), std::string::npos) << host.sheets[0];
  EXPECT_EQ(host.informatives[0],
            "breakActivities: Missing required property 'breakActivities'.\n"
            "breakAfterMinutes: Missing required property 'breakAfterMinutes'.\n"
            "shutOffTime: Missing required property 'shutOffTime'.\n"
            "startTime: Missing required property 'startTime'.");
  EXPECT_EQ(tab->pendingSaves(), 0);
  EXPECT_FALSE(app::isGettingSchema);
  EXPECT_EQ(storedText(), document.dump());
}

// The helper that shows the editor's page ends (a crash, a kill): the page stopped, and pressing
// "Edit Settings" again, as a person does to get it back, starts a fresh helper with the page.
TEST_F(SettingsEditorEngineTest, EditSettingsAgainBringsBackAPageWhoseHelperEnded) {
  PageServer editor(editorPage);
  openTab(editor.address("/index.html"));
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << consoleText();
  ASSERT_EQ(webHelpers().size(), 1u);
  const int helper = webHelpers()[0];
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  ASSERT_TRUE(engine.waitUntil([&] { return tab->webview->pageStopped(); }, 20)) << "the page did not stop";

  tab->btnEditSettings->performClick();
  EXPECT_EQ(tab->layout(), app::selectJsonVc::Layout::webEditor);
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page did not come back; console:\n"
                                                       << consoleText();
  EXPECT_FALSE(tab->webview->pageStopped());
  ASSERT_EQ(webHelpers().size(), 1u);
  EXPECT_NE(webHelpers()[0], helper);
  EXPECT_EQ(json::parse(pageDocument(), nullptr, false), document);
}

TEST_F(SettingsEditorEngineTest, APostFromAnotherOriginIsRefused) {
  PageServer editor(editorPage);
  PageServer other(editorPage);
  const std::string elsewhere = other.address("/index.html");
  // The view shows the other origin's page; then the editor's address is set to the editor's own.
  openTab(elsewhere);
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page never got the document; console:\n"
                                                       << consoleText();
  tab->editorPageUrl = editor.address("/index.html");
  EXPECT_EQ(tab->webview->committedUrl(), elsewhere);

  engine.evaluate(*tab->webview, "document.getElementById('save').click();");
  ASSERT_TRUE(engine.waitUntil([&] {
    return host.console_.printed("setting_saved refused: not from the settings editor page");
  })) << "the post was not refused; console:\n"
      << consoleText();
  // Nothing follows: no schema asked for, no sheet, nothing stored.
  engine.waitUntil([] { return false; }, 1);
  EXPECT_FALSE(host.console_.printed("call back hua")) << consoleText();
  EXPECT_TRUE(host.sheets.empty());
  EXPECT_EQ(tab->pendingSaves(), 0);
  EXPECT_EQ(storedText(), document.dump());
}

// A page of another origin in another web view (an activity's video), served by the same helper
// as the editor page, has no way to post to the program, let alone as the editor.
TEST_F(SettingsEditorEngineTest, AHostilePageInAnotherViewCannotPostAsTheEditor) {
  PageServer editor(editorPage);
  PageServer hostile([](httplib::Server& s) {
    page(s, "/video.html",
         "<p>Video</p><script>"
         "var doc = JSON.stringify({morningHabits: [], eveningHabits: [], breakActivities: []});"
         "try { window.webkit.messageHandlers.setting_saved.postMessage(doc); } catch (e) {}"
         "window.top.postMessage({quorvelScriptMessage: {name: 'setting_saved', body: JSON.stringify(doc)}}, "
         "'*');"
         "try { qt.webChannelTransport.send('{}'); } catch (e) {}"
         "document.title = typeof window.webkit + ' ' + typeof qt;"
         "</script>");
  });
  openTab(editor.address("/index.html"));
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page never got the document; console:\n"
                                                       << consoleText();
  auto other = std::make_shared<ui::Window>(ui::Rect(760, 100, 320, 240));
  other->setContentView(ui::View::make(ui::Rect(0, 0, 320, 240)));
  other->makeKeyAndOrderFront();
  auto video = ui::WebView::make(ui::Rect(0, 0, 320, 240));
  other->contentView()->addSubview(video);
  os::DispatchQueue::main().async([&] { video->load(hostile.address("/video.html")); });
  EXPECT_TRUE(engine.scriptBecomes(*video, "document.title", os::Value::string("undefined undefined")));
  EXPECT_EQ(webHelpers().size(), 1u) << "the two pages are not the same helper's";
  engine.waitUntil([] { return false; }, 1);
  for (const std::string& line : host.console_.lines())
    EXPECT_EQ(line.find("setting_saved"), std::string::npos) << line;
  EXPECT_FALSE(host.console_.printed("call back hua")) << consoleText();
  EXPECT_TRUE(host.sheets.empty());
  EXPECT_EQ(storedText(), document.dump());
  video->removeFromSuperview();
  other->orderOut();
}

// Whatever the page posts as its save is answered, through the real engine: also a body the
// engine itself cannot read (a lone surrogate, a value nested too deep).
TEST_F(SettingsEditorEngineTest, EveryPostOfThePageIsAnswered) {
  PageServer editor(editorPage);
  openTab(editor.address("/index.html"));
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page never got the document; console:\n"
                                                       << consoleText();
  struct Case {
    const char* name;
    const char* body;  // a script's value, posted as it is
    const char* why;   // a part of the sheet's text
  };
  const Case cases[] = {
      {"NaN", "'NaN'", "parse error"},
      {"an empty text", "''", "unexpected end of input"},
      {"a lone surrogate in the text", "'\\ud800'", "surrogate"},
      {"a text nested too deep", "'['.repeat(300) + ']'.repeat(300)", "nested deeper than 256 levels"},
      {"a value nested too deep", "JSON.parse('['.repeat(300) + ']'.repeat(300))",
       "nested deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = host.sheets.size();
    engine.evaluate(*tab->webview,
                    std::string("window.webkit.messageHandlers.setting_saved.postMessage(") + c.body + ");");
    ASSERT_TRUE(engine.waitUntil([&] { return host.sheets.size() > before; })) << "no answer; console:\n"
                                                                               << consoleText();
    EXPECT_NE(host.sheets.back().find("aren\u2019t valid"), std::string::npos) << host.sheets.back();
    EXPECT_NE(host.informatives.back().find(c.why), std::string::npos) << host.informatives.back();
  }
  EXPECT_EQ(storedText(), document.dump());
  EXPECT_EQ(tab->pendingSaves(), 0);
}

// The page the program ships, in the real engine, offline: a person changes the break interval
// and a habit, saves, and what is stored is what the relaunched program reads.
TEST_F(SettingsEditorEngineTest, TheBundlesOwnPageEditsTheDayAndAHabitAndItsSaveIsStored) {
  json mine = bundledDocument();
  ASSERT_TRUE(mine.is_object());
  mine["theme"] = "dark";  // a member the page does not know
  mine["morningHabits"][0]["name"] = "</script><b>Water</b>";
  mine["morningHabits"][0]["colour"] = "blue";
  host.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(mine.dump()));
  openTab();
  EXPECT_EQ(tab->editorPageUrl.rfind("file:///", 0), 0u) << tab->editorPageUrl;
  ASSERT_TRUE(pageShows("status", "Your settings: change them, then Save."))
      << "the page never got the document; console:\n"
      << consoleText();
  // What came in shows as text, nothing of it as markup.
  EXPECT_EQ(pageText("document.getElementById('morningHabits.0.name').value"), "</script><b>Water</b>");
  EXPECT_EQ(pageText("String(document.querySelectorAll('main b').length)"), "0");
  EXPECT_EQ(pageText("document.getElementById('breakAfterMinutes').value"), "50");

  // What the program's validator refuses is named beside its field, in the program's words, and
  // nothing is sent.
  typeInto("startTime", "25:00");
  typeInto("breakAfterMinutes", "0");
  typeInto("morningHabits.0.name", "");
  click("save");
  EXPECT_TRUE(
      pageShows("startTime.error",
                "Start time \"25:00\" is not a time of day. Write the hour of the 24-hour clock, then "
                "the minutes and seconds if you like, separated by colons, such as \"07:30\" or "
                "\"21:00\"."))
      << consoleText();
  EXPECT_EQ(pageText("document.getElementById('breakAfterMinutes.error').textContent"),
            "Expected number greater than or equal to 1");
  EXPECT_EQ(pageText("document.getElementById('morningHabits.0.name.error').textContent"),
            "String should be no fewer than 1 characters in length.");
  EXPECT_EQ(pageText("document.getElementById('status').textContent"), "3 fields need a change.");
  engine.waitUntil([] { return false; }, 1);
  EXPECT_FALSE(host.console_.printed("call back hua")) << consoleText();
  EXPECT_TRUE(host.sheets.empty());

  typeInto("startTime", "07:00");
  typeInto("breakAfterMinutes", "20");
  typeInto("morningHabits.0.name", "Drink a big glass of water");
  typeInto("morningHabits.0.durationSeconds", "90");
  host.answerSheets = true;
  click("save");
  ASSERT_TRUE(engine.waitUntil([&] { return !storedText().empty() && storedText() != mine.dump(); }))
      << "nothing stored; sheets: " << host.sheets.size() << "; console:\n"
      << consoleText();
  EXPECT_EQ(host.sheets,
            std::vector<std::string>{"Your settings have been validated and will be applied now."});
  const json saved = json::parse(storedText());
  EXPECT_EQ(saved["breakAfterMinutes"], 20);
  EXPECT_EQ(saved["startTime"], "07:00");
  EXPECT_EQ(saved["theme"], "dark");
  EXPECT_EQ(saved["morningHabits"][0]["colour"], "blue");
  EXPECT_EQ(saved["eveningHabits"], mine["eveningHabits"]);

  // What the relaunched program reads.
  app::readSettingsJsonDictionary();
  EXPECT_EQ(app::breakAfterMinutes, 20);
  ASSERT_FALSE(app::arrAllMorningHabits.empty());
  EXPECT_EQ(app::arrAllMorningHabits[0].name, "Drink a big glass of water");
  EXPECT_EQ(app::arrAllMorningHabits[0].durationSeconds, 90);
}

// The page takes the mouse as a browser does: a person clicks into its field on the screen and
// types there, with the program's input filter on the application as the program has it.
TEST(SettingsEditorClicks, AClickIntoTheEditorPagesFieldTypesThereUnderAWindowManager) {
  runUnderWindowManager("SettingsEditorClickChild.*");
}

class SettingsEditorClickChild : public SettingsEditorEngineTest {
 protected:
  void SetUp() override {
    if (!std::getenv(kWindowManagerDisplay))
      GTEST_SKIP() << "run by SettingsEditorClicks in a process of its own";
    // The pages are drawn without the GPU, so no GL driver is loaded: one unloaded at the exit
    // leaves allocations a sanitized build's leak check cannot name.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    ensureQt(/*onDisplay=*/true);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    SettingsEditorEngineTest::SetUp();
    setUp_ = true;
  }
  void TearDown() override {
    if (setUp_) SettingsEditorEngineTest::TearDown();
  }
  bool setUp_ = false;
};

TEST_F(SettingsEditorClickChild, TheFieldClickedTakesTheKeys) {
  desktop::Renderer& renderer = engine.presenter.renderer();
  renderer.keyWindow = [] { return ui::Application::shared().keyWindow(); };
  desktop::Input input(renderer);
  host.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(bundledDocument().dump()));
  openTab();
  ASSERT_TRUE(pageShows("status", "Your settings: change them, then Save."))
      << "the page never got the document; console:\n"
      << consoleText();
  ASSERT_EQ(pageText("document.getElementById('breakAfterMinutes').value"), "50");
  QWidget* page = renderer.widgetFor(*tab->webview);
  ASSERT_NE(page, nullptr);
  // The field's centre on the screen, once the window manager has placed the window.
  const json box = json::parse(
      pageText("(function () { var r = document.getElementById('breakAfterMinutes').getBoundingClientRect();"
               " return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })()"),
      nullptr, false);
  ASSERT_TRUE(box.is_object()) << box.dump();
  engine.waitUntil([] { return false; }, 1);
  const QPoint centre = page->mapToGlobal(QPoint(box["x"].get<int>(), box["y"].get<int>()));

  linuxhost::testing::XConnection person(std::getenv(kWindowManagerDisplay));
  ASSERT_TRUE(person.connected());
  person.click(centre.x(), centre.y());
  EXPECT_TRUE(engine.scriptBecomes(*tab->webview, "document.activeElement ? document.activeElement.id : ''",
                                   os::Value::string("breakAfterMinutes"), 10))
      << "the click did not reach the page's field at " << centre.x() << "," << centre.y();
  person.type(XK_a, {XK_Control_L});
  person.type(XK_2);
  person.type(XK_5);
  EXPECT_TRUE(engine.scriptBecomes(*tab->webview, "document.getElementById('breakAfterMinutes').value",
                                   os::Value::string("25"), 10))
      << pageText("document.getElementById('breakAfterMinutes').value");
  reportPassedUnderWindowManager();
}

// The windows of other clients (the web helper's pages) inside `window`, at any depth.
std::vector<xcb_window_t> othersWindowsIn(xcb_connection_t* c, xcb_window_t window) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::vector<xcb_window_t> found;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    if ((children[i] & ~setup->resource_id_mask) != setup->resource_id_base) found.push_back(children[i]);
    for (xcb_window_t w : othersWindowsIn(c, children[i])) found.push_back(w);
  }
  free(tree);
  return found;
}

bool windowExists(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  free(r);
  return r != nullptr;
}

// The settings window closed and put away while its helper has not ended the page yet (here the
// helper is stopped): the page's window is the helper's, and outlives the window it showed in.
// Edit Settings in the window shown again loads the page afresh.
TEST_F(SettingsEditorClickChild, AWindowPutAwayLeavesThePagesWindowToItsHelper) {
  desktop::Renderer& renderer = engine.presenter.renderer();
  renderer.putAwayAfter = std::chrono::milliseconds(200);
  PageServer editor(editorPage);
  openTab(editor.address("/index.html"));
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << consoleText();
  QPointer<QWidget> top = renderer.widgetFor(*window);
  ASSERT_TRUE(top);
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  std::vector<xcb_window_t> pages;
  ASSERT_TRUE(engine.waitUntil([&] {
    pages = othersWindowsIn(c, static_cast<xcb_window_t>(top->winId()));
    return !pages.empty();
  })) << "no window of the helper's inside the settings window";
  ASSERT_EQ(webHelpers().size(), 1u);
  const int helper = webHelpers()[0];
  ASSERT_EQ(kill(helper, SIGSTOP), 0);
  os::DispatchQueue::main().async([&] { window->orderOut(); });
  const bool putAway = engine.waitUntil([&] { return top.isNull(); }, 10);
  std::vector<xcb_window_t> lost;
  for (xcb_window_t w : pages)
    if (!windowExists(c, w)) lost.push_back(w);
  ASSERT_EQ(kill(helper, SIGCONT), 0);
  ASSERT_TRUE(putAway) << "the closed window kept its widgets";
  EXPECT_TRUE(lost.empty()) << lost.size() << " of the helper's " << pages.size()
                            << " windows went with the settings window";

  os::DispatchQueue::main().async([&] {
    window->makeKeyAndOrderFront();
    tab->btnEditSettings->performClick();
  });
  ASSERT_TRUE(pageShows("status", "Settings loaded.")) << "the page did not come back; console:\n"
                                                       << consoleText();
  ASSERT_NE(renderer.widgetFor(*window), nullptr);
  EXPECT_FALSE(othersWindowsIn(c, static_cast<xcb_window_t>(renderer.widgetFor(*window)->winId())).empty());
  reportPassedUnderWindowManager();
}

}  // namespace
}  // namespace desktoptest
