/*
 * Keeps a menu's items, shows them in a borderless window, and handles the status item that can
 * open one. Opening runs from open() or a status item click to popUp(), which lets the delegate
 * update the items before layOut() measures and places them. Choosing an item closes the menu
 * before its action runs. Items, windows and buttons point back to their owners with raw pointers,
 * which the owners clear when they go.
 */
#include "platform/ui/menu.h"

#include <algorithm>

#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/event.h"
#include "platform/ui/internal.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
constexpr double kRowHeight = 22;
constexpr double kMinWidth = 120;
}  // namespace

// Disabled as well, so it cannot be chosen.
std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::make_shared<MenuItem>();
  item->isSeparator = true;
  item->isEnabled = false;
  return item;
}

Menu::Menu(std::string t) : title(std::move(t)) {}

// Items and the window are shared and may outlive the menu. An item since inserted into another
// menu points there, and that link is left alone.
Menu::~Menu() {
  for (auto& i : items_)
    if (i->menu_ == this) i->menu_ = nullptr;
  if (window_ && window_->menu_ == this) window_->menu_ = nullptr;
}

// A null item becomes an empty one, so there is a last item to return.
MenuItem& Menu::addItem(std::shared_ptr<MenuItem> item) {
  insertItem(item ? std::move(item) : std::make_shared<MenuItem>(), items_.size());
  return *items_.back();
}

MenuItem& Menu::addItem(std::string t, std::function<void(MenuItem&)> action, std::string keyEquivalent) {
  return addItem(std::make_shared<MenuItem>(std::move(t), std::move(action), std::move(keyEquivalent)));
}

// An index past the end appends; a null item is ignored.
void Menu::insertItem(std::shared_ptr<MenuItem> item, size_t index) {
  os::assertMainThread("Menu::insertItem");
  if (!item) return;
  item->menu_ = this;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(item));
}

