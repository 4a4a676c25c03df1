// The Settings tab: what it hands the editor page and how, whom it listens to, and its two save
// paths against a schema served by the simulated network.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/cursorButton.h"
#include "app/preferences/preferencesTabViewController.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/preferences/selectJsonVc.h"
#include "app/preferences/settings_bridge.h"
#include "app/preferences/settings_validation.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/build_settings.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/defaults.h"
#include "platform/os/url.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/text_view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/small_disk.h"

namespace {

using nlohmann::json;
using support::habitJson;

const std::string kSchemaUrl = std::string(app::build_settings::kWebsiteUrl) + "/config/settings-schema.json";
// The bundle's own page, as the sim's bundle holds the checkout's resources.
const std::string kEditor =
    os::Url::fileUrl(std::string(QUORVEL_RESOURCES_DIR) + "/settings_editor/index.html").absoluteString;
const json kSchema = {{"type", "object"},
                      {"required", {"morningHabits"}},
                      {"properties", {{"morningHabits", {{"type", "array"}}}}}};

// --- the page's data: script-safe JSON ------------------------------------------------------------

TEST(SettingsBridge, ValuesReachTheScriptAsDataWhateverTheirTexts) {
  const json cases[] = {
      json{{"name", "</script><script>alert(1)</script>"}},
      json{{"name", "a & b <!-- c -->"}},
      json{{"line", "one\u2028two\u2029three"}},
      json::array({"\"quoted\"", "back\\slash", "\n", 1, 2.5, true, nullptr}),
      json{{"nested", {{"deeper", {"<", ">", "&"}}}}},
  };
  for (const json& value : cases) {
    SCOPED_TRACE(value.dump());
    for (int indent : {-1, 4}) {
      const std::string text = app::scriptSafeJson(value, indent);
      EXPECT_EQ(text.find_first_of("<>&"), std::string::npos);
      EXPECT_EQ(text.find("\u2028"), std::string::npos);
      EXPECT_EQ(text.find("\u2029"), std::string::npos);
      EXPECT_EQ(json::parse(text), value);
    }
  }
  EXPECT_EQ(app::scriptSafeJson(json{{"a", "<b>"}}), R"({"a":"\u003cb\u003e"})");
  // Bytes that are not UTF-8 do not stop the call.
  EXPECT_EQ(json::parse(app::scriptSafeJson(json(std::string("x\xFFy")))), json("x\uFFFDy"));
  EXPECT_EQ(app::scriptCall("f", json{{"k", 1}}), R"(f({"k":1});)");
  EXPECT_EQ(app::scriptCall("f", std::nullopt), "f();");
}

// --- whom the tab listens to ------------------------------------------------------------------------

TEST(SettingsBridge, EditorOrigins) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"https://settings.example.com/", "https://settings.example.com"},
      {"https://Settings.Example.com:443/x?y#z", "https://settings.example.com"},
      {"https://settings.example.com:8443/", "https://settings.example.com:8443"},
      {"http://settings.example.com/", std::nullopt},
      {"http://127.0.0.1:8080/editor.html", "http://127.0.0.1:8080"},
      {"http://localhost/", "http://localhost"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"http://127.0.0.1.example.com/", std::nullopt},
      {"https://user@settings.example.com/", std::nullopt},
      {"file:///tmp/editor.html", "file:///tmp/editor.html"},
      {"file://localhost/tmp/my%20editor.html?x=1#top", "file:///tmp/my editor.html"},
      {"file://files.example.com/tmp/editor.html", std::nullopt},
      {"file://user@/tmp/editor.html", std::nullopt},
      {"file:relative.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(app::editorOrigin(c.url), c.origin);
  }
  EXPECT_TRUE(app::sameEditorOrigin("https://settings.example.com/a/b", "https://settings.example.com/"));
  EXPECT_FALSE(
      app::sameEditorOrigin("https://settings.example.com.evil.test/", "https://settings.example.com/"));
  EXPECT_FALSE(app::sameEditorOrigin("http://settings.example.com/", "http://settings.example.com/"));
  // A local page admits itself and no other file.
  const std::string local = "file:///usr/share/quorvel/settings_editor/index.html";
  EXPECT_TRUE(app::sameEditorOrigin(local + "#saved", local));
  EXPECT_TRUE(app::sameEditorOrigin("file:///usr/share/quorvel/settings_editor/%69ndex.html", local));
  EXPECT_FALSE(app::sameEditorOrigin("file:///usr/share/quorvel/block_page/qvrl-focus.html", local));
  EXPECT_FALSE(app::sameEditorOrigin("file:///usr/share/quorvel/settings_editor/index.html/x", local));
  EXPECT_FALSE(app::sameEditorOrigin("https://usr/share/quorvel/settings_editor/index.html", local));
}

TEST(SettingsBridge, TheEditorPageIsTheBundlesOwnUnlessTheBuildNamesOne) {
  const bool built = *app::build_settings::kSettingsEditorUrl;
  {
    sim::MachineOptions options;
    options.resourcesPath = QUORVEL_RESOURCES_DIR;
    sim::SimHost host(options);
    EXPECT_EQ(app::settingsEditorPageUrl(), built ? app::build_settings::kSettingsEditorUrl : kEditor);
  }
  // A bundle without the page has no editor page to show.
  sim::SimHost empty{sim::MachineOptions{}};
  EXPECT_EQ(app::settingsEditorPageUrl(), built ? app::build_settings::kSettingsEditorUrl : "");
}

