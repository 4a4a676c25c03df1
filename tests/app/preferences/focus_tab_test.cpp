// The Focus tab and its sheets on a running program: editing a type, the empty list, the context
// menu, and changes of the running type reaching its block.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/controls/CToggleButton.h"
#include "app/focus/focus_types.h"
#include "app/preferences/addFocusTypeVc.h"
#include "app/preferences/addWebUrlVc.h"
#include "app/preferences/blockedUrlsVc.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/preferencesTabViewController.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/sim/machine.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

// Runs the Focus tab of the preferences inside a launched program and checks that edits reach the
// list on screen, app::arrFocusType, the stored defaults and, for a running type, its block. Tests
// call openFocusTab() first, which stores three types so that row 0 is Work, row 1 Meetings and
// row 2 the default type. They then act through simulated clicks and typing, or call the tab's
// handlers on the main thread where the simulation offers no gesture. Two sheets, one for types
// and one for sites, carry what is typed back to the lists, and the types' table selection decides
// which type the rest of the tab shows.
class FocusTabTest : public support::DayOfUseTest {
 protected:
  // 10:00, the routine done, the Focus tab on screen over Work, Meetings and the default type.
  void openFocusTab() {
    support::HarnessOptions o;
    // Leaves 50 minutes until the break at 10:50, so no cover comes up unless a test moves the
    // clock there.
    o.start = "2024-01-02 10:00:00";
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk", 30)})),
        "2024-01-02 07:30:00", [](support::Harness& m) {
          // Stored as user defaults, in the form the program itself writes, so the list is loaded
          // the ordinary way. The order here fixes the row numbers used in the tests.
          os::Value::Array types;
          types.push_back(os::Value::dict(app::storedFocusType(app::newFocusType("Work", "FF0000"))));
          types.push_back(os::Value::dict(app::storedFocusType(app::meetingsFocusType())));
          types.push_back(os::Value::dict(app::storedFocusType(app::defaultFocusType())));
          m.defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(types));
        });
    onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kFocusTabIndex); });
    // tab() is null when the controller does not exist or is of another class, and the tests use
    // it unchecked from here on.
    ASSERT_TRUE(tab());
  }
  app::focusPreferencesVc* tab() {
    return dynamic_cast<app::focusPreferencesVc*>(app::focusPreferencesVcObj.get());
  }
  // A type without a name becomes an empty string, so positions in the result still match the
  // rows.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& t : app::arrFocusType) out.push_back(t.name.value_or(""));
    return out;
  }
  void selectRow(int row) {
    onMain([this, row] { tab()->tblViewFocusType->selectRowIndexes({row}); });
  }
  // isViewLoaded() comes first so that view() is not asked for before the sheet has ever been
  // opened.
  bool sheetShows() {
    auto sheet = app::addFocusTypeVcObj();
    return sheet->isViewLoaded() && sheet->view()->window() && sheet->view()->window()->isVisible();
  }
};

// The sites' choice names the browsers the bridge serves, not another system's.
TEST_F(FocusTabTest, TheSitesChoiceNamesTheBrowsersTheBridgeServes) {
  openFocusTab();
  EXPECT_EQ(tab()->radioBtnAllowSelectedUrls->title(), "Allow selected urls (Firefox, Chromium and Chrome)");
}

