#pragma once
// Tab view controllers: a row of tab buttons over the selected child's view.
//
// Promises:
//  - addTabViewItem adds a child and its tab button (identifier "tab<index>", titled with the
//    label); the first item added is selected without asking. Items are added before the view is
//    first shown and never removed.
//  - Every switch asks tabViewShouldSelect first, whatever started it: a click on a tab button,
//    Control-Tab / Control-Shift-Tab while the view's window takes keys (selectNextTab /
//    selectPreviousTab, wrapping round), or setSelectedTabViewItemIndex from code. A refusal, an
//    index out of range or the selected index keeps the tab as it is and calls nothing more.
//  - After a switch the old child's view leaves the content area, the new one fills it (pinned to
//    its edges), and tabViewDidSelect follows. Exactly the selected tab's button is on, its title in
//    the system blue, the others' in the secondary label colour.
//  Main queue.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"

namespace ui {

class TabViewController : public ViewController {
 public:
  static constexpr double tabBarHeight = 36;

  void loadView() override;

  void addTabViewItem(const std::string& label, std::shared_ptr<ViewController> controller);
  int numberOfTabViewItems() const { return static_cast<int>(items_.size()); }
  ViewController* tabViewItem(int index) const;
  const std::shared_ptr<Button>& tabButton(int index) const {
    return buttons_.at(static_cast<size_t>(index));
  }

  int selectedTabViewItemIndex() const { return selected_; }
  void setSelectedTabViewItemIndex(int index);
  void selectNextTab();
  void selectPreviousTab();

  virtual bool tabViewShouldSelect(int index) {
    (void)index;
    return true;
  }
  virtual void tabViewDidSelect(int index) { (void)index; }

  // The size the view is made at (before a window sizes it).
  Size preferredContentSize{640, 420};

 private:
  void show(int index);
  void placeButtons();
  std::shared_ptr<View> bar_;
  std::shared_ptr<View> content_;
  std::vector<std::shared_ptr<ViewController>> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int selected_ = -1;
};

}  // namespace ui
