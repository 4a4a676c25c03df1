/*
 * Keeps a pop-up's unique titles and one selected index, which is adjusted on every insertion and
 * removal so that it stays on the same title. Changes from code only touch this state; a user's
 * choice goes through the same selection and then sends the action.
 */
#include "platform/ui/popup.h"

#include <algorithm>
#include <cmath>

#include "platform/os/runloop.h"
#include "platform/ui/internal.h"

namespace ui {

void PopUpButton::removeAllItems() {
  os::assertMainThread("PopUpButton::removeAllItems");
  titles_.clear();
  selected_ = -1;
}

void PopUpButton::addItem(const std::string& title) {
  os::assertMainThread("PopUpButton::addItem");
  int existing = indexOfItem(title);
  bool wasSelected = existing >= 0 && existing == selected_;
  if (existing >= 0) {
    // Selecting B in A, B, C and adding B again gives A, C, B with index 2. With C selected,
    // adding A again moves the index from 2 to 1.
    titles_.erase(titles_.begin() + existing);
    if (selected_ > existing) --selected_;
  }
  titles_.push_back(title);
  if (wasSelected || selected_ < 0) selected_ = wasSelected ? numberOfItems() - 1 : 0;
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItem(t);
}

void PopUpButton::removeItem(int index) {
  os::assertMainThread("PopUpButton::removeItem");
  if (index < 0 || index >= numberOfItems()) return;
  titles_.erase(titles_.begin() + index);
  if (selected_ == index)
    selected_ = titles_.empty() ? -1 : 0;
  else if (selected_ > index)
    --selected_;
}

int PopUpButton::indexOfItem(const std::string& title) const {
  auto it = std::find(titles_.begin(), titles_.end(), title);
  return it == titles_.end() ? -1 : static_cast<int>(it - titles_.begin());
}

std::string PopUpButton::titleOfSelectedItem() const {
  return selected_ >= 0 && selected_ < numberOfItems() ? titles_[selected_] : std::string();
}

void PopUpButton::selectItem(int index) {
  os::assertMainThread("PopUpButton::selectItem");
  if (index == -1)
    selected_ = -1;
  else if (index >= 0 && index < numberOfItems())
    selected_ = index;
}

void PopUpButton::selectItemWithTitle(const std::string& title) {
  // Without the check, an unknown title would pass -1 on and clear the selection.
  if (int i = indexOfItem(title); i >= 0) selectItem(i);
}

bool PopUpButton::userSelectItem(int index) {
  if (!isEnabled() || index < 0 || index >= numberOfItems()) return false;
  // The action may release the last reference to this button.
  auto keep = weakSelf().lock();
  selectItem(index);
  sendAction();
  return true;
}

// Estimates width from the character count, at 0.6 of the font size each, without measuring
// glyphs. Seven characters at size 12 give 51 + 38 = 89 wide; the height would be 19 and is raised
// to 21.
Size PopUpButton::intrinsicContentSize() const {
  size_t longest = 0;
  for (const auto& t : titles_) longest = std::max(longest, detail::codePointCount(t));
  double size = font().size;
  // The title, the arrows and the bezel.
  return Size{std::ceil(static_cast<double>(longest) * size * 0.6) + 38,
              std::max(std::ceil(size * 1.25) + 4, 21.0)};
}

}  // namespace ui