TEST_F(FocusTabTest, EditingChangesOnlyNameAndColourOfAnEditableType) {
  openFocusTab();
  // Meetings and the default type: a double click on either opens no sheet.
  for (int builtIn : {1, 2}) {
    selectRow(builtIn);
    onMain([this] { tab()->tableRowFocusTypeDoubleClicked(); });
    EXPECT_FALSE(sheetShows());
  }
  selectRow(0);
  onMain([this] { tab()->tableRowFocusTypeDoubleClicked(); });
  ASSERT_TRUE(sheetShows());
  auto sheet = app::addFocusTypeVcObj();
  EXPECT_EQ(sheet->textFieldFocusType->stringValue(), "Work");
  EXPECT_EQ(sheet->btnAdd->title(), "Save");
  // Nothing has been changed yet, so there is nothing to save. The click on the same button after
  // typing shows that it becomes enabled.
  EXPECT_FALSE(sheet->btnAdd->isEnabled());
  // Only its case changed: its own row is not compared.
  ASSERT_TRUE(h->type("textFieldFocusType", "WORK"));
  ASSERT_TRUE(h->click("btnAdd"));
  EXPECT_FALSE(sheetShows());
  EXPECT_EQ(names()[0], "WORK");
  // The sheet edits name and colour; a changed name must leave the colour and the flags as they
  // were.
  EXPECT_EQ(app::arrFocusType[0].color, "FF0000");
  EXPECT_EQ(app::arrFocusType[0].isAllowedAllApps, true);
  EXPECT_EQ(tab()->lblSelectedFocusType->stringValue(), "WORK");
  // Another type's name, in another case, is refused.
  onMain([this] { tab()->tableRowFocusTypeDoubleClicked(); });
  // Collides with "Meetings" in row 1, since names are compared lower-cased.
  ASSERT_TRUE(h->type("textFieldFocusType", "meetings"));
  ASSERT_TRUE(h->click("btnAdd"));
  // The sheet stays open with the error showing, so the name can be corrected, and the list keeps
  // the old one.
  EXPECT_TRUE(sheetShows());
  EXPECT_FALSE(sheet->lblError->isHidden());
  EXPECT_EQ(names()[0], "WORK");
}

TEST_F(FocusTabTest, AddingToAnEmptyListBringsTheDefaultTypeBackFirst) {
  openFocusTab();
  onMain([this] {
    // Emptied behind the tab's back, so reloadData() is needed for the tab to notice.
    app::arrFocusType.clear();
    tab()->reloadData();
  });
  EXPECT_FALSE(tab()->boxEmptyFocusType->isHidden());
  EXPECT_FALSE(tab()->btnRemoveFocusType->isEnabled());
  ASSERT_TRUE(h->click("btnAddFocusType"));
  ASSERT_TRUE(h->type("textFieldFocusType", "Read"));
  ASSERT_TRUE(h->click("btnAdd"));
  // One type was typed in but two are there: the default type is put back first and the new one
  // goes in before it, at row 0.
  ASSERT_EQ(names().size(), 2u);
  EXPECT_EQ(names()[0], "Read");
  EXPECT_EQ(app::arrFocusType[1].isDefault, true);
  EXPECT_EQ(tab()->tblViewFocusType->selectedRow(), 0);
  EXPECT_TRUE(tab()->boxEmptyFocusType->isHidden());
  // The default type that came back is saved along with the new one, not just held in memory.
  const auto stored = h->defaults().object(app::kUserdefaultsArrFocusTypes);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->asArray()->size(), 2u);
}

TEST_F(FocusTabTest, TheContextMenuDuplicatesTheRowClickedNotTheSelectedOne) {
  openFocusTab();
  // Row 2 is selected and row 0 clicked, so the name of the copy tells which of them the menu
  // used.
  selectRow(2);
  auto table = tab()->tblViewFocusType;
  auto rightClick = [&](ui::Point inTable) {
    onMain([&] {
      // Mouse events carry window coordinates, while the rows are measured in the table's own.
      ui::Point p = table->convertToWindow(inTable);
      table->rightMouseDown(ui::Event::mouse(ui::EventType::rightMouseDown, p, table->window()));
    });
  };
  // Below the last row: no item.
  rightClick(ui::Point{10, -5});
  // The point at y = -5 hits no row, so the menu opens without items.
  EXPECT_TRUE(table->menu()->items().empty());
  // Closed before the next right click, which has to fill the menu anew for row 0.
  onMain([&] { table->menu()->close(); });
  const ui::Rect row0 = table->viewAtRow(0)->frame();
  rightClick(ui::Point{row0.minX() + 5, row0.minY() + 5});
  ASSERT_EQ(table->menu()->items().size(), 1u);
  // The menu's item, not the duplicate button of the same title.
  EXPECT_EQ(table->menu()->itemAt(0)->title, "Duplicate");
  onMain([&] { table->menu()->performActionForItem(0); });
  // The copy goes right after its original and takes the first free number, here 1.
  EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Work 1", "Meetings", app::kDefaultFocusTypeName}));
  // The selection moves from row 2 to the copy.
  EXPECT_EQ(table->selectedRow(), 1);
}

