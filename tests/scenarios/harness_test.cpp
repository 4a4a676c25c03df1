// The test harness and the driver it shares with quorvel-sim: finding and pressing controls,
// typing, keys, alerts, instances and the readers.
#include "tests/support/harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/event.h"
#include "platform/ui/text_field.h"
#include "tests/scenarios/test_program.h"
#include "tests/support/day.h"

namespace {

using support::Harness;
using support::HarnessOptions;

HarnessOptions forms() {
  HarnessOptions o;
  o.program = testprog::formsProgram();
  return o;
}

TEST(HarnessClick, ByIdentifierElseTitleFrontmostWindowFirst) {
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"saveButton", "front save"},
      {"Save", "front save"},  // the back window's "Save" is behind
      {"backSave", "back save"},
  };
  for (const auto& c : cases) {
    Harness h(forms());
    ASSERT_TRUE(h.click(c.name)) << c.name;
    EXPECT_EQ(h.console(), std::vector<std::string>{c.says}) << c.name;
  }
}

// A person clicks what is on top at the control's centre, or nothing.
TEST(HarnessClick, AControlUnderAnotherWindowOrWithoutAreaIsNotClickedAndTheFailureSaysWhy) {
  Harness h(forms());
  EXPECT_NONFATAL_FAILURE(h.click("coveredSave"), "the window FrontWc is in front");
  EXPECT_NONFATAL_FAILURE(h.click("Only Back"), "it has no area");
  EXPECT_TRUE(h.console().empty());
}

TEST(HarnessClick, DisabledHiddenOrMissingControlsFailTheTest) {
  Harness h(forms());
  for (const char* name : {"Delete", "Hidden", "nothing"}) {
    EXPECT_FALSE(h.canClick(name)) << name;
    bool clicked = true;
    EXPECT_NONFATAL_FAILURE(clicked = h.click(name), "no visible, enabled control or menu item");
    EXPECT_FALSE(clicked) << name;
  }
  EXPECT_TRUE(h.console().empty());
}

TEST(HarnessClick, AClickBringsTheProgramToTheFront) {
  Harness h(forms());
  ASSERT_FALSE(h.host().workspace().isSelfActive());
  ASSERT_TRUE(h.click("saveButton"));
  EXPECT_TRUE(h.host().workspace().isSelfActive());
  EXPECT_EQ(h.machine().frontApplication, h.host().bundle().path);
}

TEST(HarnessKeys, KeysReachTheFrontProgramAndHotKeysReachItAnywhere) {
  Harness h(forms());
  // Finder is in front: plain keys go there, the hot key still works.
  EXPECT_NONFATAL_FAILURE(h.key(ui::KeyCode::returnKey), "the program is not in front");
  EXPECT_TRUE(h.key(ui::KeyCode::k, ui::ModifierFlags::command | ui::ModifierFlags::shift));
  EXPECT_EQ(h.console(), std::vector<std::string>{"hot key"});

  ASSERT_TRUE(h.click("saveButton"));
  EXPECT_TRUE(h.key(ui::KeyCode::returnKey));  // the default button of the key window
  EXPECT_EQ(h.console(), (std::vector<std::string>{"hot key", "front save", "ok"}));
}

// As on the desktop: a waiting alert gets the keys while it has the keyboard, a panel (the
// desktop's own dialog) keeps them all, and no key reaches a window either blocks; the display
// server's hot keys come through all the same.
TEST(HarnessKeys, ADialogThatWaitsKeepsTheKeysFromTheWindowsItBlocks) {
  Harness h(forms());
  ASSERT_TRUE(h.click("saveButton"));
  ui::Window* front = h.find<ui::Button>("okButton")->window();
  ASSERT_NE(front, nullptr);
  const uint64_t hotKey = ui::ModifierFlags::command | ui::ModifierFlags::shift;

  h.answerNextAlertWith([&](ui::Alert& alert) {
    front->makeKey();  // the keyboard back on the window the alert blocks
    EXPECT_TRUE(h.key(ui::KeyCode::returnKey));
    EXPECT_TRUE(h.key(ui::KeyCode::k, hotKey));
    alert.window().makeKey();
    EXPECT_TRUE(h.key(ui::KeyCode::returnKey));  // its first button
    return -1;
  });
  os::DispatchQueue::main().async([] {
    ui::Alert alert;
    alert.addButton("Continue");
    alert.addButton("Cancel");
    testprog::say("answer " + std::to_string(alert.runModal()));
  });
  h.advance(0);

  h.host().setUnansweredPanelHandler([&](ui::OpenPanel&) -> std::optional<std::vector<std::string>> {
    EXPECT_TRUE(h.key(ui::KeyCode::returnKey));
    EXPECT_TRUE(h.key(ui::KeyCode::k, hotKey));
    return std::nullopt;
  });
  os::DispatchQueue::main().async([] { ui::OpenPanel::make()->runModal(); });
  h.advance(0);
  EXPECT_EQ(h.console(), (std::vector<std::string>{"front save", "hot key", "answer 1000", "hot key"}));
}

TEST(HarnessType, TypingReplacesTheFieldsTextAndTellsTheProgram) {
  Harness h(forms());
  ASSERT_TRUE(h.type("nameField", "Ada"));
  ASSERT_TRUE(h.type("nameField", "Ada Lovelace"));
  EXPECT_EQ(h.console(), (std::vector<std::string>{"name: Ada", "name: Ada Lovelace"}));
  ASSERT_NE(h.find<ui::TextField>("nameField"), nullptr);
  EXPECT_EQ(h.find<ui::TextField>("nameField")->stringValue(), "Ada Lovelace");
  EXPECT_EQ(h.find<ui::Button>("nameField"), nullptr);
  EXPECT_NONFATAL_FAILURE(h.type("saveButton", "x"), "not a text field");
}