TEST(SettingsBridge, SettingMessagesComeOnlyFromTheEditorsMainFrame) {
  const std::string page = "https://settings.example.com/";
  const std::string body = R"({"morningHabits":[]})";
  struct Case {
    const char* name;
    std::string frameUrl;
    bool isMainFrame;
    std::string committed;
    os::Value body;
    bool accepted;
  };
  const Case cases[] = {
      {"the editor page", page + "#saved", true, page, os::Value::string(body), true},
      {"a sub-frame of the editor's origin", page, false, page, os::Value::string(body), false},
      {"a frame of another origin", "https://ads.example.net/", true, page, os::Value::string(body), false},
      {"after the page left the origin", page, true, "https://evil.example/", os::Value::string(body), false},
      {"nothing committed yet", page, true, "", os::Value::string(body), false},
      {"a body that is no text", page, true, page, os::Value::integer(1), false},
      {"1 MB exactly", page, true, page, os::Value::string(std::string(app::kMaxSettingMessageBytes, ' ')),
       true},
      {"over 1 MB", page, true, page, os::Value::string(std::string(app::kMaxSettingMessageBytes + 1, ' ')),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptMessage m{"setting_saved", c.body, c.frameUrl, c.isMainFrame};
    EXPECT_EQ(app::acceptsSettingMessage(m, c.committed, page), c.accepted);
  }
}

// --- the texts and the applications -----------------------------------------------------------------

TEST(SettingsEditorTexts, TheSettingsSiteHint) {
  struct Case {
    const char* name;
    std::optional<std::string> visit;
    std::optional<std::string> url;
    // (text, underlined) runs; empty: the built-in hint stays.
    std::vector<std::pair<std::string, bool>> runs;
  };
  const Case cases[] = {
      {"placeholder inside",
       "Visit <SETTINGURL> now",
       "example.com/gen",
       {{"Visit ", false}, {"example.com/gen", true}, {" now", false}}},
      {"placeholder first",
       "<SETTINGURL> to generate",
       "example.com/gen",
       {{"example.com/gen", true}, {" to generate", false}}},
      {"twice", "<SETTINGURL>/<SETTINGURL>", "x", {{"x", true}, {"/", false}, {"x", true}}},
      // Found ignoring case, split respecting it: the text shows as written, without the address.
      {"other letter case", "Visit <settingUrl>", "example.com/gen", {{"Visit <settingUrl>", false}}},
      {"no placeholder", "Visit us", "example.com/gen", {}},
      {"no address", "Visit <SETTINGURL>", std::nullopt, {}},
      {"no visit text", std::nullopt, "example.com/gen", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ui::AttributedString> hint = app::settingsSiteHint(c.visit, c.url);
    if (c.runs.empty()) {
      EXPECT_FALSE(hint.has_value());
      continue;
    }
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(hint->alignment, ui::TextAlignment::center);
    ASSERT_EQ(hint->runs.size(), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(hint->runs[i].text, c.runs[i].first);
      EXPECT_EQ(hint->runs[i].underline, c.runs[i].second);
      EXPECT_EQ(hint->runs[i].foregroundColor, ui::Color::label());
    }
  }
}

TEST(SettingsEditorTexts, InstalledApplicationsAreTheDesktopEntriesOfTheSystemFolderThenTheUsers) {
  support::Harness h(support::bareProgram());
  const std::string folder = h.host().folders().systemApplications;
  for (const char* name : {"org.gnome.Calculator.desktop", "Firefox.desktop", "Shouting.DESKTOP",
                           ".hidden.desktop", "notes.desktop.bak", "readme.txt"})
    ASSERT_TRUE(h.writeFile(folder + "/" + name, "[Desktop Entry]\n"));
  EXPECT_EQ(app::installedApplicationsDocument(),
            (json{{"installedApps", {"Firefox.desktop", "org.gnome.Calculator.desktop"}}}));
  // The user's own entries follow; one of the system's name is listed once.
  const std::string own = h.host().folders().home + "/own-applications";
  for (const char* name : {"Zoom.desktop", "Firefox.desktop"})
    ASSERT_TRUE(h.writeFile(own + "/" + name, "[Desktop Entry]\n"));
  EXPECT_EQ(app::installedApplicationNames({folder, folder + "/missing", own}),
            (std::vector<std::string>{"Firefox.desktop", "org.gnome.Calculator.desktop", "Zoom.desktop"}));
  EXPECT_TRUE(app::installedApplicationNames({folder + "/missing"}).empty());
}

// --- the checks -------------------------------------------------------------------------------------

TEST(SettingsValidation, EditorTextsAndSchemaOutcomes) {
  EXPECT_EQ(app::straightenedQuotes("\u201Ca\u201D: \u201Db\u201C"), "\"a\": \"b\"");
  EXPECT_TRUE(app::readEditorText(R"({"a":1})").document.has_value());
  for (const char* text : {"[]", "3", "\"text\"", "null"}) {
    SCOPED_TRACE(text);
    app::EditorText read = app::readEditorText(text);
    EXPECT_FALSE(read.document.has_value());
    EXPECT_EQ(read.error, app::kNotAnObjectText);
  }
  app::EditorText broken = app::readEditorText(R"({"a":)");
  EXPECT_FALSE(broken.document.has_value());
  EXPECT_FALSE(broken.error.empty());

  EXPECT_EQ(app::validateSettings(json{{"morningHabits", json::array()}}, kSchema).outcome,
            app::SettingsCheck::Outcome::valid);
  app::SettingsCheck bad = app::validateSettings(json{{"morningHabits", 3}}, kSchema);
  EXPECT_EQ(bad.outcome, app::SettingsCheck::Outcome::notValid);
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_FALSE(bad.errors.front().message.empty());
  // A schema the validator cannot take is a failure, not a crash.
  app::SettingsCheck failed = app::validateSettings(json::object(), json{{"$ref", "#/definitions/none"}});
  EXPECT_EQ(failed.outcome, app::SettingsCheck::Outcome::failed);
  EXPECT_FALSE(failed.failure.empty());
}

// --- the tab on the simulated machine ---------------------------------------------------------------

class SettingsTabTest : public support::DayOfUseTest {
 protected:
  const json stored =
      support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                           json::array({habitJson("Walk", 30)}));

  void open(const std::function<void(support::Harness&)>& more = {}) {
    support::HarnessOptions o;
    o.start = "2024-01-02 10:00:00";
    launchUsedBefore(o, stored, "2024-01-02 07:30:00", more);
    onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kSettingsTabIndex); });
  }
  app::selectJsonVc& tab() { return *std::dynamic_pointer_cast<app::selectJsonVc>(app::selectJsonVcObj); }
  std::string storedText() { return h->defaults().string(app::kUserdefaultsSelectedJson).value_or(""); }
  int schemaRequests() {
    int n = 0;
    for (const auto& r : h->requests()) n += r.url == kSchemaUrl;
    return n;
  }
  std::vector<std::string> scripts() {
    std::vector<std::string> out;
    for (const auto& e : h->events("script")) out.push_back(e["script"]);
    return out;
  }
  std::vector<sim::Event> alerts() { return h->events("alert"); }
  void serveSchema(int status, const std::string& body, double delay = 0) {
    h->host().addRoute(sim::Route{"GET", kSchemaUrl, status, body, {}, std::nullopt, delay});
  }
  void post(const std::string& body, const std::string& frameUrl = {}, bool mainFrame = true) {
    sim::PagePost m{"setting_saved", json(body), std::nullopt, mainFrame};
    if (!frameUrl.empty()) m.frameUrl = frameUrl;
    EXPECT_EQ(h->driver().pagePosts("webview", m), "");
  }
  bool userClose() {
    bool closed = false;
    onMain([&] { closed = app::preferencesWindowControllerObj()->window()->performUserClose(); });
    return closed;
  }
};

