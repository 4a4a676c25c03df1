// The status item's menu on the simulated machine: it opens on a left click only, is refreshed at
// every opening, shows its rows from the shared state, draws one row per focus type, and each
// row's click closes the menu and does its row's work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

// As stored: "isOn" and "color" of any kind.
app::focusTypeEntry focusType(const char* name, std::optional<os::Value> isOn,
                              std::optional<os::Value> color) {
  // An absent optional leaves its key out altogether, which is not the same as storing a wrong
  // kind: focusType("B", {}, {}) stores a name and nothing else.
  os::Value::Dict stored{{"name", os::Value::string(name)}};
  if (isOn) stored["isOn"] = *isOn;
  if (color) stored["color"] = *color;
  // The entry goes through the app's own reader, so what a test finds in a row includes how
  // missing or wrongly typed values were read.
  return app::readFocusType(stored);
}

// Every test calls start() first, since the helpers reach the menu through the running app's
// delegate and its menu screen. State is changed inside onMain and shows at the next opening, so
// the usual order is change, openMenu, check, close.
class StatusMenuTest : public support::DayOfUseTest {
 protected:
  void start(const std::function<void(support::Harness&)>& before = {}) {
    // The clock starts at noon; the end times, minute counts and label texts in the tests below
    // are worked out from that.
    launchUsedBefore({.start = "2024-01-01 12:00:00"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00", before);
  }
  // The pointer is borrowed from the delegate and is null when the click made no menu. A later
  // opening puts another menu there, so fetch it again after each one.
  ui::Menu* openMenu() {
    EXPECT_TRUE(h->clickStatusItem());
    return app::appdelegate()->statusBarMenu.get();
  }
  // False both before the first opening, when there is no menu at all, and after a menu has
  // closed.
  bool menuOpen() {
    const auto& menu = app::appdelegate()->statusBarMenu;
    return menu && menu->isOpen();
  }
  // A row counts as hidden when its box is, so a button's identifier serves as well as the box's.
  // A missing view fails the test but still returns, as hidden, instead of being dereferenced.
  bool hidden(const char* identifier) {
    ui::View* v = app::menuViewControllerObj()->view()->findView(identifier);
    EXPECT_NE(v, nullptr) << identifier;
    return !v || v->isHiddenOrHasHiddenAncestor();
  }
  // A missing view, or one that is no text field, gives "?", which none of the tests expects, so
  // the comparison fails and prints it.
  std::string text(const char* identifier) {
    auto* field = dynamic_cast<ui::TextField*>(app::menuViewControllerObj()->view()->findView(identifier));
    return field ? field->stringValue() : "?";
  }
  // The expectation does not end the test, so a missing cell has to yield some reference: the
  // shared empty one, after the failure has been recorded.
  app::tblCellFocus& row(int index) {
    auto table = app::menuViewControllerObj()->tblViewFocusMode.lock();
    static app::tblCellFocus none;
    auto* cell = table ? dynamic_cast<app::tblCellFocus*>(table->viewAtRow(index).get()) : nullptr;
    EXPECT_NE(cell, nullptr) << "row " << index;
    return cell ? *cell : none;
  }
  // The whole minutes from now to `wallTime`, for a block that ends then.
  static int64_t minutesUntil(const char* wallTime) {
    // The difference is in seconds. From 12:00 to 17:05 it is 18300, so 305 minutes; rounding to
    // the nearest keeps 305 even if the clock has run on a few seconds.
    return static_cast<int64_t>(
        std::lround(support::at(wallTime).since(os::Host::current().clock().now()) / 60));
  }
  // This is the height the controller set on its constraint. The laid-out frame is a separate
  // value, and the stacking test compares both.
  double focusSectionHeight() { return app::menuViewControllerObj()->focusModeBoxHeight->constant(); }
};

TEST_F(StatusMenuTest, OnlyALeftClickOpensANewMenuEachTimeAroundTheSameRefreshedScreen) {
  start();
  // The menu is made by the first opening and not at launch, so null is a reliable sign that a
  // click opened nothing.
  ASSERT_EQ(app::appdelegate()->statusBarMenu, nullptr);
  h->host().virtualExecutor().runInMain([] { ui::Application::shared().statusItem().userClick(true); });
  // Lets the work queued by the click finish first; otherwise the null check could pass merely
  // because nothing had run yet.
  h->host().runUntilIdle();
  EXPECT_EQ(app::appdelegate()->statusBarMenu, nullptr) << "a right click opens nothing";

  // The same left click that opens the menu further down is refused while this flag is set, so the
  // flag alone makes the difference.
  onMain([] { app::isDiscourageDefaultFocusVcVisible = true; });
  openMenu();
  EXPECT_EQ(app::appdelegate()->statusBarMenu, nullptr) << "not while the discourage sheet shows";
  onMain([] { app::isDiscourageDefaultFocusVcVisible = false; });

  ui::Menu* first = openMenu();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isOpen());
  EXPECT_EQ(first->title, "Status Bar Menu");
  ASSERT_EQ(first->numberOfItems(), 1u);
  EXPECT_EQ(first->itemAt(0)->title, "");
  // The menu's single untitled item carries the controller's own view. That one view moves from
  // menu to menu, which is why state left on it, such as a fill, can outlive an opening.
  EXPECT_EQ(first->itemAt(0)->view, app::menuViewControllerObj()->view());
  EXPECT_FALSE(first->itemAt(0)->view->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(first->window()->levelKey(), ui::WindowLevelKey::popUpMenu);
  EXPECT_FALSE(hidden("btnStartPomodoroMode"));

  // A hover fill left from the last opening: the five plain rows lose it, the Pomodoro and update
  // rows keep it until another box is hovered.
  auto menuScreen = app::menuViewControllerObj();
  // Paints all seven boxes as if each had been hovered, so that the second opening shows which of
  // them it resets.
  onMain([&] {
    for (const auto* box :
         {&menuScreen->boxQuit, &menuScreen->boxExportStatistics, &menuScreen->boxPreferences,
          &menuScreen->boxReactivate, &menuScreen->boxEnableOfficeMode, &menuScreen->boxStartPomodoroMode,
          &menuScreen->boxCheckForUpdates})
      box->lock()->setFillColor(ui::Color::quaternaryLabel());
  });
  onMain([first] { first->close(); });
  EXPECT_EQ(ui::Application::shared().statusItem().menu(), nullptr) << "closing detaches the menu";
  // A focus type switched on between the openings: its row and the Pomodoro row follow.
  onMain([] { app::arrFocusType[0].isOn = true; });
  ui::Menu* second = openMenu();
  ASSERT_NE(second, nullptr);
  // A new menu object around the same view: the menu differs here, while the item's view below is
  // again the controller's.
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->isOpen());
  EXPECT_EQ(second->itemAt(0)->view, app::menuViewControllerObj()->view());
  // With a type on, no Pomodoro can be started, so its row goes; the type's own row turns from the
  // play image to the stop image.
  EXPECT_TRUE(hidden("btnStartPomodoroMode"));
  EXPECT_EQ(row(0).imgViewAppIcon.lock()->image()->name, "NSTouchBarRecordStopTemplate");
  for (const auto* box : {&menuScreen->boxQuit, &menuScreen->boxExportStatistics, &menuScreen->boxPreferences,
                          &menuScreen->boxReactivate, &menuScreen->boxEnableOfficeMode})
    EXPECT_EQ(box->lock()->fillColor(), ui::Color::clear());
  EXPECT_EQ(menuScreen->boxStartPomodoroMode.lock()->fillColor(), ui::Color::quaternaryLabel());
  EXPECT_EQ(menuScreen->boxCheckForUpdates.lock()->fillColor(), ui::Color::quaternaryLabel());
}

TEST_F(StatusMenuTest, RowsFollowTheStateAtTheOpeningAndTheViewStacksTheVisibleOnes) {
  start();
  // Each case gives the state first, then which of the four changing parts must show, and last the
  // height of the focus section.
  struct Case {
    const char* what;
    bool enabled;
    bool officeMode;
    std::vector<app::focusTypeEntry> types;
    bool reactivate, pomodoro, stateLabel, checkMark;
    double focusHeight;
  } cases[] = {
      {"enabled, no focus types", true, false, {}, false, true, false, false, 34},
      {"disabled, three types none on",
       false,
       false,
       {focusType("A", os::Value::boolean(false), {}), focusType("B", {}, {}),
        focusType("C", os::Value::boolean(false), {})},
       true,
       true,
       false,
       false,
       130},
      {"office mode, three types one on",
       true,
       true,
       {focusType("A", os::Value::boolean(false), {}), focusType("B", os::Value::boolean(true), {}),
        focusType("C", os::Value::boolean(false), {})},
       false,
       false,
       true,
       true,
       149},
      {"an isOn that is no Boolean is off",
       true,
       false,
       {focusType("A", os::Value::integer(1), {})},
       false,
       true,
       false,
       false,
       66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state is set while the menu is closed, so the rows checked below can only have got it
    // from the refresh at opening.
    onMain([&] {
      app::isAppEnable = c.enabled;
      app::isOfficeModeEnabled = c.officeMode;
      app::arrFocusType = c.types;
    });
    openMenu();
    EXPECT_EQ(!hidden("boxReactivate"), c.reactivate);
    EXPECT_EQ(!hidden("boxStartPomodoroMode"), c.pomodoro);
    EXPECT_EQ(!hidden("lblOn"), c.stateLabel);
    EXPECT_EQ(!hidden("boxCheckMark"), c.checkMark);
    // The expected heights follow 34 + 32 per type, and 19 more while a type is on: none gives 34,
    // one gives 66, three give 130, and three with one on give 149.
    EXPECT_EQ(focusSectionHeight(), c.focusHeight);
    EXPECT_EQ(app::menuViewControllerObj()->tblViewFocusMode.lock()->numberOfRows(),
              static_cast<int>(c.types.size()));
    // Six 32-point rows besides the focus section, a seventh while disabled.
    const ui::View& root = *app::menuViewControllerObj()->view();
    // Hidden rows take no room. Enabled without types: 34 + 32 * 6 = 226. Disabled with three
    // types: 130 + 32 * 7 = 354. One type on, so no Pomodoro row: 149 + 32 * 5 = 309.
    EXPECT_EQ(root.frame().height(), c.focusHeight + 32 * ((c.pomodoro ? 6 : 5) + (c.reactivate ? 1 : 0)));
    EXPECT_EQ(app::menuViewControllerObj()->boxFocusMode.lock()->frame().height(), c.focusHeight);
    // Closed at the end of each case, so that the next one is a real opening with its own refresh.
    onMain([] { app::appdelegate()->statusBarMenu->close(); });
  }
  EXPECT_TRUE(hidden("bottomLine"));
}

TEST_F(StatusMenuTest, TheStateLabelGivesTheEndTimeOnlyForABlockUntilATime) {
  start();
  // How the type came to be on: a block started until a time, a meeting's block, or none at all.
  enum class Started { until, meeting, none };
  // `end` is null for the cases without an end time; it is read only for Started::until, so no
  // null reaches the time parser.
  struct Case {
    const char* what;
    Started started;
    const char* end;
    const char* shown;
  } cases[] = {
      {"until 17:05", Started::until, "2024-01-01 17:05:00", "On Until 05:05 PM"},
      {"until a morning time", Started::until, "2024-01-02 09:30:00", "On Until 09:30 AM"},
      {"a meetings block has no end time", Started::meeting, nullptr, "On"},
      {"a type on without a block", Started::none, nullptr, "On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    onMain([&] {
      // A block left from the previous case is aborted before its type list is replaced, so that
      // it cannot carry over into this case's label.
      if (app::isFocusModeOn()) app::focusBlock().abort();
      // Only the case without a block enters the type already on. The others enter it off, and
      // starting the block is what brings the label up.
      app::arrFocusType = {focusType("Deep work", os::Value::boolean(c.started == Started::none),
                                     os::Value::string("#3366CC"))};
      if (c.started == Started::meeting) app::focusBlock().start(0, 0, "", app::FocusStartPath::meeting);
      // A meeting's block is started with 0 minutes and gets the plain text. The timed ones get
      // 305 minutes for 17:05 and 1290 for 09:30 the next day; the label gives the time on a
      // 12-hour clock, without the day.
      if (c.started == Started::until)
        app::focusBlock().start(0, minutesUntil(c.end), "", app::FocusStartPath::startScreen);
    });
    openMenu();
    EXPECT_FALSE(hidden("lblOn"));
    EXPECT_EQ(text("lblOn"), c.shown);
    onMain([] { app::appdelegate()->statusBarMenu->close(); });
  }
}

// Left open over the block's end, the menu follows it: no "On Until" for a block that has ended,
// and its type's row shows it off.
TEST_F(StatusMenuTest, TheOpenMenuDropsTheStateWhenItsBlockEnds) {
  start();
  onMain([&] {
    app::arrFocusType = {focusType("Deep work", os::Value::boolean(false), os::Value::string("#3366CC"))};
    app::focusBlock().start(0, minutesUntil("2024-01-01 12:10:00"), "", app::FocusStartPath::startScreen);
  });
  openMenu();
  ASSERT_EQ(text("lblOn"), "On Until 12:10 PM");
  // Eleven minutes, in seconds, take the clock from 12:00 past the block's end at 12:10. Nothing
  // is clicked or reopened in between, so the open menu has to refresh itself.
  h->advance(11 * 60);
  // These two come first and are fatal: the label checks mean something only if the block has
  // really ended and the menu is still the one opened before.
  ASSERT_FALSE(app::isFocusModeOn());
  ASSERT_TRUE(menuOpen()) << "the menu stays open over the end";
  EXPECT_TRUE(hidden("lblOn")) << text("lblOn");
  EXPECT_FALSE(hidden("btnStartPomodoroMode")) << "the Pomodoro row is back";
}

TEST_F(StatusMenuTest, AFocusRowShowsNameImageAndColourOfItsEntry) {
  start();
  // The swatch expected when a type is on but its stored colour is no text: nothing is painted,
  // and the fill stays clear.
  const ui::Color untouched = ui::Color::clear();
  // The swatch takes the entry's colour only while the type is on; an off type gets the grey one
  // even with "FF0000" stored. Text that is no hex colour gives black, the text "true" is not a
  // Boolean and so means off, and a name that is no text shows as empty.
  struct Case {
    app::focusTypeEntry entry;
    const char* name;
    const char* image;
    ui::Color swatch;
  } cases[] = {
      {focusType("Off", os::Value::boolean(false), os::Value::string("FF0000")), "Off",
       "NSTouchBarPlayTemplate", ui::Color::tertiaryLabel()},
      {focusType("On", os::Value::boolean(true), os::Value::string("#3366CC")), "On",
       "NSTouchBarRecordStopTemplate", ui::Color::rgb255(0x33, 0x66, 0xCC)},
      {focusType("On, no hex", os::Value::boolean(true), os::Value::string("teal")), "On, no hex",
       "NSTouchBarRecordStopTemplate", ui::Color::rgb255(0, 0, 0)},
      {focusType("On, no colour text", os::Value::boolean(true), os::Value::integer(0xFF)),
       "On, no colour text", "NSTouchBarRecordStopTemplate", untouched},
      {focusType("Text isOn", os::Value::string("true"), os::Value::string("FF0000")), "Text isOn",
       "NSTouchBarPlayTemplate", ui::Color::tertiaryLabel()},
      {app::readFocusType({{"name", os::Value::integer(3)}, {"isOn", os::Value::boolean(false)}}), "",
       "NSTouchBarPlayTemplate", ui::Color::tertiaryLabel()},
  };
  std::vector<app::focusTypeEntry> entries;
  // Keeps the order of the cases, so that row i of the table belongs to cases[i] in the loop
  // below.
  for (const Case& c : cases) entries.push_back(c.entry);
  onMain([&] { app::arrFocusType = entries; });
  openMenu();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    app::tblCellFocus& cell = row(i);
    EXPECT_EQ(cell.lblTitle.lock()->stringValue(), c.name);
    EXPECT_FALSE(cell.imgViewAppIcon.lock()->isHidden());
    EXPECT_EQ(cell.imgViewAppIcon.lock()->image()->name, c.image);
    EXPECT_EQ(cell.boxColor.lock()->fillColor(), c.swatch);
    // The title box carries its row's number, as does the cell, so both must follow the order of
    // the entries.
    EXPECT_EQ(cell.boxtitle.lock()->tagValue, i);
    EXPECT_TRUE(cell.boxtitle.lock()->isTableView);
    EXPECT_EQ(cell.currentRow, i);
    EXPECT_EQ(cell.frame().height(), 32);
  }
}