TEST_F(FocusTabTest, ARunningTypesSitesAndFlagsReachItsBlockAtOnce) {
  openFocusTab();
  onMain([] { app::appdelegate()->startFocusModeOfType(0, 30, "Plan", app::FocusStartPath::startScreen); });
  ASSERT_EQ(app::arrFocusType[0].isOn, true);
  EXPECT_TRUE(tab()->toggleButton->isOn());
  ASSERT_TRUE(h->click("radioBtnAllowSelectedUrls"));
  // The running block takes over the change on the click, without being stopped and started again.
  EXPECT_FALSE(app::focusBlock().state().isAllowedAllUrlsInFocus);
  ASSERT_TRUE(h->click("btnAddUrl"));
  ASSERT_TRUE(h->type("textField", "*docs*"));
  ASSERT_TRUE(h->click("btnAdd"));
  EXPECT_EQ(app::focusBlock().state().allowUrl, (std::vector<std::string>{"*docs*"}));
  // The row is selected by clicking its text, because Remove acts on the selected row.
  ASSERT_TRUE(h->click("*docs*"));
  ASSERT_TRUE(h->click("btnRemoveUrl"));
  EXPECT_TRUE(app::focusBlock().state().allowUrl.empty());
  // Another type's switch while this one runs: the alert, and the switch stays off.
  selectRow(1);
  // The switch shows whether the selected type runs, not whether any type does.
  EXPECT_FALSE(tab()->toggleButton->isOn());
  // Set before the click, since the alert comes up while the click is being handled.
  h->answerNextAlert(0);
  ASSERT_TRUE(h->click("toggleButton"));
  EXPECT_FALSE(tab()->toggleButton->isOn());
  const auto alerts = h->events("alert");
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()["message"],
            "A focus mode is already running. Please abort the running focus mode to start a new one.");
  selectRow(0);
  EXPECT_TRUE(tab()->toggleButton->isOn());
  // The block ends: the switch follows.
  onMain([] { app::appdelegate()->focusModeAborted(); });
  // The block was ended outside the tab, and the switch follows without the row being selected
  // again.
  EXPECT_FALSE(tab()->toggleButton->isOn());
}

}  // namespace

