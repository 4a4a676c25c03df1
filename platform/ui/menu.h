#pragma once
// Menus and the status item.
//
// Promises:
//  - A menu opens (open / popUp / a status item click while it is set as the item's menu): the
//    delegate's menuWillOpen, then its window (role "menu", level key pop-up menu) shows the
//    items' custom views stacked top to bottom. Opening does not block: the menu stays open
//    until close(), a chosen item or Escape (without modifiers) in its window, then menuDidClose.
//  - The status item's button: performClick with a menu set opens the menu instead of sending
//    the action. userClick() is the host's click: mouse down and up as events (currentEvent
//    set), the action sent on the events in the button's sendActionOnMask.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace ui {

class Menu;
class Window;

class MenuItem {
 public:
  MenuItem() = default;
  MenuItem(std::string itemTitle, std::function<void(MenuItem&)> itemAction = {}, std::string itemKey = {})
      : title(std::move(itemTitle)), action(std::move(itemAction)), keyEquivalent(std::move(itemKey)) {}
  static std::shared_ptr<MenuItem> separator();

  std::string title;
  std::function<void(MenuItem&)> action;
  std::string actionName;  // a nil-target action when no callable is set
  std::string keyEquivalent;
  bool isEnabled = true;
  bool isSeparator = false;
  bool isHidden = false;
  ControlState state = ControlState::off;
  int tag = 0;
  std::optional<Image> image;
  // A custom view shown in place of the title.
  std::shared_ptr<View> view;
  std::shared_ptr<Menu> submenu;
  Menu* menu() const { return menu_; }

 private:
  friend class Menu;
  Menu* menu_ = nullptr;
};

class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  virtual void menuWillOpen(Menu& /*menu*/) {}
  virtual void menuDidClose(Menu& /*menu*/) {}
  virtual void menuNeedsUpdate(Menu& /*menu*/) {}
};

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  explicit Menu(std::string menuTitle = {});
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  ~Menu();

  std::string title;
  MenuDelegate* delegate() const { return delegate_; }
  void setDelegate(MenuDelegate* d) { delegate_ = d; }

  MenuItem& addItem(std::shared_ptr<MenuItem> item);
  MenuItem& addItem(std::string itemTitle, std::function<void(MenuItem&)> action = {},
                    std::string keyEquivalent = {});
  void insertItem(std::shared_ptr<MenuItem> item, size_t index);
  void removeItem(size_t index);
  void removeAllItems();
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  size_t numberOfItems() const { return items_.size(); }
  MenuItem* itemWithTitle(const std::string& itemTitle) const;
  MenuItem* itemAt(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

  // Opens the menu with its top-left at `location` (screen coordinates); nothing when open.
  void popUp(Point location);
  // Opens the menu under the menu bar at the first screen's right, 300 points in from the edge or
  // as far as the menu is wide.
  void open();
  bool isOpen() const { return open_; }
  // Closes the menu (menuDidClose); nothing when closed.
  void close();
  // The user chooses an item: the menu closes, then the item's action runs. False when the
  // item is missing, disabled or a separator.
  bool performActionForItem(size_t index);

  // The window showing the menu while it is open (made on first opening).
  Window* window() const { return window_.get(); }
  // The view the menu was opened from (a context menu's view), if any.
  View* openedFrom() const { return openedFrom_; }

 private:
  friend class View;
  friend class Window;
  Size contentSize() const;
  void layOut();
  std::vector<std::shared_ptr<MenuItem>> items_;
  MenuDelegate* delegate_ = nullptr;
  bool open_ = false;
  std::shared_ptr<Window> window_;
  View* openedFrom_ = nullptr;
};

class StatusItem;

// The status item's button.
class StatusBarButton : public Button {
 public:
  explicit StatusBarButton(StatusItem& item) : item_(&item) {}
  bool performClick() override;

 private:
  friend class StatusItem;
  StatusItem* item_;
};

class StatusItem {
 public:
  static constexpr double variableLength = -1;
  static constexpr double squareLength = -2;

  explicit StatusItem(double length = variableLength);
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;
  ~StatusItem();

  Button& button() { return *button_; }
  const std::shared_ptr<StatusBarButton>& buttonRef() const { return button_; }
  double length = variableLength;
  bool isVisible = true;

  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> m) { menu_ = std::move(m); }

  // The host's click on the item: opens the menu when one is set; else mouse down and up go to
  // the button as events (right or left button).
  void userClick(bool rightButton = false);

 private:
  std::shared_ptr<StatusBarButton> button_;
  std::shared_ptr<Menu> menu_;
};

}  // namespace ui