TEST_F(StatusMenuTest, TextsComeOnceFromTheMenuSectionElseTheBuiltInOnes) {
  start();
  onMain([] {
    // Set before the first opening, because the texts are read then and kept. The wrong kinds, 7
    // and an array, fall back to the built-in texts just as absent keys do, and <TIME> is replaced
    // by the block's end.
    app::configjson["menuInfo"] = {{"menuItemQuitTitle", "Leave"},
                                   {"menuItemFocusTitle", 7},
                                   {"untilTimeText", "Busy till <TIME>"},
                                   {"onText", json::array()}};
    app::arrFocusType = {focusType("Deep work", os::Value::boolean(false), {})};
    app::focusBlock().start(0, minutesUntil("2024-01-01 17:05:00"), "", app::FocusStartPath::startScreen);
  });
  openMenu();
  EXPECT_EQ(text("lblTitleQuit"), "Leave");
  EXPECT_EQ(text("lblTitleFocus"), "Focus");
  EXPECT_EQ(text("lblTitleReactivate"), "Reactivate");
  EXPECT_EQ(text("lblTitlePreferences"), "Preferences");
  EXPECT_EQ(text("lblTitleExportStatistics"), "Export Statistics");
  EXPECT_EQ(text("lblTitleStartPomodoroMode"), "Start Pomodoro Mode");
  EXPECT_EQ(text("lblTitleCheckForUpdates"), "Check for updates");
  EXPECT_EQ(text("lblTitleEnableOfficeMode"), "Enable office mode");
  EXPECT_EQ(text("lblOn"), "Busy till 05:05 PM");
  // Checked on the controller, since the label shows the "until" text while this timed block runs.
  EXPECT_EQ(app::menuViewControllerObj()->onText, "On");
  onMain([] {
    app::appdelegate()->statusBarMenu->close();
    app::configjson["menuInfo"]["menuItemQuitTitle"] = "Later";
  });
  openMenu();
  EXPECT_EQ(text("lblTitleQuit"), "Leave") << "texts are read once";
}