namespace {

TEST_F(FocusTabTest, RemoveFollowsTheListsSelectionAndAllowAllKeepsTheList) {
  openFocusTab();
  selectRow(0);
  ASSERT_TRUE(h->click("radioBtnAllowSelectedApps"));
  // Called directly, in place of choosing the files in a dialog.
  onMain([this] { tab()->addChosenApplications({"/usr/share/applications/a.desktop", "/opt/b.desktop"}); });
  auto& apps = *tab()->tblViewAllowedApps;
  EXPECT_EQ(apps.numberOfRows(), 2);
  // Of the two rows just added, 0 and 1, the last is selected.
  EXPECT_EQ(apps.selectedRow(), 1);
  EXPECT_TRUE(tab()->btnRemoveApp->isEnabled());
  ASSERT_TRUE(h->click("btnRemoveApp"));
  EXPECT_EQ(apps.numberOfRows(), 1);
  // Removing b.desktop leaves nothing selected, so Remove goes off until a row is clicked. A
  // second press can therefore not take out a row nobody chose.
  EXPECT_EQ(apps.selectedRow(), -1);
  EXPECT_FALSE(tab()->btnRemoveApp->isEnabled());
  // The entry /usr/share/applications/a.desktop is listed by its file name without the ending.
  ASSERT_TRUE(h->click("a"));
  EXPECT_TRUE(tab()->btnRemoveApp->isEnabled());

  // Allowing all applications disables the list but does not empty it, so switching back brings
  // the same single row.
  ASSERT_TRUE(h->click("radioBtnAllowAllApps"));
  EXPECT_FALSE(apps.isEnabled());
  EXPECT_FALSE(tab()->btnAddApp->isEnabled());
  EXPECT_FALSE(tab()->btnRemoveApp->isEnabled());
  EXPECT_EQ(app::arrFocusType[0].appsArray, (std::vector<std::string>{"/usr/share/applications/a.desktop"}));
  ASSERT_TRUE(h->click("radioBtnAllowSelectedApps"));
  EXPECT_EQ(apps.numberOfRows(), 1);
  EXPECT_TRUE(tab()->btnAddApp->isEnabled());
}

// The allowed applications read as the desktop's menus name them, not as their entries' files.
TEST_F(FocusTabTest, TheAllowedApplicationsAreListedByTheNamesPeopleKnow) {
  openFocusTab();
  // A copy of the simulated machine is extended and put back, so the other installed applications
  // remain.
  sim::Machine machine = h->machine();
  machine.installedApplications.push_back(
      {"/usr/share/applications/debian-xterm.desktop", "XTerm", "debian-xterm.desktop"});
  h->setMachine(machine);
  selectRow(0);
  ASSERT_TRUE(h->click("radioBtnAllowSelectedApps"));
  onMain([this] {
    tab()->addChosenApplications({"/usr/share/applications/debian-xterm.desktop", "/opt/b.desktop"});
  });
  EXPECT_TRUE(h->canClick("XTerm"));
  EXPECT_FALSE(h->canClick("debian-xterm"));
  // No application was added for /opt/b.desktop, so it falls back to its file name without the
  // ending.
  EXPECT_TRUE(h->canClick("b"));
  // What is stored is the entry, as chosen.
  EXPECT_EQ(app::arrFocusType[0].appsArray,
            (std::vector<std::string>{"/usr/share/applications/debian-xterm.desktop", "/opt/b.desktop"}));
}

}  // namespace

namespace {

// A cover (the break's start screen at 10:50) ends the site sheet as its Cancel does: what was
// typed into it is not added, now or when the cover goes.
TEST_F(FocusTabTest, ACoverEndsTheSiteSheetWithNothingAdded) {
  openFocusTab();
  selectRow(0);
  ASSERT_TRUE(h->click("radioBtnAllowSelectedUrls"));
  // Taken after the radio button's click, whose own change would otherwise make the later
  // comparison fail.
  const std::optional<os::Value> stored = h->defaults().object(app::kUserdefaultsArrFocusTypes);
  // Two seconds before the break, enough to open the sheet and type before the cover arrives.
  ASSERT_TRUE(h->advanceTo("2024-01-02 10:49:58"));
  ASSERT_TRUE(h->click("btnAddUrl"));
  ASSERT_TRUE(h->type("textField", "news"));
  auto sheet = app::addWebUrlVcObj();
  // Shows that the sheet really is up, so that finding it gone later means something.
  ASSERT_NE(sheet->presentingViewController(), nullptr);
  ASSERT_TRUE(h->advanceTo("2024-01-02 10:50:01"));
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_ACTIVITY_);
  EXPECT_EQ(sheet->presentingViewController(), nullptr);
  EXPECT_EQ(sheet->sheetWindow(), nullptr);
  EXPECT_FALSE(h->canClick("btnAdd"));
  // The list may be unset or empty; both mean that nothing was added.
  EXPECT_TRUE(app::arrFocusType[0].urlsArray.value_or(std::vector<std::string>{}).empty());
  // Compares with the copy taken earlier: the stored types are unchanged as well.
  EXPECT_EQ(h->defaults().object(app::kUserdefaultsArrFocusTypes), stored);
}

