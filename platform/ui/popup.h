#pragma once
// Pop-up buttons: a list of item titles and the one selected.
//
// Promises:
//  - One item per title: adding a title that is there already takes the old item out and
//    appends the new one at the end; a selection on it moves with it.
//  - indexOfSelectedItem() is -1 when there are no items or none is selected. Adding an item to
//    a pop-up without a selection selects the first item; taking out the selected item selects
//    the first one left (none when none is left).
//  - selectItem(-1) selects none; another index outside the items changes nothing.
//  - Items and selection set from code send no action; userSelectItem (the user's choice from the
//    open pop-up) selects and then sends the action, only while enabled.
//  - displayText() is the selected item's title ("" when none).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace ui {

class PopUpButton : public Control {
 public:
  PopUpButton() = default;
  explicit PopUpButton(const std::vector<std::string>& titles) { addItems(titles); }
  static std::shared_ptr<PopUpButton> make(const std::vector<std::string>& titles = {}) {
    return std::make_shared<PopUpButton>(titles);
  }

  // Takes the keyboard focus (Tab, a click), as the desktop's pop-ups do.
  bool acceptsFirstResponder() const override { return true; }

  void removeAllItems();
  void addItem(const std::string& title);
  void addItems(const std::vector<std::string>& titles);
  // Out of range: nothing.
  void removeItem(int index);

  const std::vector<std::string>& itemTitles() const { return titles_; }
  int numberOfItems() const { return static_cast<int>(titles_.size()); }
  // -1 when none.
  int indexOfItem(const std::string& title) const;

  int indexOfSelectedItem() const { return selected_; }
  std::string titleOfSelectedItem() const;
  void selectItem(int index);
  // A title that is not there changes nothing.
  void selectItemWithTitle(const std::string& title);

  // The user picks an item: refused (false) when not enabled or the index is no item's.
  bool userSelectItem(int index);

  std::string displayText() const override { return titleOfSelectedItem(); }
  Size intrinsicContentSize() const override;

 private:
  std::vector<std::string> titles_;
  int selected_ = -1;
};

}  // namespace ui