TEST_F(StatusMenuTest, ARowClickClosesTheMenuAndDoesItsRowsWork) {
  start();
  openMenu();
  // The checks are counted against this number, so that exactly one more must come from the click;
  // "userInitiated" then tells it from an automatic one.
  const size_t checks = h->platformOperations("updateCheck").size();  // the start-up's own check
  ASSERT_TRUE(h->click("btnCheckForUpdates"));
  EXPECT_FALSE(menuOpen());
  EXPECT_EQ(ui::Application::shared().statusItem().menu(), nullptr);
  ASSERT_EQ(h->platformOperations("updateCheck").size(), checks + 1);
  EXPECT_EQ(h->platformOperations("updateCheck").back()["userInitiated"], true);

  // Each click has closed the menu, so every further row needs an opening of its own.
  openMenu();
  ASSERT_TRUE(h->click("btnStartPomodoroMode"));
  EXPECT_FALSE(menuOpen());
  EXPECT_EQ(count("Initiating Pomodoro Mode View."), 1);
  EXPECT_TRUE(app::pomodoroWindowControllerObj()->window()->isVisible());

  openMenu();
  ASSERT_TRUE(h->click("btnPreferences"));
  EXPECT_EQ(count("Showing preferences"), 1);
  EXPECT_TRUE(app::preferencesWindowControllerObj()->window()->isVisible());

  openMenu();
  ASSERT_TRUE(h->click("btnQuit"));
  EXPECT_EQ(count("Showing quit window"), 1);
  // The counts run over the whole test. A second Quit therefore leaves "Showing quit window" at 1
  // and adds the other message instead of showing the window again.
  openMenu();
  ASSERT_TRUE(h->click("btnQuit"));
  EXPECT_EQ(count("Showing quit window"), 1);
  EXPECT_EQ(count("Quit window already visible"), 1);
}