TEST_F(SettingsTabTest, ThePageGetsTheDocumentAndTheApplicationsAsValuesOnlyAtItsOrigin) {
  json document = stored;
  document["morningHabits"][0]["name"] = "</script><b>Water</b>\u2028";
  open([&](support::Harness& m) {
    m.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(document.dump()));
    m.writeFile(m.host().folders().systemApplications + "/org.gnome.Calculator.desktop", "[Desktop Entry]\n");
  });
  EXPECT_EQ(tab().layout(), app::selectJsonVc::Layout::small);
  EXPECT_EQ(tab().webview->url(), kEditor);
  // The tab appeared before the page was up, so the calls come once it has finished loading.
  const std::vector<std::string> sent = scripts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], app::scriptCall("loadSettingsDataFromMac", document));
  EXPECT_EQ(sent[0].find('<'), std::string::npos);
  EXPECT_EQ(sent[1], app::scriptCall("LoadInstalledApps",
                                     json{{"installedApps", {"org.gnome.Calculator.desktop"}}}, 4));
  for (const auto& e : h->events("script")) EXPECT_EQ(e["url"], kEditor);

  // Once another origin is shown the page gets nothing, however often the tab appears.
  onMain([this] { tab().webview->pageDidCommit("https://evil.example/"); });
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_TRUE(h->click("tab2"));
  EXPECT_EQ(scripts().size(), 2u);
  onMain([this] { tab().webview->pageDidCommit(kEditor); });
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_TRUE(h->click("tab2"));
  EXPECT_EQ(scripts().size(), 4u);
}

TEST_F(SettingsTabTest, AStoredTextThatIsNoJsonIsSentAsNoArgument) {
  open([](support::Harness& m) {
    m.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string("{oops"));
  });
  ASSERT_FALSE(scripts().empty());
  EXPECT_EQ(scripts()[0], "loadSettingsDataFromMac();");
  EXPECT_EQ(tab().textViewJson->string(), "{oops");
}

TEST_F(SettingsTabTest, ThePageNeverLeavesTheEditorsOrigin) {
  open();
  EXPECT_EQ(h->driver().pageNavigates("webview", {kEditor + "#help", true, true}), "");
  EXPECT_EQ(h->driver().pageNavigates("webview", {"https://evil.example/phish", true, true}), "");
  EXPECT_EQ(h->driver().pageNavigates("webview", {"https://ads.example.net/frame", false, false}), "");
  EXPECT_EQ(h->driver().pageNavigates("webview", {"mailto:someone@example.com", true, true}), "");
  const auto navigations = h->events("navigation");
  ASSERT_EQ(navigations.size(), 4u);
  EXPECT_EQ(navigations[0]["policy"], "allow");
  EXPECT_EQ(navigations[1]["policy"], "cancel");
  EXPECT_EQ(navigations[2]["policy"], "cancel");
  EXPECT_EQ(navigations[3]["policy"], "cancel");
  // Only the main frame's web address goes to the system browser.
  const auto opened = h->platformOperations("openUrl");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["url"], "https://evil.example/phish");
  EXPECT_EQ(tab().webview->committedUrl(), kEditor + "#help");
}

