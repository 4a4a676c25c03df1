// The alerts, sheets and preferences tabs of the real program on the simulated machine, drawn by
// the presenter at 1920x1080 and at 1366x768 and measured with the real fonts: every text they
// show fits its frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/focus_types.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/text_fit.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

// Draws `window` as the presenter does and checks every text it shows; how many were measured.
int expectTextsFit(const std::string& what, ui::Window& window) {
  SCOPED_TRACE(what);
  desktop::Renderer renderer;
  renderer.render(window);
  QCoreApplication::sendPostedEvents();
  int measured = 0;
  for (const desktoptest::Drawn& d : desktoptest::texts(window, renderer)) {
    SCOPED_TRACE(d.what);
    ++measured;
    EXPECT_LE(d.need.width(), d.box.width()) << d.need.height() << " high in " << d.box.height();
    EXPECT_LE(d.need.height(), d.box.height()) << d.need.width() << " wide in " << d.box.width();
    // Inside the window: nothing is cut at its edge.
    const ui::Rect bounds(0, 0, window.frame().width(), window.frame().height());
    EXPECT_TRUE(d.frame.minX() >= bounds.minX() && d.frame.minY() >= bounds.minY() &&
                d.frame.maxX() <= bounds.maxX() && d.frame.maxY() <= bounds.maxY())
        << d.frame.minX() << "," << d.frame.minY() << " " << d.frame.width() << "x" << d.frame.height()
        << " in " << bounds.width() << "x" << bounds.height();
  }
  EXPECT_GT(measured, 0) << "no text drawn";
  return measured;
}

class DialogFitTest : public support::DayOfUseTest, public testing::WithParamInterface<ui::Rect> {
 protected:
  void SetUp() override { desktoptest::ensureQt(); }

  // 10:00 on a day of use, the routine done, with the user's own focus type "Deep work".
  void midMorning(const std::function<void(support::Harness&)>& more = {}) {
    support::HarnessOptions o;
    o.start = "2024-01-02 10:00:00";
    o.screens = {GetParam()};
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk around", 300)})),
        "2024-01-02 07:30:00", [&](support::Harness& m) {
          os::Value::Array types;
          types.push_back(os::Value::dict(app::storedFocusType(app::newFocusType("Deep work", "3C96D0"))));
          types.push_back(os::Value::dict(app::storedFocusType(app::meetingsFocusType())));
          types.push_back(os::Value::dict(app::storedFocusType(app::defaultFocusType())));
          m.defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(types));
          if (more) more(m);
        });
  }
  // The next alert is measured as it shows, then answered with `button`.
  void measureNextAlert(int button) {
    h->answerNextAlertWith([this, button](ui::Alert& alert) {
      alerts_ += expectTextsFit("alert \"" + alert.messageText.substr(0, 40) + "\"", alert.window()) > 0;
      return button;
    });
  }
  ui::Window& preferences() { return *app::preferencesWindowControllerObj()->window(); }
  void openPreferences() {
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnPreferences"));
  }
  // The window of the sheet on the preferences.
  ui::Window* sheet() { return preferences().attachedSheet(); }

  int alerts_ = 0;
};

TEST_P(DialogFitTest, EveryPreferencesTabAndItsSheets) {
  midMorning();
  openPreferences();
  const std::pair<const char*, const char*> tabs[] = {{"tab0", "General"},
                                                      {"tab1", "Focus"},
                                                      {"tab2", "Settings"},
                                                      {"tab3", "Password"},
                                                      {"tab4", "Uninstall"}};
  for (const auto& [tab, name] : tabs) {
    ASSERT_TRUE(h->click(tab)) << name;
    expectTextsFit(std::string("the ") + name + " tab", preferences());
  }

  ASSERT_TRUE(h->click("tab1"));
  onMain([] {
    if (auto* tab = dynamic_cast<app::focusPreferencesVc*>(app::focusPreferencesVcObj.get()))
      tab->tblViewFocusType->selectRowIndexes({0});
  });
  ASSERT_TRUE(h->click("radioBtnAllowSelectedUrls"));
  expectTextsFit("the Focus tab, selected sites", preferences());
  ASSERT_TRUE(h->click("btnAddFocusType"));
  ASSERT_NE(sheet(), nullptr);
  expectTextsFit("the new focus type's sheet", *sheet());
  ASSERT_TRUE(h->click("btnCancel"));
  ASSERT_TRUE(h->click("btnAddUrl"));
  ASSERT_NE(sheet(), nullptr);
  expectTextsFit("the new web site's sheet", *sheet());
  // A pattern that would allow every site is refused on the sheet, saying why.
  ASSERT_TRUE(h->type("textField", "**"));
  ASSERT_TRUE(h->click("btnAdd"));
  ASSERT_NE(sheet(), nullptr);
  expectTextsFit("the new web site's sheet, refusing", *sheet());
  ASSERT_TRUE(h->click("btnCancel"));
}