TEST_F(FocusTabTest, TheSiteSheetSaysWhyItRefusesAnEntryInEachList) {
  openFocusTab();
  selectRow(0);
  ASSERT_TRUE(h->click("radioBtnAllowSelectedUrls"));
  // The same sheet serves the allowed and the blocked sites, and its messages depend on the list
  // it was opened from.
  auto sheet = app::addWebUrlVcObj();
  // Returns the message shown, or an empty string when the entry was accepted. EXPECT is used
  // because googletest's ASSERT macros cannot stand in a function that returns a value.
  auto refusal = [&](const std::string& typed) {
    EXPECT_TRUE(h->type("textField", typed));
    EXPECT_TRUE(h->click("btnAdd"));
    return sheet->lblInvalidDomain->isHidden() ? std::string() : sheet->lblInvalidDomain->stringValue();
  };
  ASSERT_TRUE(h->click("btnAddUrl"));
  EXPECT_EQ(refusal("**"), "If you want to allow all urls please select \"Allow all urls\" instead.");
  // Accepted, which also closes the sheet; hence the new click on Add before the next entry.
  EXPECT_EQ(refusal("news"), "");
  ASSERT_TRUE(h->click("btnAddUrl"));
  // Differs from "news" only in case, so it counts as a duplicate, and the message quotes it as
  // typed.
  EXPECT_EQ(refusal("NEWS"), "NEWS already exists in the list.");
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_EQ(app::arrFocusType[0].urlsArray, (std::vector<std::string>{"news"}));

  ASSERT_TRUE(h->click("tab5"));
  ASSERT_TRUE(h->click("btnAddUrl"));
  EXPECT_EQ(refusal("*"), "Adding * will block all urls. Please use another combination.");
  // Accepted although "news" is in the allowed list: duplicates are looked for within one list.
  EXPECT_EQ(refusal("NEWS"), "");
  EXPECT_EQ(app::arrBlockedUrls, (std::vector<std::string>{"NEWS"}));
  // Editing it with only its case changed is accepted.
  onMain([] {
    auto blocked = app::blockedUrlsVcObj;
    // The table's selection tells the double-click handler which entry to edit.
    static_cast<app::blockedUrlsVc&>(*blocked).tblView->selectRowIndexes({0});
    static_cast<app::blockedUrlsVc&>(*blocked).tableRowAllowedUrlsDoubleClicked();
  });
  EXPECT_EQ(sheet->textField->stringValue(), "NEWS");
  EXPECT_EQ(sheet->lblTitle->stringValue(), "Edit Web Url");
  EXPECT_FALSE(sheet->btnAdd->isEnabled());
  EXPECT_EQ(refusal("news"), "");
  // Still one entry: the edit replaced it in place instead of adding a second.
  EXPECT_EQ(app::arrBlockedUrls, (std::vector<std::string>{"news"}));
}

}  // namespace

namespace {

TEST_F(FocusTabTest, ANewTypeFarDownTheListIsScrolledIntoView) {
  openFocusTab();
  onMain([this] {
    // Twelve on top of the three make 15 types, more than the list can show at once.
    for (int i = 0; i < 12; ++i)
      app::arrFocusType.insert(app::arrFocusType.begin(),
                               app::newFocusType("Type " + std::to_string(i), "00FF00"));
    tab()->reloadData();
  });
  // The cast relies on the table lying directly in its scroll view.
  auto* scroll = dynamic_cast<ui::ScrollView*>(tab()->tblViewFocusType->superview());
  ASSERT_NE(scroll, nullptr);
  // The list starts at the top, so any scrolling found later comes from adding the type.
  EXPECT_EQ(scroll->scrolledFromTop(), 0);
  ASSERT_TRUE(h->click("btnAddFocusType"));
  ASSERT_TRUE(h->type("textFieldFocusType", "Last but one"));
  ASSERT_TRUE(h->click("btnAdd"));
  const int row = tab()->tblViewFocusType->selectedRow();
  // With 16 types after the addition this is row 14; the default type keeps row 15.
  EXPECT_EQ(row, static_cast<int>(app::arrFocusType.size()) - 2);
  const ui::Rect shown = scroll->visibleRect();
  const ui::Rect frame = tab()->tblViewFocusType->viewAtRow(row)->frame();
  EXPECT_GT(scroll->scrolledFromTop(), 0);
  // Both edges are checked, so a row that is only partly in view fails.
  EXPECT_GE(frame.minY(), shown.minY());
  EXPECT_LE(frame.maxY(), shown.maxY());
}

}  // namespace
