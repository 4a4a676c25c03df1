// Tab view controllers: the first tab without asking, every switch asked first (button, keys,
// code), the swap of the shown view with its appearance hooks, and the buttons' states.
#include "platform/ui/tab_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/event.h"
#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

// Records the question and the notice in one list, so a test can check their order as well as
// their number. An index in refused is turned down; with the set empty, as SetUp leaves it, every
// switch is allowed.
class Tabs : public ui::TabViewController {
 public:
  std::set<int> refused;
  std::vector<std::string> calls;
  bool tabViewShouldSelect(int index) override {
    calls.push_back("should " + std::to_string(index));
    return !refused.count(index);
  }
  void tabViewDidSelect(int index) override { calls.push_back("did " + std::to_string(index)); }
};

class TabViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tabs = std::make_shared<Tabs>();
    // The three recorders share one log, so the order of hooks across tabs can be checked, such as
    // a's disappearance before b's appearance.
    for (const char* name : {"a", "b", "c"})
      tabs->addTabViewItem(name, std::make_shared<RecordingVc>(name, log));
    window = shownWindow();
    window->setContentViewController(tabs);
  }
  // Hands the tab key straight to the content view and returns whether something there took it;
  // modifiers of 0 gives a plain tab.
  bool key(uint64_t modifiers) {
    ui::Event e = ui::Event::keyDown(ui::KeyCode::tab, "\t", modifiers, window.get());
    return window->contentView()->performKeyEquivalent(e);
  }
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<Tabs> tabs;
  std::shared_ptr<ui::Window> window;
};

TEST_F(TabViewTest, TheFirstTabShowsWithoutAskingAndASwitchSwapsTheViews) {
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
  EXPECT_TRUE(tabs->calls.empty());
  EXPECT_EQ(*log, std::vector<std::string>({"a.willAppear", "a.didAppear"}));
  log->clear();
  EXPECT_TRUE(tabs->tabButton(1)->performClick());
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 1);
  EXPECT_EQ(tabs->calls, std::vector<std::string>({"should 1", "did 1"}));
  // The old view finishes both of its hooks before the new one starts; nothing is logged for c.
  EXPECT_EQ(*log,
            std::vector<std::string>({"a.willDisappear", "a.didDisappear", "b.willAppear", "b.didAppear"}));
  // Only the selected tab's view hangs in the tree, and it fills its container; the view left
  // behind has no superview.
  EXPECT_EQ(tabs->tabViewItem(1)->view()->frame(), tabs->tabViewItem(1)->view()->superview()->bounds());
  EXPECT_FALSE(tabs->tabViewItem(0)->view()->superview());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->tabButton(i)->isOn(), i == 1) << i;
}

TEST_F(TabViewTest, EveryWayOfSwitchingIsAskedAndARefusalKeepsTheTab) {
  tabs->refused = {1, 2};
  // The click counts as performed although the switch is refused, so the result says nothing about
  // which tab is shown.
  EXPECT_TRUE(tabs->tabButton(2)->performClick());
  EXPECT_TRUE(key(ui::ModifierFlags::control));
  EXPECT_TRUE(key(ui::ModifierFlags::control | ui::ModifierFlags::shift));
  tabs->setSelectedTabViewItemIndex(1);
  // Each attempt starts from tab 0: the click asks for 2, control-tab for 1, control-shift-tab
  // wraps back to 2, and the call from code asks for 1. A refused switch adds no "did" entry.
  EXPECT_EQ(tabs->calls, std::vector<std::string>({"should 2", "should 1", "should 2", "should 1"}));
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
  // The refused click leaves its button off.
  EXPECT_TRUE(tabs->tabButton(0)->isOn());
  EXPECT_FALSE(tabs->tabButton(2)->isOn());
  // Out of range and the selected tab ask nothing.
  tabs->calls.clear();
  tabs->setSelectedTabViewItemIndex(3);
  tabs->setSelectedTabViewItemIndex(-1);
  tabs->setSelectedTabViewItemIndex(0);
  EXPECT_TRUE(tabs->calls.empty());
}

TEST_F(TabViewTest, ControlTabWrapsRoundBothWaysAndOtherTabKeysAreNotTaken) {
  // With three tabs, one step back from 0 gives 2, and one step forward from 2 gives 0.
  EXPECT_TRUE(key(ui::ModifierFlags::control | ui::ModifierFlags::shift));
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 2);
  EXPECT_TRUE(key(ui::ModifierFlags::control));
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
  EXPECT_FALSE(key(0));
  // Control alone is not enough: with command held as well the key is left for others, and the tab
  // stays.
  EXPECT_FALSE(key(ui::ModifierFlags::control | ui::ModifierFlags::command));
  EXPECT_EQ(tabs->selectedTabViewItemIndex(), 0);
}

}  // namespace
}  // namespace uitest