TEST_P(DialogFitTest, EveryAlertOfTheStatusMenuThePreferencesAndTheResetKey) {
  midMorning();
  // Office mode: the offer of an office-friendly activity, then what it does.
  ASSERT_TRUE(h->clickStatusItem());
  measureNextAlert(0);
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnEnableOfficeMode"));

  // The export into the folder the statistics are in.
  ASSERT_TRUE(h->clickStatusItem());
  h->host().queuePanelAnswer(std::vector<std::string>{h->appSupportFolder()});
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnExportStatistics"));

  // The reset key's question, declined.
  measureNextAlert(1);
  ASSERT_TRUE(h->key(ui::KeyCode::k, ui::ModifierFlags::control | ui::ModifierFlags::command));

  // The Focus tab: a built-in type cannot go, the user's own is asked about.
  openPreferences();
  ASSERT_TRUE(h->click("tab1"));
  for (int row : {2, 0}) {
    onMain([row] {
      if (auto* tab = dynamic_cast<app::focusPreferencesVc*>(app::focusPreferencesVcObj.get()))
        tab->tblViewFocusType->selectRowIndexes({row});
    });
    measureNextAlert(row == 0 ? 1 : 0);
    ASSERT_TRUE(h->click("btnRemoveFocusType")) << row;
  }

  // The Password tab: a blank password, then two that differ.
  ASSERT_TRUE(h->click("tab3"));
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnChangePassword"));
  ASSERT_TRUE(h->type("textFieldNewPassword", "open sesame"));
  ASSERT_TRUE(h->type("textFieldConfirmPassword", "open sesam"));
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnChangePassword"));

  // Uninstall: the question, then how the program is removed; the program ends.
  ASSERT_TRUE(h->click("tab4"));
  measureNextAlert(0);
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btUninstall"));
  EXPECT_EQ(alerts_, 10);
}

// The password gate over the preferences and over the quit window, with what it says.
TEST_P(DialogFitTest, ThePasswordGateInItsWindowsAndItsAlerts) {
  midMorning([](support::Harness& m) {
    m.defaults().set(app::kUserdefaultsAppPassword,
                     os::Value::string(*app::passwordRecord("open sesame", 10000)));
  });
  openPreferences();
  expectTextsFit("the gate over the preferences", preferences());
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnOk"));  // an empty field
  ASSERT_TRUE(h->type("textFieldPassword", "open sesame?"));
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnOk"));  // a wrong one
  // The reset's question, declined.
  measureNextAlert(1);
  ASSERT_TRUE(h->click("btnResetPassword"));
  ASSERT_TRUE(h->click("btnCancel"));

  ASSERT_TRUE(h->clickStatusItem());
  ASSERT_TRUE(h->click("btnQuit"));
  ASSERT_TRUE(app::quittingWcObj && app::quittingWcObj->window());
  expectTextsFit("the gate over the quit window", *app::quittingWcObj->window());
  EXPECT_EQ(alerts_, 3);
}

TEST_P(DialogFitTest, TheAlertThatAnotherFocusBlockRuns) {
  midMorning();
  onMain([] { app::arrFocusType[0].isOn = true; });
  ASSERT_TRUE(h->clickStatusItem());
  measureNextAlert(0);
  ASSERT_TRUE(h->click("btnFocusRow1"));
  EXPECT_EQ(alerts_, 1);
}

// A new focus type in the Focus tab's list, drawn by the renderer that drew the list before: each
// row's text stands alone, none over another's.
TEST_P(DialogFitTest, ANewFocusTypesRowIsDrawnAloneInTheList) {
  midMorning();
  openPreferences();
  ASSERT_TRUE(h->click("tab1"));
  // Every window of the program, as each refresh renders them.
  desktop::Renderer renderer;
  auto refresh = [&] {
    renderer.renderAll(ui::Application::shared().windows());
    QCoreApplication::sendPostedEvents();
  };
  refresh();
  ASSERT_TRUE(h->click("btnAddFocusType"));
  ASSERT_NE(sheet(), nullptr);
  refresh();
  ASSERT_TRUE(h->type("textFieldFocusType", "Reading"));
  ASSERT_TRUE(h->click("btnAdd"));
  refresh();
  QWidget* list = nullptr;
  onMain([&] {
    if (auto* tab = dynamic_cast<app::focusPreferencesVc*>(app::focusPreferencesVcObj.get()))
      list = renderer.widgetFor(*tab->tblViewFocusType);
  });
  ASSERT_NE(list, nullptr);
  std::vector<std::pair<QString, QRect>> shown;
  for (QLabel* label : list->findChildren<QLabel*>())
    if (label->isVisibleTo(list) && !label->text().isEmpty())
      shown.emplace_back(label->text(), QRect(label->mapTo(list, QPoint(0, 0)), label->size()));
  EXPECT_GE(shown.size(), 4u);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
          << shown[i].first.toStdString() << " and " << shown[j].first.toStdString();
}

// A call with a meetings application running: the offer of the meetings focus type, whose buttons
// are long texts side by side.
TEST_P(DialogFitTest, TheMeetingOffer) {
  midMorning();
  measureNextAlert(1);
  sim::Machine m = h->machine();
  m.microphoneInUse = true;
  m.runningApplications.push_back(
      {"Teams for Linux", "/usr/share/applications/teams-for-linux.desktop", 400, "teams-for-linux"});
  h->setMachine(m);
  h->advance(6);
  EXPECT_EQ(alerts_, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, DialogFitTest,
                         testing::Values(ui::Rect(0, 0, 1920, 1080), ui::Rect(0, 0, 1366, 768)),
                         [](const testing::TestParamInfo<ui::Rect>& screen) {
                           return screen.param.width() > 1500 ? std::string("Large") : std::string("Small");
                         });

}  // namespace