TEST_F(SettingsTabTest, SaveFollowsTheText) {
  open();
  EXPECT_TRUE(h->click("btnAdvanced"));
  EXPECT_EQ(tab().layout(), app::selectJsonVc::Layout::textEditor);
  EXPECT_FALSE(tab().btnSave->isEnabled());
  EXPECT_TRUE(h->type("textViewJson", ""));
  EXPECT_FALSE(tab().btnSave->isEnabled());
  EXPECT_TRUE(h->type("textViewJson", "{"));
  EXPECT_TRUE(tab().btnSave->isEnabled());
  // Leaving and coming back drops the edit.
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_TRUE(h->click("tab2"));
  EXPECT_EQ(tab().textViewJson->string(), storedText());
  EXPECT_FALSE(tab().btnSave->isEnabled());
}

// A start time moved at the Save moves the night's stored dates with it: the night postponed at
// 21:00 stays postponed until the new start, no screen of the night comes between the old start
// and the new one, and the next night comes as every night does.
TEST_F(SettingsTabTest, AStartTimeSavedAtNightMovesTheNightsDatesWithIt) {
  support::HarnessOptions o;
  o.start = "2024-01-02 20:59:55";
  launchUsedBefore(o, stored, "2024-01-02 07:30:00");
  h->advance(10);
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  // The way out of the night, then the settings.
  ASSERT_TRUE(h->key(ui::KeyCode::escape,
                     ui::ModifierFlags::control | ui::ModifierFlags::shift | ui::ModifierFlags::command));
  ASSERT_FALSE(blockingWindowVisible());
  onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kSettingsTabIndex); });
  serveSchema(200, kSchema.dump());
  ASSERT_TRUE(h->click("btnAdvanced"));
  json later = stored;
  later["startTime"] = "07:31";
  ASSERT_TRUE(h->type("textViewJson", later.dump()));
  ASSERT_TRUE(h->click("btnSave"));
  const int before = h->instance();
  h->advance(2);
  ASSERT_EQ(h->platformOperations("relaunch").size(), 1u);
  ASSERT_TRUE(h->isRunning());
  ASSERT_GT(h->instance(), before) << "the program relaunched with the new times";

  ASSERT_TRUE(h->advanceTo("2024-01-03 07:30:40"));
  EXPECT_FALSE(blockingWindowVisible()) << "a screen of the night came between the two starts";
  EXPECT_NE(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  ASSERT_TRUE(h->advanceTo("2024-01-03 07:31:30"));
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  ASSERT_TRUE(h->advanceTo("2024-01-03 21:00:30"));
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_) << "the next night";
}

TEST_F(SettingsTabTest, AValidTextIsStoredAsTypedAndTheProgramRelaunches) {
  open();
  serveSchema(200, kSchema.dump(), 2);
  EXPECT_TRUE(h->click("btnAdvanced"));
  const std::string curly = "{\u201CmorningHabits\u201D: [], \u201Cnote\u201D: \u201Ckept as typed\u201D}";
  const std::string straight = R"({"morningHabits": [], "note": "kept as typed"})";
  EXPECT_TRUE(h->type("textViewJson", curly));
  EXPECT_TRUE(h->click("btnSave"));
  EXPECT_EQ(tab().textViewJson->string(), straight);
  EXPECT_TRUE(app::isGettingSchema);
  EXPECT_FALSE(tab().btnSave->isEnabled());
  EXPECT_TRUE(tab().loader->isAnimating());
  EXPECT_FALSE(userClose());
  EXPECT_NE(storedText(), straight);
  h->advance(2);
  EXPECT_EQ(storedText(), straight);
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  EXPECT_TRUE(alerts().empty());
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_EQ(storedText(), straight);
}

TEST_F(SettingsTabTest, TextEditorFailures) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::pair<int, std::string>> schema;  // none: no fetch is made
    std::string message;
    std::string informative;
    bool reloads;  // OK shows the stored document again
  };
  const std::string notValid = std::string(
      "Sorry it seems like your settings aren\u2019t valid. Please generate "
      "settings at quorvel.example.com/settings");
  const Case cases[] = {
      {"not JSON", R"({"morningHabits": )", std::nullopt, notValid, "", false},
      {"an array", "[]", std::nullopt, notValid, app::kNotAnObjectText, false},
      {"errors", R"({"morningHabits": 3})", std::pair{200, kSchema.dump()}, notValid,
       "morningHabits: Value type not permitted by 'type' constraint.", true},
      // Without the site's schema the bundle's copy decides, and it wants every section.
      {"a 404", R"({"morningHabits": []})", std::pair{404, kSchema.dump()}, notValid, "", true},
      {"an array as schema", R"({"morningHabits": []})", std::pair{200, "[]"}, notValid, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    const std::string before = storedText();
    if (c.schema) serveSchema(c.schema->first, c.schema->second);
    EXPECT_TRUE(h->click("btnAdvanced"));
    EXPECT_TRUE(h->type("textViewJson", c.text));
    h->answerNextAlert(0);
    EXPECT_TRUE(h->click("btnSave"));
    h->advance(1);
    EXPECT_EQ(schemaRequests(), c.schema ? 1 : 0);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]["message"], c.message);
    if (!c.informative.empty()) {
      EXPECT_EQ(alerts()[0]["informative"], c.informative);
    }
    if (std::string(c.name) == "not JSON") {
      EXPECT_FALSE(std::string(alerts()[0]["informative"]).empty());
    }
    EXPECT_EQ(storedText(), before);
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
    EXPECT_FALSE(app::isGettingSchema);
    EXPECT_EQ(tab().textViewJson->string(), c.reloads ? before : c.text);
  }
}