TEST(HarnessStatusItem, AClickSendsTheButtonsAction) {
  Harness h(forms());
  ASSERT_TRUE(h.clickStatusItem());
  EXPECT_EQ(h.console(), std::vector<std::string>{"status"});
  EXPECT_FALSE(h.host().workspace().isSelfActive());
}

TEST(HarnessAlerts, AnUnansweredAlertFailsTheTestWithItsMessage) {
  HarnessOptions o;
  o.program = testprog::alertProgram();
  EXPECT_NONFATAL_FAILURE({ Harness h(o); }, "unanswered alert: \"Really?\"");
}

TEST(HarnessAlerts, QueuedAnswersAndRespondersAnswerInOrder) {
  HarnessOptions o;
  o.program = testprog::alertProgram();
  o.launch = false;
  Harness h(o);
  h.answerNextAlertWith([&](ui::Alert&) {
    h.advance(30);  // the alert stays up meanwhile
    EXPECT_TRUE(h.click("Cancel"));
    return -1;  // the button clicked
  });
  h.launch();
  EXPECT_EQ(h.console(), std::vector<std::string>{"answer 1001"});
  EXPECT_EQ(h.events("alertAnswer").at(0).value("t", ""), "2024-01-01 08:00:30.000");

  // The new instance asks again, and nobody answers.
  EXPECT_NONFATAL_FAILURE(h.restart(), "unanswered alert: \"Really?\"");
  EXPECT_EQ(h.instance(), 2);
}

TEST(HarnessAlerts, AHostErrorFailsTheTest) {
  HarnessOptions o;
  o.program = testprog::alertProgram();
  o.launch = false;
  Harness h(o);
  h.answerNextAlert(5);
  EXPECT_NONFATAL_FAILURE(h.launch(), "button 5 is not one of the 2");
}

TEST(HarnessInstances, ARelaunchStartsAFreshInstanceOneSecondLater) {
  Harness h(forms());
  ASSERT_TRUE(h.click("Relaunch"));
  EXPECT_FALSE(h.isRunning());
  ASSERT_TRUE(h.completeRelaunch());
  EXPECT_EQ(h.instance(), 2);
  EXPECT_EQ(h.now(), "2024-01-01 08:00:01.000");
  EXPECT_TRUE(h.click("Save"));
  EXPECT_EQ(h.platformOperations("relaunch").size(), 1u);
  EXPECT_EQ(h.platformOperations("hotKeyRegister").size(), 2u);  // once per instance
}

// The program declines a termination asked from outside; restart() says so and why, and the
// instance runs on.
class HarnessRestart : public support::DayOfUseTest {};

TEST_F(HarnessRestart, OnAFocusDayARefusedRestartSaysWhy) {
  launchFocusDay({.start = "2024-01-02 11:00:00"});
  EXPECT_NONFATAL_FAILURE(h->restart(), "declined the request from outside (applicationShouldTerminate)");
  EXPECT_TRUE(h->isRunning());
  EXPECT_EQ(h->instance(), 1);
}

TEST(HarnessTime, AdvanceToTakesLocalWallTimeAndRefusesThePast) {
  HarnessOptions o;
  o.timeZone = "America/New_York";
  o.start = "2024-03-10 01:30:00";
  Harness h(o);
  ASSERT_TRUE(h.advanceTo("2024-03-10 03:30:00"));  // one hour: 02:00-03:00 does not exist
  EXPECT_EQ(h.host().monotonicNow(), 3600);
  bool moved = true;
  EXPECT_NONFATAL_FAILURE(moved = h.advanceTo("2024-03-10 03:00:00"), "has passed");
  EXPECT_FALSE(moved);
}

TEST(HarnessReaders, DebugLogAndStatisticsAreReadFromTheFiles) {
  Harness h;
  ASSERT_TRUE(
      h.writeFile(h.debugLogPath(), "2024-01-01 08:00:00  -  started\n2024-01-01 08:00:01  -  ready\n"));
  ASSERT_TRUE(
      h.writeFile(h.statisticsPath(), "date,note\r\n2024-01-01,plain\r\n2024-01-01,\"two\nlines\"\r\n"));
  EXPECT_EQ(h.debugLog(), (std::vector<std::string>{"started", "ready"}));
  EXPECT_EQ(h.statisticsRows(), (std::vector<std::string>{"2024-01-01,plain", "2024-01-01,\"two\nlines\""}));
}

TEST(HarnessSnapshot, ListsVisibleWindowsFrontToBack) {
  Harness h(forms());
  auto snap = h.snapshot();
  ASSERT_EQ(snap["windows"].size(), 2u);
  EXPECT_EQ(snap["windows"][0]["window"], "FrontWc");
  EXPECT_EQ(snap["windows"][0]["frame"], nlohmann::ordered_json::parse("[0, 0, 480, 270]"));
  std::vector<std::string> ids;
  for (const auto& v : snap["windows"][0]["views"])
    ids.push_back(v["id"].get<std::string>() + "/" + v["text"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"saveButton/Save", "/Delete", "/Hidden", "okButton/OK",
                                           "/Relaunch", "nameField/"}));
  EXPECT_EQ(snap["windows"][0]["views"][2]["hidden"], true);
  EXPECT_EQ(snap["windows"][0]["views"][1]["enabled"], false);
}

}  // namespace
