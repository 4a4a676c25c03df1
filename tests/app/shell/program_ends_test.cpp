// Whatever ends the program, what is still open is written first: a running focus block's row of
// the time done, questions left unanswered as typed so far.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/focus/focus_block.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/os/value.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

class ProgramEndsTest : public support::DayOfUseTest {
 protected:
  // 10:00 on a day without routines or breaks, with "Deep work" first among the types.
  void start() { launchFocusDay({.start = "2024-01-02 10:00:00"}); }
  // The quit road to its end, with the emergency as the reason.
  void quitForAnEmergency() {
    onMain([] { app::menuViewControllerObj()->btnQuitClicked(); });
    h->advance(app::kQuitCountDownSeconds);
    ASSERT_TRUE(h->choose("popUpBtnReasons", "I've got an emergency"));
    h->advance(5);
  }
};

// A block running when the program ends: its row of the time done comes before anything the end
// writes, and the next start finds nothing to resume.
TEST_F(ProgramEndsTest, ARunningBlocksRowIsWrittenBeforeTheProgramEnds) {
  struct Case {
    const char* what;
    app::FocusStartPath path;
    std::function<void()> end;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"the quit road",
       app::FocusStartPath::startScreen,
       [this] { quitForAnEmergency(); },
       {"focus block,2024-01-02 10:10:15,Deep work,615,,,2024-01-02 10:00:00,,,,",
        "Quit,2024-01-02 10:10:15,,,,,,,,I've got an emergency,"}},
      {"a log-out",
       app::FocusStartPath::startScreen,
       [this] { h->endSession(); },
       {"focus block,2024-01-02 10:10:00,Deep work,600,,,2024-01-02 10:00:00,,,,"}},
      {"a log-out during a meeting",
       app::FocusStartPath::meeting,
       [this] { h->endSession(); },
       {"focus block,2024-01-02 10:10:00,Deep work,600,,,2024-01-02 10:00:00,Meeting using {zoom},,,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    startFocusBlock(c.path, 30);
    h->advance(600);
    c.end();
    ASSERT_FALSE(h->isRunning());
    EXPECT_EQ(h->statisticsRows(), c.rows);
    h->launch();
    h->advance(1);
    EXPECT_FALSE(app::isFocusModeOn());
    EXPECT_EQ(h->statisticsRows(), c.rows) << "nothing more";
  }
}

// The completion questions of a block left open keep what was typed, whether the next block starts
// or the program ends; the planned minutes stand in only where nothing was typed.
TEST_F(ProgramEndsTest, QuestionsLeftOpenKeepWhatWasTyped) {
  struct Case {
    const char* what;
    const char* typed;
    std::function<void()> next;
    std::string row;
  };
  const auto nextBlock = [this] {
    onMain([] { app::focusBlock().start(0, 30, "", app::FocusStartPath::startScreen); });
  };
  const auto logOut = [this] { h->endSession(); };
  const Case cases[] = {
      {"the next block, typed", "Outline done", nextBlock,
       "focus block,2024-01-02 10:26:00,Deep work,1500,,,2024-01-02 10:00:00,Outline done,,,"},
      {"the next block, nothing typed", "", nextBlock,
       "focus block,2024-01-02 10:26:00,Deep work,1500,,,2024-01-02 10:00:00,25 of Deep work,,,"},
      {"a log-out, typed", "Outline done", logOut,
       "focus block,2024-01-02 10:26:00,Deep work,1500,,,2024-01-02 10:00:00,Outline done,,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([] { app::focusBlock().start(0, 25, "", app::FocusStartPath::startScreen); });
    h->advance(25 * 60);
    if (*c.typed) {
      ASSERT_TRUE(h->type("textViewAchieve", c.typed));
    }
    h->advance(60);
    c.next();
    ASSERT_FALSE(h->statisticsRows().empty());
    EXPECT_EQ(h->statisticsRows().front(), c.row);
  }
}

}  // namespace