// No route answers: the site is out of reach, as on a machine without a network.
TEST_F(SettingsTabTest, BothSavesWorkOfflineAgainstTheBundlesSchemaAndTheRelaunchUsesThem) {
  open();
  json edited = stored;
  edited["breakAfterMinutes"] = 25;
  edited["morningHabits"][0]["name"] = "Drink two glasses of water";
  EXPECT_TRUE(h->click("btnAdvanced"));
  EXPECT_TRUE(h->type("textViewJson", edited.dump(2)));
  EXPECT_TRUE(h->click("btnSave"));
  h->advance(1);
  EXPECT_EQ(schemaRequests(), 1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(storedText(), edited.dump(2));
  ASSERT_EQ(h->platformOperations("relaunch").size(), 1u);
  h->advance(1);
  ASSERT_EQ(h->instance(), 2);
  EXPECT_EQ(app::breakAfterMinutes, 25);
  ASSERT_FALSE(app::arrAllMorningHabits.empty());
  EXPECT_EQ(app::arrAllMorningHabits[0].name, "Drink two glasses of water");

  // The page's save, in the relaunched program.
  onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kSettingsTabIndex); });
  edited["breakAfterMinutes"] = 40;
  h->answerNextAlert(0);
  post(edited.dump());
  h->advance(1);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0]["message"], "Your settings have been validated and will be applied now.");
  EXPECT_EQ(storedText(), edited.dump(4));
  ASSERT_EQ(h->platformOperations("relaunch").size(), 2u);
  h->advance(1);
  ASSERT_EQ(h->instance(), 3);
  EXPECT_EQ(app::breakAfterMinutes, 40);
}

// A schema that lets any time through (the site's, here) does not let the program lose a day to
// one it cannot read: both saves refuse it with the sheet that says why, and store nothing. The
// forms the program reads ("7:" is 07:00) are saved, also against the bundle's own schema.
TEST_F(SettingsTabTest, BothSavesRefuseAWorkingTimeTheProgramCannotRead) {
  const std::string notValid = std::string(
      "Sorry it seems like your settings aren\u2019t valid. Please generate "
      "settings at quorvel.example.com/settings");
  struct Case {
    const char* what;
    bool page;
    const char* key;
    json value;
    const char* informative;  // empty: it is saved
  };
  const Case cases[] = {
      {"a start time in words, the text editor", false, "startTime", "seven",
       "Start time \"seven\" is not a time of day. Write the hour of the 24-hour clock, then the minutes and "
       "seconds if you like, separated by colons, such as \"07:30\" or \"21:00\"."},
      {"a shut-off time past the clock, the page", true, "shutOffTime", "24:30",
       "Shut-off time \"24:30\" is not a time of day. Write the hour of the 24-hour clock, then the minutes "
       "and seconds if you like, separated by colons, such as \"07:30\" or \"21:00\"."},
      {"a start time as a number, the page", true, "startTime", 7,
       "Start time \"7\" is not a time of day. Write the hour of the 24-hour clock, then the minutes and "
       "seconds if you like, separated by colons, such as \"07:30\" or \"21:00\"."},
      {"a blank inside, the text editor", false, "startTime", "7: 30",
       "Start time \"7: 30\" is not a time of day. Write the hour of the 24-hour clock, then the minutes and "
       "seconds if you like, separated by colons, such as \"07:30\" or \"21:00\"."},
      {"an hour and a colon, the text editor", false, "startTime", "7:", ""},
      {"an hour and a colon, the page", true, "startTime", "7:", ""},
  };
  for (bool siteAnswers : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (siteAnswers ? ", the site's lax schema" : ", the bundle's schema"));
      // The bundle's schema refuses what is no text by its type: the program's own words are
      // looked for where a schema lets the value through.
      if (!siteAnswers && !c.value.is_string()) continue;
      open();
      if (siteAnswers) serveSchema(200, kSchema.dump());
      const std::string before = storedText();
      json edited = stored;
      edited[c.key] = c.value;
      h->answerNextAlert(0);
      if (c.page) {
        post(edited.dump());
      } else {
        EXPECT_TRUE(h->click("btnAdvanced"));
        EXPECT_TRUE(h->type("textViewJson", edited.dump(2)));
        EXPECT_TRUE(h->click("btnSave"));
      }
      h->advance(1);
      if (!*c.informative) {
        EXPECT_NE(storedText(), before);
        EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
        continue;
      }
      ASSERT_EQ(alerts().size(), 1u);
      EXPECT_EQ(alerts()[0]["message"], notValid);
      // Said at its member, in place of what the schema says of it.
      EXPECT_EQ(alerts()[0]["informative"], std::string(c.key) + ": " + c.informative);
      EXPECT_EQ(storedText(), before);
      EXPECT_TRUE(h->platformOperations("relaunch").empty());
    }
  }

  // The page's own check before a save says it beside the field.
  open();
  serveSchema(200, kSchema.dump());
  json edited = stored;
  edited["startTime"] = "seven";
  sim::PagePost m{"setting_check", json(json{{"request", 1}, {"settings", edited}}.dump()), std::nullopt,
                  true};
  EXPECT_EQ(h->driver().pagePosts("webview", m), "");
  h->advance(1);
  std::optional<json> answer;
  for (const std::string& script : scripts())
    if (script.rfind("settingsChecked(", 0) == 0) answer = json::parse(script.substr(16, script.size() - 18));
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["outcome"], "notValid");
  EXPECT_EQ((*answer)["errors"][0]["path"], json::array({"startTime"}));
  EXPECT_EQ((*answer)["errors"][0]["message"], cases[0].informative);
}

