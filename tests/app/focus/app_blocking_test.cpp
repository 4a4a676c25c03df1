// The decisions of the application blocking: keys, the row the moment picks, what each row does
// with the application in front, the allowed address, the notification's title and its once.
#include "app/focus/app_blocking.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/shared/browser_keys.h"
#include "app/shared/state.h"
#include "platform/sim/sim_host.h"

namespace {

using app::ACTION;
using app::BlockingRow;
using app::BrowserCheck;
using app::CURRENTSTATE;
using app::FrontApplicationDecision;

// The keys the tests compare are in small letters, so this bundle name stands for the key "quorvel
// beta". It differs from the plain "quorvel" on purpose: the decision cases need both keys to
// count as the program itself.
sim::MachineOptions anotherBundleName() {
  sim::MachineOptions o;
  o.bundleName = "Quorvel Beta";
  return o;
}

// Gives a test a simulated machine and fresh program state. host_ is built before the
// constructor's body runs and destroyed after the destructor's body, so both resets happen while
// the host exists. Moving a reset outside those bodies would lose that order.
class AppBlockingTest : public testing::Test {
 protected:
  AppBlockingTest() : host_(anotherBundleName()) { app::resetProgramState(); }
  ~AppBlockingTest() override { app::resetProgramState(); }
  sim::SimHost host_;
};

// The key is the last part of the path in small letters, and the name is the same part with its
// capitals kept. Only the final extension goes, so "org.gnome.Nautilus.desktop" keeps its inner
// dots. A slash at the end is ignored, a bare file name works without a folder, and "ÉDITEUR"
// shows that letters beyond ASCII are lowered too.
TEST(ApplicationKeys, TheDesktopEntrysFileNameWithoutItsExtension) {
  struct Case {
    const char* path;
    const char* key;
    const char* name;
  };
  const Case cases[] = {
      {"/usr/share/applications/org.gnome.Nautilus.desktop", "org.gnome.nautilus", "org.gnome.Nautilus"},
      {"/home/user/.local/share/applications/Firefox-ESR.desktop", "firefox-esr", "Firefox-ESR"},
      {"/var/lib/flatpak/exports/share/applications/org.kde.Dolphin.desktop", "org.kde.dolphin",
       "org.kde.Dolphin"},
      {"/Applications/Google Chrome.app/", "google chrome", "Google Chrome"},
      {"ÉDITEUR.desktop", "éditeur", "ÉDITEUR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::applicationKey(c.path), c.key) << c.path;
    EXPECT_EQ(app::applicationName(c.path), c.name) << c.path;
  }
}

// The lookup takes finished keys and compares them exactly: "Firefox" finds nothing, because
// applicationKey would already have made it "firefox". "google-chrome" is known while "google
// chrome", the key of the .app path above, is not.
TEST(BrowserKeys, FirefoxAndChromiumByTheirEntries) {
  struct Case {
    const char* key;
    std::optional<std::string> browser;
  };
  const Case cases[] = {
      {"firefox", "firefox"},        {"firefox-esr", "firefox"},
      {"chromium", "chromium"},      {"chromium-browser", "chromium"},
      {"google-chrome", "chromium"}, {"google-chrome-stable", "chromium"},
      {"safari", std::nullopt},      {"google chrome", std::nullopt},
      {"Firefox", std::nullopt},     {"org.gnome.nautilus", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::browserForApplicationKey(c.key), c.browser) << c.key;
}

// A routine row needs three things at once: the matching state, the running action and the
// matching record. When one is missing the choice falls to the focus block, or to none without
// one. A leftover habit record therefore never stands in for a missing activity record, and a
// morning habit that is only ready still leaves the focus block in charge.
TEST(BlockingRows, ARunningActivityThenARunningHabitThenAFocusBlock) {
  struct Case {
    const char* what;
    CURRENTSTATE state;
    ACTION action;
    // Whether a habit record, an activity record and a focus block exist, in the order blockingRow
    // takes them. All three are bool, so swapping two would still compile.
    bool habit, activity, focus;
    BlockingRow row;
  };
  const Case cases[] = {
      {"activity running", CURRENTSTATE::_ACTIVITY_, ACTION::_RUNNING_, false, true, true,
       BlockingRow::activity},
      {"activity without its record", CURRENTSTATE::_ACTIVITY_, ACTION::_RUNNING_, true, false, true,
       BlockingRow::focus},
      {"morning habit running", CURRENTSTATE::_MORNING_HABIT_, ACTION::_RUNNING_, true, false, true,
       BlockingRow::habit},
      {"evening habit running", CURRENTSTATE::_EVENING_HABIT_, ACTION::_RUNNING_, true, true, false,
       BlockingRow::habit},
      {"habit not running yet", CURRENTSTATE::_MORNING_HABIT_, ACTION::_READY_, true, false, true,
       BlockingRow::focus},
      {"habit finished", CURRENTSTATE::_EVENING_HABIT_, ACTION::_FINISHED_, true, false, false,
       BlockingRow::none},
      {"habit state, activity record", CURRENTSTATE::_MORNING_HABIT_, ACTION::_RUNNING_, false, true, false,
       BlockingRow::none},
      {"focus only", CURRENTSTATE::_NOTHING_, ACTION::_RUNNING_, false, false, true, BlockingRow::focus},
      {"nothing", CURRENTSTATE::_NOTHING_, ACTION::_READY_, false, false, false, BlockingRow::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::blockingRow(c.state, c.action, c.habit, c.activity, c.focus), c.row) << c.what;
}

// Needs the fixture, because the "quorvel beta" cases rely on the host's bundle name. Whole
// decisions are compared, so a flag set by mistake fails a case just as a missing one does.
TEST_F(AppBlockingTest, EachRowDecidesWhatTheFrontApplicationGets) {
  const FrontApplicationDecision stays{};
  const FrontApplicationDecision hidden{.hide = true};
  // Under a focus block a disallowed application is hidden, announced, and ends the focus site
  // check. Under a habit it is hidden only, which is why hidden and blocked are separate
  // expectations.
  const FrontApplicationDecision blocked{.hide = true, .notify = true, .stopFocusSites = true};
  const FrontApplicationDecision focusSites{.start = BrowserCheck::focusSites};
  const FrontApplicationDecision routineSites{.start = BrowserCheck::routineSites};
  const FrontApplicationDecision alwaysBlocked{.start = BrowserCheck::alwaysBlockedSites};

  // The fields are the focus type's allow-all flag, its application paths, and the names the
  // running routine allows. The paths match by key alone, so a different folder or different
  // capitals do not matter. The leading empty path must not let an application with an empty key
  // through.
  const app::Allowances focusType{
      false,
      {"", "/usr/share/applications/Org.Gnome.TextEditor.desktop", "/opt/other/place/firefox.desktop"},
      {}};
  // Allow-all speaks for the focus block only: under a habit the same value still hides "gimp",
  // since the routine's own list is empty.
  const app::Allowances allowAll{true, {}, {}};
  const app::Allowances writing{false, {}, {"Org.Gnome.TextEditor", "chromium"}};
  const app::Allowances nothingElse{false, {}, {}};
  // Routine entries may also be written as file names or paths. The "gimp" case stays only if such
  // an entry is reduced to its key before it is compared.
  const app::Allowances entryWithPath{false, {}, {"gimp.desktop", "/usr/bin/gimp"}};

  struct Case {
    const char* what;
    BlockingRow row;
    const char* key;
    const app::Allowances& allowed;
    FrontApplicationDecision decision;
  };
  // An allowed browser is not simply left alone: it starts the site check of its row, while a
  // disallowed one is hidden and starts none. One case binds a temporary to the reference member
  // allowed. In this braced array the temporary lives as long as the array, but a std::vector
  // would copy the reference and leave it dangling.
  const Case cases[] = {
      // Focus block.
      {"allow-all hides nothing", BlockingRow::focus, "gimp", allowAll, stays},
      {"allow-all still checks a browser", BlockingRow::focus, "google-chrome", allowAll, focusSites},
      {"the file manager", BlockingRow::focus, "org.gnome.nautilus", focusType, stays},
      {"another file manager", BlockingRow::focus, "thunar", focusType, stays},
      {"the program", BlockingRow::focus, "quorvel", focusType, stays},
      {"the program by its bundle name", BlockingRow::focus, "quorvel beta", focusType, stays},
      {"allowed in another folder and case", BlockingRow::focus, "org.gnome.texteditor", focusType, stays},
      {"allowed browser", BlockingRow::focus, "firefox", focusType, focusSites},
      {"disallowed browser", BlockingRow::focus, "chromium", focusType, blocked},
      {"disallowed", BlockingRow::focus, "gimp", focusType, blocked},
      {"the empty entry names nothing", BlockingRow::focus, "", focusType, blocked},
      // A habit or activity.
      {"habit: allowed by name, any case", BlockingRow::habit, "org.gnome.texteditor", writing, stays},
      {"habit: allowed browser", BlockingRow::habit, "chromium", writing, routineSites},
      {"habit: disallowed browser", BlockingRow::habit, "firefox", writing, hidden},
      {"habit: the file manager", BlockingRow::habit, "nemo", nothingElse, stays},
      {"habit: the program", BlockingRow::habit, "quorvel beta", nothingElse, stays},
      {"habit: empty list", BlockingRow::habit, "org.gnome.texteditor", nothingElse, hidden},
      {"habit: the focus type's list does not count", BlockingRow::habit, "org.gnome.texteditor",
       app::Allowances{false, {"/usr/share/applications/org.gnome.TextEditor.desktop"}, {}}, hidden},
      {"habit: even when the focus type allows all", BlockingRow::habit, "gimp", allowAll, hidden},
      {"activity: an entry with its extension or a path", BlockingRow::activity, "gimp", entryWithPath,
       stays},
      {"activity: allowed", BlockingRow::activity, "chromium", writing, routineSites},
      // Nothing running.
      {"none: a browser", BlockingRow::none, "firefox-esr", nothingElse, alwaysBlocked},
      {"none: anything else", BlockingRow::none, "gimp", nothingElse, stays},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::decideAtActivation(c.row, c.key, c.allowed), c.decision) << c.what;
}

TEST(AllowedAddresses, HttpAndHttpsOnlyAndABareAddressGetsTheSecureScheme) {
  struct Case {
    const char* entry;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"docs.example.com", "https://docs.example.com"},
      {"localhost:8080/notes", "https://localhost:8080/notes"},
      {"http://docs.example.com/a?b=c", "http://docs.example.com/a?b=c"},
      {"HTTPS://docs.example.com", "HTTPS://docs.example.com"},
      {"example.com:8443", "https://example.com:8443"},
      {"ftp://files.example.com", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert('http://x')", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"two words.example", std::nullopt},
      {"", std::nullopt},
      {"http://", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::allowedAddressToOpen(c.entry), c.opened) << c.entry;
}

// Each placeholder is replaced wherever it occurs, twice for the application in the second title.
// An empty focus name is put in as it is, leaving the space before it.
TEST(AppBlockNotification, TitleAndOncePerApplication) {
  EXPECT_EQ(
      app::appBlockNotificationTitle(app::kAppBlockNotificationTitle, "org.gnome.Nautilus", "Deep work"),
      "org.gnome.Nautilus isn't allowed in the Deep work focus mode.");
  EXPECT_EQ(app::appBlockNotificationTitle("<APP_NAME>/<APP_NAME> in <FOCUS_NAME>", "gimp", ""),
            "gimp/gimp in ");

  // The list is both input and output: a call that returns true also appends the name, so the
  // second "gimp" is refused. The empty string it starts with must neither match a name nor be
  // removed.
  std::vector<std::string> shown{""};
  EXPECT_TRUE(app::takeAppBlockNotification(shown, "gimp"));
  EXPECT_FALSE(app::takeAppBlockNotification(shown, "gimp"));
  EXPECT_TRUE(app::takeAppBlockNotification(shown, "GIMP")) << "names compare exactly";
  // Refused in either spelling, unlike the exact comparison used for "gimp" and "GIMP".
  EXPECT_FALSE(app::takeAppBlockNotification(shown, "LoginWindow"));
  EXPECT_FALSE(app::takeAppBlockNotification(shown, "loginwindow"));
  EXPECT_EQ(shown, (std::vector<std::string>{"", "gimp", "GIMP"})) << "loginwindow is never recorded";
}

}  // namespace