void Menu::removeItem(size_t index) {
  os::assertMainThread("Menu::removeItem");
  if (index >= items_.size()) return;
  items_[index]->menu_ = nullptr;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Menu::removeAllItems() {
  os::assertMainThread("Menu::removeAllItems");
  for (auto& i : items_) i->menu_ = nullptr;
  items_.clear();
}

MenuItem* Menu::itemWithTitle(const std::string& t) const {
  for (auto& i : items_)
    if (i->title == t) return i.get();
  return nullptr;
}

// Titles do not widen the menu; only custom views do, from kMinWidth up. Hidden items take no
// room.
Size Menu::contentSize() const {
  // Rows top to bottom: a custom view takes its own height, a plain item one row.
  double width = kMinWidth, height = 0;
  for (auto& i : items_) {
    if (i->isHidden) continue;
    if (i->view) {
      width = std::max(width, i->view->frame().width());
      height += i->view->frame().height();
    } else {
      height += i->isSeparator ? kRowHeight / 2 : kRowHeight;
    }
  }
  return Size{width, height};
}

// Needs window_. Rows are placed from the top down, with y growing upwards: a 40-point view, a
// separator and a plain item make 73 points, and the view's origin is at 33. Plain items take up
// space but get no view.
void Menu::layOut() {
  const Size size = contentSize();
  const double width = size.width, height = size.height;
  auto content = std::make_shared<View>(Rect(0, 0, width, height));
  content->setIdentifier("menu");
  double top = height;
  for (auto& i : items_) {
    if (i->isHidden) continue;
    if (i->view) {
      top -= i->view->frame().height();
      i->view->setFrameOrigin(Point{0, top});
    } else {
      top -= i->isSeparator ? kRowHeight / 2 : kRowHeight;
    }
  }
  Rect f = window_->frame();
  // The top edge stays put and the window grows downwards from it.
  window_->setFrame(Rect(f.minX(), f.maxY() - height, width, height));
  window_->setContentView(content);
  for (auto& i : items_)
    if (!i->isHidden && i->view) content->addSubview(i->view);
}

// The delegate runs before anything is measured, so its changes show in this opening. The window
// is made once and used again.
void Menu::popUp(Point location) {
  os::assertMainThread("Menu::popUp");
  if (open_) return;
  auto keep = weak_from_this().lock();
  if (delegate_) {
    delegate_->menuNeedsUpdate(*this);
    delegate_->menuWillOpen(*this);
  }
  if (!window_) {
    window_ = std::make_shared<Window>(Rect(location.x, location.y, kMinWidth, 0), StyleMask::borderless);
    window_->setRole("menu");
    window_->setLevelKey(WindowLevelKey::popUpMenu);
    window_->menu_ = this;
  }
  // At zero height the window's top is location.y, the edge layOut() keeps: with y 500 and 66
  // points of content the window spans 434 to 500.
  window_->setFrame(Rect(location.x, location.y, window_->frame().width(), 0));
  open_ = true;
  layOut();
  window_->orderFront();
}

// On a screen ending at x 1440, a 350-point menu starts at 1090 and a narrower one, up to 300, at
// 1140. Without a backend or a screen it opens at the origin.
void Menu::open() {
  // Under the menu bar at the right of the first screen, as a status item's menu opens.
  Point at{0, 0};
  if (Backend* b = detail::backendIfInstalled()) {
    auto screens = b->screens();
    // A menu wider than the usual one is pulled in so that it stays on the screen.
    const double width = std::max(300.0, contentSize().width);
    if (!screens.empty()) at = Point{screens[0].frame.maxX() - width, screens[0].frame.maxY() - 24};
  }
  popUp(at);
}

void Menu::close() {
  os::assertMainThread("Menu::close");
  if (!open_) return;
  // The delegate may drop the last reference to the menu. open_ is cleared before any outside
  // call, so a nested close() returns at once.
  auto keep = weak_from_this().lock();
  open_ = false;
  if (window_) window_->orderOut();
  openedFrom_ = nullptr;
  if (delegate_) delegate_->menuDidClose(*this);
}

// True means the item could be chosen, even if it has no action. The menu need not be open.
bool Menu::performActionForItem(size_t index) {
  os::assertMainThread("Menu::performActionForItem");
  if (index >= items_.size()) return false;
  auto item = items_[index];
  if (!item->isEnabled || item->isSeparator || item->isHidden) return false;
  auto keep = weak_from_this().lock();
  close();
  if (item->action) {
    // The item and its action are held as copies, because the action may remove the item or
    // replace its own callable. A callable takes precedence over actionName.
    auto a = item->action;
    a(*item);
  } else if (!item->actionName.empty() && Application::isRunning()) {
    Application::shared().sendAction(item->actionName, item.get());
  }
  return true;
}

// ---- status item ----

bool StatusBarButton::performClick() {
  if (!isEnabled()) return false;
  if (auto m = item_ ? item_->menu() : nullptr) {
    m->open();
    return true;
  }
  return Button::performClick();
}

StatusItem::StatusItem(double len) : length(len) {
  button_ = std::make_shared<StatusBarButton>(*this);
  button_->isBordered = false;
  button_->setIdentifier("statusItem");
}

// The menu and the button may be shared elsewhere, so the menu is closed and the button's link
// back is cut.
StatusItem::~StatusItem() {
  if (menu_) menu_->close();
  button_->item_ = nullptr;
}

void StatusItem::userClick(bool rightButton) {
  os::assertMainThread("StatusItem::userClick");
  if (menu_) {
    // The local copy keeps the menu alive if its delegate sets another one while it opens.
    auto m = menu_;
    m->open();
    return;
  }
  auto button = button_;
  Size s = button->frame().size;
  Point mid{s.width / 2, s.height / 2};
  Event down = Event::mouse(rightButton ? EventType::rightMouseDown : EventType::leftMouseDown, mid, nullptr);
  Event up = Event::mouse(rightButton ? EventType::rightMouseUp : EventType::leftMouseUp, mid, nullptr);
  // Works through the local button, not this, as a handler may destroy the status item. Whether
  // the application runs is checked for each event, since the first may end it.
  auto deliver = [&](const Event& e) {
    if (!Application::isRunning()) return;
    Application::shared().dispatch(e, [&](const Event& ev) {
      switch (ev.type) {
        case EventType::leftMouseDown:
          button->mouseDown(ev);
          break;
        case EventType::leftMouseUp:
          button->mouseUp(ev);
          break;
        case EventType::rightMouseDown:
          button->rightMouseDown(ev);
          break;
        case EventType::rightMouseUp:
          button->rightMouseUp(ev);
          break;
        default:
          break;
      }
    });
  };
  deliver(down);
  deliver(up);
}

}  // namespace ui