// The page asks before it saves, and is told what the save would say: the same schema, the same
// validator, every error at its place. A check stores nothing, shows no sheet and keeps nothing
// waiting.
TEST_F(SettingsTabTest, ThePagesCheckIsAnsweredWithWhatTheSaveWouldSay) {
  open();
  serveSchema(200, kSchema.dump(), 1);
  const std::string before = storedText();
  auto check = [this](const json& body, const std::string& frameUrl = {}) {
    sim::PagePost m{"setting_check", json(body.is_string() ? body.get<std::string>() : body.dump()),
                    std::nullopt, true};
    if (!frameUrl.empty()) m.frameUrl = frameUrl;
    EXPECT_EQ(h->driver().pagePosts("webview", m), "");
  };
  // The answers the page was given, in order.
  auto answers = [this] {
    std::vector<json> out;
    for (const std::string& script : scripts())
      if (script.rfind("settingsChecked(", 0) == 0)
        out.push_back(json::parse(script.substr(16, script.size() - 18)));
    return out;
  };
  check(json{{"request", 1}, {"settings", {{"morningHabits", 3}, {"theme", "dark"}}}});
  check(json{{"request", 2}, {"settings", {{"morningHabits", json::array()}}}});
  // Nothing waits on a check: the window closes while the schema is on its way.
  EXPECT_FALSE(app::isGettingSchema);
  EXPECT_TRUE(answers().empty());
  h->advance(1);
  EXPECT_EQ(schemaRequests(), 2);
  ASSERT_EQ(answers().size(), 2u);
  EXPECT_EQ(answers()[0], json::parse(R"({"request": 1, "outcome": "notValid",
      "errors": [{"path": ["morningHabits"], "message": "Value type not permitted by 'type' constraint."}]})"));
  EXPECT_EQ(answers()[1], json::parse(R"({"request": 2, "outcome": "valid", "errors": []})"));

  // What cannot be checked is answered at once.
  check(json("{nope"));
  check(json{{"request", 3}, {"settings", json::array({1})}});
  h->advance(0.1);
  ASSERT_EQ(answers().size(), 4u);
  EXPECT_EQ(answers()[2]["request"], nullptr);
  EXPECT_EQ(answers()[2]["outcome"], "notValid");
  EXPECT_EQ(answers()[2]["errors"][0]["path"], json::array());
  EXPECT_NE(answers()[2]["errors"][0]["message"].get<std::string>().find("parse error"), std::string::npos);
  EXPECT_EQ(answers()[3],
            json({{"request", 3},
                  {"outcome", "notValid"},
                  {"errors", {{{"path", json::array()}, {"message", app::kNotAnObjectText}}}}}));
  EXPECT_EQ(schemaRequests(), 2);

  // Another page is neither checked nor told; a page that has gone is not told either.
  check(json{{"request", 4}, {"settings", {{"morningHabits", 3}}}}, "https://evil.example/");
  check(json{{"request", 5}, {"settings", {{"morningHabits", 3}}}});
  onMain([this] { tab().webview->pageDidCommit("https://evil.example/"); });
  h->advance(1);
  EXPECT_EQ(answers().size(), 4u);
  EXPECT_EQ(schemaRequests(), 3);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
}