TEST_F(StatusMenuTest, TheMenuPathToPomodoroNeverRetriesAndStopsForARunningBlock) {
  start();
  onMain([] { app::arrFocusType[0].isOn = true; });
  // Called on the delegate directly, because the Pomodoro row is hidden while a type is on and
  // could not be clicked.
  onMain([] { app::appdelegate()->menuShowPomodoroModeView(); });
  EXPECT_EQ(count("Focus Mode Is On."), 1);
  // The flag is tested first, so the controller is asked for its window only once that has been
  // loaded.
  EXPECT_FALSE(app::isPomodoroWindowLodded && app::pomodoroWindowControllerObj()->window()->isVisible());
  // One second more than ten minutes. The first attempt has already logged the message once, so a
  // second count would mean a retry.
  h->advance(601);
  EXPECT_EQ(count("Initiating Pomodoro Mode View."), 1) << "no retry";
}

TEST_F(StatusMenuTest, AFocusRowStartsItsTypeAbortsTheRunningOneAndRefusesASecond) {
  start();
  // A row's click has three outcomes, taken in turn here: with no type on it starts its own, on
  // the running type it asks to abort, and on another type it only raises an alert.
  onMain([] {
    app::arrFocusType = {focusType("Write", os::Value::boolean(false), {}),
                         focusType("Read", os::Value::boolean(false), {})};
  });
  openMenu();
  // The Pomodoro window is opened first so that there is something for the start screen to close.
  ASSERT_TRUE(h->click("btnStartPomodoroMode"));
  ASSERT_TRUE(app::pomodoroWindowControllerObj()->window()->isVisible());
  // Set by the Pomodoro window once it is built.
  onMain([] { app::isPomodoroWindowLodded = true; });
  openMenu();
  ASSERT_TRUE(h->click("btnFocusRow1"));
  EXPECT_FALSE(menuOpen());
  EXPECT_EQ(count("Showing Starting Focus Mode view"), 1);
  EXPECT_FALSE(app::pomodoroWindowControllerObj()->window()->isVisible()) << "the start screen closes it";
  // From here on this local name hides the fixture's start(). The screen must have taken over row
  // 1, "Read", and it proposes 00 hours and 20 minutes.
  auto& start = *app::startingFocusModeVcObj();
  EXPECT_EQ(start.focusIndex, 1);
  EXPECT_EQ(start.focusType, "Read");
  EXPECT_EQ(start.lblTitle.lock()->stringValue(), "Starting Focus type - Read");
  EXPECT_EQ(start.textFieldHourValue.lock()->stringValue(), "00");
  EXPECT_EQ(start.textFieldMinutesValue.lock()->stringValue(), "20");
  EXPECT_TRUE(app::focusModeStartWindowLodded);
  EXPECT_EQ(app::menuViewControllerObj()->tblViewFocusMode.lock()->selectedRow(), -1)
      << "rows are never selected";

  // Switched on by hand, since the start screen was only shown and not confirmed; the same row now
  // leads to the abort view.
  onMain([] { app::arrFocusType[1].isOn = true; });
  openMenu();
  ASSERT_TRUE(h->click("btnFocusRow1"));
  EXPECT_EQ(count("Showing Abort focus mode view"), 1);
  EXPECT_EQ(app::abortingFocusModeVcObj()->focusName, "Read");
  EXPECT_EQ(app::abortingFocusModeVcObj()->lblTitle.lock()->stringValue(), "Aborting Focus type - Read");

  // The answer is laid ready before the click that raises the alert. Row 0, "Write", is off while
  // "Read" is on, so its click is the refused one.
  h->answerNextAlert(0);
  openMenu();
  ASSERT_TRUE(h->click("btnFocusRow0"));
  auto alerts = h->events("alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["message"], app::customBox::focusAlreadyRunningText);
  // Still the one from the first click: the refused row brought up no start screen.
  EXPECT_EQ(count("Showing Starting Focus Mode view"), 1);
}

TEST_F(StatusMenuTest, TheSettingsEntryShowsThePreferencesAlsoWhenVisibleAndBehindAStoredPasswordWhenOpened) {
  start();
  onMain([] { app::appdelegate()->menuItem_ChangeJson(); });
  // The same window is kept through closing and reopening, so this pointer serves for the whole
  // test.
  ui::Window* window = app::preferencesWindowControllerObj()->window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(count("Showing enter password view"), 0);
  // A second call while the window shows must leave it visible and not toggle it away.
  onMain([] { app::appdelegate()->menuItem_ChangeJson(); });
  EXPECT_TRUE(window->isVisible());

  // A password stored while the window shows (its own Password tab) covers nothing there; the
  // gate comes with the next opening.
  onMain([] { ASSERT_TRUE(app::storeAppPassword("secret")); });
  onMain([] { app::appdelegate()->menuItem_ChangeJson(); });
  EXPECT_EQ(count("Showing enter password view"), 0);
  // Only closing makes the next call an opening, and it is at an opening that the stored password
  // is asked for.
  onMain([window] { window->close(); });
  onMain([] { app::appdelegate()->menuItem_ChangeJson(); });
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(count("Showing enter password view"), 1);
  // Fatal, as the next check goes through this object: the password view must lie directly in the
  // window's content view.
  ASSERT_TRUE(app::preferencesWindowControllerObj()->enterPasswordVcObj);
  EXPECT_EQ(app::preferencesWindowControllerObj()->enterPasswordVcObj->view()->superview(),
            window->contentView().get());
  EXPECT_GE(h->platformOperations("activate").size(), 3u);
}

}  // namespace
