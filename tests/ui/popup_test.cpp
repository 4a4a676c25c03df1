// Pop-up buttons: one item per title, the selection through additions and removals, and the
// action only on the user's choice.
#include "platform/ui/popup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace uitest {
namespace {

using ui::PopUpButton;
using Titles = std::vector<std::string>;

TEST(PopUpButtonItems, HoldsOneItemPerTitleAndTheSelectionFollowsAReaddedTitle) {
  PopUpButton p;
  p.addItems({"Deep work", "Meetings", "Deep work", "Reading"});
  EXPECT_EQ(p.itemTitles(), (Titles{"Meetings", "Deep work", "Reading"}));

  p.selectItem(1);
  p.addItem("Deep work");  // the selected one goes to the end, still selected
  EXPECT_EQ(p.itemTitles(), (Titles{"Meetings", "Reading", "Deep work"}));
  EXPECT_EQ(p.indexOfSelectedItem(), 2);
  EXPECT_EQ(p.displayText(), "Deep work");

  p.addItem("Meetings");  // an unselected one before the selection: the selection keeps its title
  EXPECT_EQ(p.itemTitles(), (Titles{"Reading", "Deep work", "Meetings"}));
  EXPECT_EQ(p.titleOfSelectedItem(), "Deep work");
  EXPECT_EQ(p.indexOfItem("Nothing"), -1);
}

TEST(PopUpButtonItems, SelectionThroughChanges) {
  PopUpButton p;
  EXPECT_EQ(p.indexOfSelectedItem(), -1);
  EXPECT_EQ(p.displayText(), "");
  p.selectItem(0);  // no items: nothing to select
  EXPECT_EQ(p.indexOfSelectedItem(), -1);

  p.addItem("A");  // the first item of an empty pop-up is selected
  p.addItems({"B", "C"});
  EXPECT_EQ(p.indexOfSelectedItem(), 0);

  struct Step {
    const char* what;
    std::function<void(PopUpButton&)> change;
    int selected;
  };
  const Step steps[] = {
      {"select 2", [](PopUpButton& b) { b.selectItem(2); }, 2},
      {"an index past the end changes nothing", [](PopUpButton& b) { b.selectItem(7); }, 2},
      {"another negative index changes nothing", [](PopUpButton& b) { b.selectItem(-4); }, 2},
      {"removing one before the selection", [](PopUpButton& b) { b.removeItem(0); }, 1},
      {"removing one out of range", [](PopUpButton& b) { b.removeItem(9); }, 1},
      {"removing the selected one selects the first left", [](PopUpButton& b) { b.removeItem(1); }, 0},
      {"-1 selects none", [](PopUpButton& b) { b.selectItem(-1); }, -1},
      {"by title", [](PopUpButton& b) { b.selectItemWithTitle("B"); }, 0},
      {"emptied", [](PopUpButton& b) { b.removeAllItems(); }, -1},
  };
  for (const Step& s : steps) {
    s.change(p);
    EXPECT_EQ(p.indexOfSelectedItem(), s.selected) << s.what;
  }
  EXPECT_EQ(p.numberOfItems(), 0);
  EXPECT_EQ(p.displayText(), "");
}

TEST_F(UiTest, PopUpButtonSendsItsActionOnlyOnTheUsersChoiceWhileEnabled) {
  auto p = PopUpButton::make({"A", "B"});
  std::vector<int> chosen;
  p->setAction([&](ui::Control& c) { chosen.push_back(static_cast<PopUpButton&>(c).indexOfSelectedItem()); });

  p->selectItem(1);
  p->addItem("C");
  EXPECT_TRUE(chosen.empty());

  EXPECT_TRUE(p->userSelectItem(2));
  EXPECT_FALSE(p->userSelectItem(3));
  p->setEnabled(false);
  EXPECT_FALSE(p->userSelectItem(0));
  EXPECT_EQ(p->indexOfSelectedItem(), 2);
  EXPECT_EQ(chosen, std::vector<int>{2});
}

}  // namespace
}  // namespace uitest