// A schema from the site that the program cannot use stands aside as a missing one does: the
// bundle's copy decides every save, and the debug log says why the site's was not used.
TEST_F(SettingsTabTest, ASiteSchemaTheProgramCannotUseIsSetAsideForTheBundlesCopy) {
  struct Case {
    const char* name;
    const char* schema;
    const char* why;  // a part of the log line
  };
  const Case cases[] = {
      {"a look-ahead", R"x({"properties": {"startTime": {"type": "string", "pattern": "^(?=[0-9])"}}})x",
       "the pattern \"^(?=[0-9])\" cannot be used"},
      {"a reference to another document", R"({"$ref": "https://example.com/settings.json"})",
       "points outside"},
      {"a cycle",
       R"({"definitions": {"a": {"not": {"$ref": "#/definitions/a"}}}, "$ref": "#/definitions/a"})", "cycle"},
  };
  const std::string notValid =
      "Sorry it seems like your settings aren\u2019t valid. Please generate settings at "
      "quorvel.example.com/settings";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    serveSchema(200, c.schema);
    auto setAside = [this, &c] {
      int n = 0;
      for (const std::string& line : h->debugLog())
        n += line.find("The site's settings schema was set aside, the bundle's copy decides. ") !=
                 std::string::npos &&
             line.find(c.why) != std::string::npos;
      return n;
    };
    // What the bundle's copy refuses is told as its errors.
    EXPECT_TRUE(h->click("btnAdvanced"));
    EXPECT_TRUE(h->type("textViewJson", R"({"morningHabits": []})"));
    h->answerNextAlert(0);
    EXPECT_TRUE(h->click("btnSave"));
    h->advance(1);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]["message"], notValid);
    EXPECT_NE(std::string(alerts()[0]["informative"]).find("breakActivities: Missing required property"),
              std::string::npos);
    EXPECT_EQ(setAside(), 1);

    // What it takes is stored, from the page's save as from the text editor's.
    json edited = stored;
    edited["breakAfterMinutes"] = 35;
    h->answerNextAlert(0);
    post(edited.dump());
    h->advance(1);
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1]["message"], "Your settings have been validated and will be applied now.");
    EXPECT_EQ(storedText(), edited.dump(4));
    EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
    EXPECT_EQ(setAside(), 2);
  }
}

TEST_F(SettingsTabTest, ThePagesSaveIsStoredPrettyPrintedOnceConfirmed) {
  open();
  serveSchema(200, kSchema.dump());
  const json edited = {{"morningHabits", json::array({habitJson("Stretch", 120)})}, {"startTime", "08:00"}};
  const std::string before = storedText();
  h->answerNextAlertWith([&](ui::Alert& alert) {
    // Nothing is stored before the confirmation is ended.
    EXPECT_EQ(storedText(), before);
    EXPECT_EQ(alert.messageText, "Your settings have been validated and will be applied now.");
    return 0;
  });
  post(edited.dump());
  h->advance(1);
  EXPECT_EQ(storedText(), edited.dump(4));
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
}

// A break that comes while a sheet of the tab waits ends the sheet (its cover takes the screen).
// The page's confirmed save is applied as its OK would apply it, stored at once and relaunched
// once the break is over (a relaunch would end the break); the text editor's refused one keeps
// the text typed, which the OK would have thrown away.
TEST_F(SettingsTabTest, ABreakThatEndsASheetLosesNothingTheUserGaveIt) {
  // Waits inside the sheet's modal loop until the break's cover is up, which ends the sheet.
  auto breakComes = [this](ui::Alert&) {
    for (int minute = 0; minute < 60 && !app::isBlockingWindowVisible(); ++minute) h->advance(60);
    EXPECT_TRUE(app::isBlockingWindowVisible()) << "no break came";
    return 0;
  };
  open();
  serveSchema(200, kSchema.dump());
  const json edited = {{"morningHabits", json::array({habitJson("Stretch", 120)})}, {"startTime", "08:00"}};
  h->answerNextAlertWith(breakComes);
  post(edited.dump());
  h->advance(1);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0]["message"], "Your settings have been validated and will be applied now.");
  EXPECT_EQ(h->events("alertEnded").size(), 1u);
  EXPECT_EQ(storedText(), edited.dump(4));
  EXPECT_TRUE(app::isBlockingWindowVisible());
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
  // The break's walk started, done, and the machine unlocked.
  ASSERT_TRUE(h->click("btnMain"));
  h->advance(35);
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
  ASSERT_TRUE(h->click("btnMain"));
  h->advance(5);
  EXPECT_FALSE(app::isBlockingWindowVisible());
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);

  open();
  serveSchema(200, kSchema.dump());
  const std::string before = storedText();
  const std::string typed = R"({"morningHabits": 3})";
  EXPECT_TRUE(h->click("btnAdvanced"));
  EXPECT_TRUE(h->type("textViewJson", typed));
  h->answerNextAlertWith(breakComes);
  EXPECT_TRUE(h->click("btnSave"));
  h->advance(1);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(h->events("alertEnded").size(), 1u);
  EXPECT_EQ(tab().textViewJson->string(), typed);
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
}

// Every save the editor page posts is answered, whatever its body; a post from elsewhere is not
// taken. None of them asks for the schema or changes what is stored.
TEST_F(SettingsTabTest, EveryPostOfTheEditorPageIsAnsweredAndNoneOfAnotherPage) {
  const std::string notValid =
      "Sorry it seems like your settings aren\u2019t valid. Please generate settings at "
      "quorvel.example.com/settings";
  struct Case {
    const char* name;
    json body;
    std::string frameUrl;
    bool mainFrame;
    std::string message;      // "": no sheet
    std::string informative;  // a part of the sheet's text
  };
  const Case cases[] = {
      {"another origin", R"({"morningHabits":[]})", "https://evil.example/", true, "", ""},
      {"a sub-frame", R"({"morningHabits":[]})", "", false, "", ""},
      {"over 1 MB from another origin", std::string(app::kMaxSettingMessageBytes + 1, ' '),
       "https://evil.example/", true, "", ""},
      // The page's own save, too large to take.
      {"over 1 MB", std::string(app::kMaxSettingMessageBytes + 1, ' '), "", true,
       "Your settings could not be saved.", "They are larger than 1 MB."},
      {"not JSON", "{nope", "", true, notValid, "parse error"},
      {"nested deeper than 256 levels", std::string(257, '[') + std::string(257, ']'), "", true, notValid,
       "nested deeper than 256 levels"},
      {"NaN", "NaN", "", true, notValid, "parse error"},
      {"a lone surrogate", R"({"name": "\ud800"})", "", true, notValid, "surrogate"},
      {"an empty text", "", "", true, notValid, "unexpected end of input"},
      {"a body that is no text", 3, "", true, notValid, "unexpected end of input"},
      {"an array", "[1,2]", "", true, notValid, app::kNotAnObjectText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    serveSchema(200, kSchema.dump());
    const std::string before = storedText();
    if (!c.message.empty()) h->answerNextAlert(0);
    sim::PagePost m{"setting_saved", c.body, std::nullopt, c.mainFrame};
    if (!c.frameUrl.empty()) m.frameUrl = c.frameUrl;
    EXPECT_EQ(h->driver().pagePosts("webview", m), "");
    h->advance(1);
    EXPECT_EQ(schemaRequests(), 0);
    if (c.message.empty()) {
      EXPECT_TRUE(alerts().empty());
    } else {
      ASSERT_EQ(alerts().size(), 1u);
      EXPECT_EQ(alerts()[0]["message"], c.message);
      EXPECT_NE(std::string(alerts()[0]["informative"]).find(c.informative), std::string::npos)
          << std::string(alerts()[0]["informative"]);
    }
    EXPECT_EQ(storedText(), before);
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
    // What cannot be read is also in the debug log.
    const bool unreadable = c.message == notValid && c.informative != app::kNotAnObjectText;
    const std::vector<std::string> log = h->debugLog();
    EXPECT_EQ(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.find("The settings editor page sent settings that cannot be read: ") !=
                                   std::string::npos;
                          }),
              unreadable);
  }
}

// A full settings folder, on a real tmpfs: a valid document that cannot be stored is said to be
// unsaved, the program does not relaunch over the old one, the edits stay, and the next start
// reads the last good document.
TEST_F(SettingsTabTest, ADocumentThatCannotBeStoredIsSaidUnsavedAndKept) {
  const std::string typed = R"({"morningHabits": [], "note": ")" + std::string(20000, 'n') + R"("})";
  const json posted = {{"morningHabits", json::array()}, {"note", std::string(20000, 'p')}};
  struct Path {
    const char* name;
    std::function<void()> save;
    int sheets;  // the page's confirmation comes first
  };
  const Path paths[] = {
      {"the text editor",
       [this, &typed] {
         EXPECT_TRUE(h->click("btnAdvanced"));
         EXPECT_TRUE(h->type("textViewJson", typed));
         h->answerNextAlert(0);
         EXPECT_TRUE(h->click("btnSave"));
       },
       1},
      {"the page",
       [this, &posted] {
         h->answerNextAlert(0);
         h->answerNextAlert(0);
         post(posted.dump());
       },
       2},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    open();
    serveSchema(200, kSchema.dump());
    const std::string before = storedText();
    support::SmallDisk disk(h->host().folders().home + "/Library/Preferences");
    ASSERT_TRUE(disk.mounted()) << disk.error();
    ASSERT_TRUE(disk.fill());
    p.save();
    h->advance(1);
    ASSERT_EQ(static_cast<int>(alerts().size()), p.sheets);
    EXPECT_EQ(alerts().back()["message"], "Your settings could not be saved.");
    EXPECT_NE(std::string(alerts().back()["informative"]).find("No space left on device"), std::string::npos);
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
    EXPECT_EQ(storedText(), before);
    if (p.sheets == 1) {
      EXPECT_EQ(tab().textViewJson->string(), typed);
      EXPECT_TRUE(tab().btnSave->isEnabled());
    }
    // What the next start reads.
    const auto onDisk = os::PlistFileDefaultsStore(h->host().defaultsPath()).load();
    ASSERT_EQ(onDisk.count(app::kUserdefaultsSelectedJson), 1u);
    ASSERT_NE(onDisk.at(app::kUserdefaultsSelectedJson).asString(), nullptr);
    EXPECT_EQ(*onDisk.at(app::kUserdefaultsSelectedJson).asString(), before);
  }
}

TEST_F(SettingsTabTest, OverlappingSavesKeepTheWindowOpenUntilTheLastAnswer) {
  open();
  h->host().setHoldRequests(true);
  post(R"({"morningHabits": 1})");
  post(R"({"morningHabits": 2})");
  EXPECT_EQ(tab().pendingSaves(), 2);
  ASSERT_EQ(h->host().pendingRequests().size(), 2u);
  os::HttpResult missing{os::HttpResponse{404, "", {}}, std::nullopt};
  h->answerNextAlert(0);
  ASSERT_TRUE(h->host().answer(0, missing));
  h->advance(0.1);
  EXPECT_TRUE(app::isGettingSchema);
  EXPECT_FALSE(userClose());
  h->answerNextAlert(0);
  ASSERT_TRUE(h->host().answer(0, missing));
  h->advance(0.1);
  EXPECT_FALSE(app::isGettingSchema);
  EXPECT_EQ(alerts().size(), 2u);
  EXPECT_TRUE(userClose());
  EXPECT_EQ(tab().layout(), app::selectJsonVc::Layout::small);
}

}  // namespace
