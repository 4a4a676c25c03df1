/*
 * Builds a tab bar above a content area and keeps one selected index in step with the button
 * states and the child view on display. Clicks, Control-Tab and code all go through
 * setSelectedTabViewItemIndex, which checks the index, asks permission, swaps the view, restyles
 * the buttons and then notifies. Items may be added before the view exists: loadView later places
 * their buttons and shows the selected one.
 */
#include "platform/ui/tab_view.h"

#include <algorithm>
#include <utility>

#include "platform/os/runloop.h"
#include "platform/ui/event.h"

namespace ui {
namespace {

constexpr double kTabWidth = 120;
constexpr double kTabGap = 4;

// The tab controller's root: Control-Tab and Control-Shift-Tab switch tabs, as the platform's tab
// views do, before any control below sees the key.
class TabRootView : public View {
 public:
  TabRootView(Rect frame, std::weak_ptr<ViewController> owner) : View(frame), owner_(std::move(owner)) {}
  bool performKeyEquivalent(const Event& e) override {
    // Only these four modifiers are compared, so other flag bits in the event do not stop the
    // match, while Command or Option held as well does.
    constexpr uint64_t kHeld =
        ModifierFlags::control | ModifierFlags::shift | ModifierFlags::command | ModifierFlags::option;
    const uint64_t held = e.modifierFlags & kHeld;
    if (e.type == EventType::keyDown && e.keyCode == KeyCode::tab &&
        (held == ModifierFlags::control || held == (ModifierFlags::control | ModifierFlags::shift))) {
      // The cast is unchecked, so the owner given to this view must be a TabViewController, as it
      // is in loadView.
      auto owner = std::static_pointer_cast<TabViewController>(owner_.lock());
      if (!owner) return false;
      if (held & ModifierFlags::shift)
        owner->selectPreviousTab();
      else
        owner->selectNextTab();
      // The key counts as handled even when the switch is refused or there is only one tab.
      return true;
    }
    return View::performKeyEquivalent(e);
  }

 private:
  // Weak because the controller holds this view as its root; a strong pointer would keep both
  // alive for ever.
  std::weak_ptr<ViewController> owner_;
};

// The tab buttons stay centred as a group however wide the bar becomes.
class TabBarView : public View {
 public:
  using View::View;
  // Measures the span of all buttons and moves them by one shift, which keeps their widths and
  // gaps. Two 120-point buttons centred in a 640-point bar span 244 and start at 198; at 800
  // points the shift is (800 - 244) / 2 - 198 = 80.
  void layout() override {
    const auto& buttons = subviews();
    if (buttons.empty()) return;
    double minX = buttons.front()->frame().minX();
    double maxX = buttons.front()->frame().maxX();
    for (const auto& b : buttons) {
      minX = std::min(minX, b->frame().minX());
      maxX = std::max(maxX, b->frame().maxX());
    }
    const double shift = (frame().width() - (maxX - minX)) / 2 - minX;
    if (shift == 0) return;
    for (const auto& b : buttons) {
      const Rect f = b->frame();
      b->setFrame(Rect(f.minX() + shift, f.minY(), f.width(), f.height()));
    }
  }
};

}  // namespace

void TabViewController::loadView() {
  const Size size = preferredContentSize;
  // shared_from_this needs a controller already owned by a shared_ptr, here and in addTabViewItem.
  auto root = std::make_shared<TabRootView>(Rect(0, 0, size.width, size.height), shared_from_this());
  root->setIdentifier(className());
  bar_ = std::make_shared<TabBarView>(Rect(0, size.height - tabBarHeight, size.width, tabBarHeight));
  bar_->setIdentifier("tabBar");
  content_ = View::make(Rect(0, 0, size.width, size.height - tabBarHeight));
  content_->setIdentifier("tabContent");
  root->addSubview(content_);
  root->addSubview(bar_);
  // The bar stays on top and the content fills the rest when the window resizes the root.
  for (View* v : {content_.get(), bar_.get()}) v->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The negative constant puts the content's top edge one bar height below the root's top, since y
  // grows upwards.
  Constraint::activate({
      Constraint::make(*bar_, LayoutAttribute::top, root.get(), LayoutAttribute::top),
      Constraint::make(*bar_, LayoutAttribute::leading, root.get(), LayoutAttribute::leading),
      Constraint::make(*bar_, LayoutAttribute::trailing, root.get(), LayoutAttribute::trailing),
      Constraint::constantSize(*bar_, LayoutAttribute::height, tabBarHeight),
      Constraint::make(*content_, LayoutAttribute::top, root.get(), LayoutAttribute::top, -tabBarHeight),
      Constraint::make(*content_, LayoutAttribute::bottom, root.get(), LayoutAttribute::bottom),
      Constraint::make(*content_, LayoutAttribute::leading, root.get(), LayoutAttribute::leading),
      Constraint::make(*content_, LayoutAttribute::trailing, root.get(), LayoutAttribute::trailing),
  });
  setView(std::move(root));
  placeButtons();
  // show() indexes items_ without a check, so the -1 of a controller with no items must not reach
  // it.
  if (selected_ >= 0) show(selected_);
}

void TabViewController::addTabViewItem(const std::string& label, std::shared_ptr<ViewController> controller) {
  os::assertMainThread("TabViewController::addTabViewItem");
  // Taken before the push, this is the new item's own position. The click handler keeps it for
  // good, so items must not be removed or reordered.
  const int index = numberOfTabViewItems();
  addChild(controller);
  items_.push_back(std::move(controller));
  auto button = Button::make(label, ButtonKind::toggle);
  button->setIdentifier("tab" + std::to_string(index));
  // The controller owns the button and the button owns its action, so a strong capture would form
  // a cycle.
  std::weak_ptr<ViewController> weak = shared_from_this();
  button->setAction([weak, index](Control&) {
    auto self = std::static_pointer_cast<TabViewController>(weak.lock());
    if (!self) return;
    // The click toggled the button itself; the selection alone decides its state.
    self->setSelectedTabViewItemIndex(index);
    // Needed even when the call above returns early: after a refusal or a click on the selected
    // tab, the toggled button would otherwise stay in the wrong state.
    self->placeButtons();
  });
  buttons_.push_back(std::move(button));
  if (selected_ < 0) selected_ = index;
  if (isViewLoaded()) {
    placeButtons();
    if (selected_ == index) show(index);
  }
}

ViewController* TabViewController::tabViewItem(int index) const {
  return index >= 0 && index < numberOfTabViewItems() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void TabViewController::setSelectedTabViewItemIndex(int index) {
  os::assertMainThread("TabViewController::setSelectedTabViewItemIndex");
  if (index < 0 || index >= numberOfTabViewItems() || index == selected_) return;
  if (!tabViewShouldSelect(index)) return;
  // Set before placeButtons, which reads it to style the buttons. The notification comes last, so
  // an override sees the new view and buttons in place.
  selected_ = index;
  if (isViewLoaded()) show(index);
  placeButtons();
  tabViewDidSelect(index);
}

void TabViewController::selectNextTab() {
  const int n = numberOfTabViewItems();
  if (n > 0) setSelectedTabViewItemIndex((selected_ + 1) % n);
}

void TabViewController::selectPreviousTab() {
  const int n = numberOfTabViewItems();
  // Adding n keeps the left side of % from going negative: from tab 0 of 3, (0 + 3 - 1) % 3 gives
  // 2.
  if (n > 0) setSelectedTabViewItemIndex((selected_ + n - 1) % n);
}

void TabViewController::show(int index) {
  for (size_t i = 0; i < items_.size(); ++i) {
    // The isViewLoaded test comes before any view() call, so hiding the other tabs does not make
    // them load their views.
    if (static_cast<int>(i) == index || !items_[i]->isViewLoaded()) continue;
    // A child view that now sits under some other parent is left there.
    if (items_[i]->view()->superview() == content_.get()) items_[i]->view()->removeFromSuperview();
  }
  const std::shared_ptr<View>& shown = items_[static_cast<size_t>(index)]->view();
  content_->addSubview(shown);
  pinToEdges(*content_, *shown);
}

void TabViewController::placeButtons() {
  // Without a bar there is nothing to place; loadView calls this again once it has made one.
  if (!bar_) return;
  // The tabs narrow to share a bar too small for them all at their own width.
  const double count = static_cast<double>(buttons_.size());
  const double barWidth = bar_->frame().size.width;
  // The 8 leaves 4 points free at each end. In a 640-point bar five tabs could take 123.2 each and
  // stay at 120, while six shrink to (640 - 8 - 20) / 6 = 102.
  const double width =
      count > 0 ? std::min(kTabWidth, (barWidth - 8 - (count - 1) * kTabGap) / count) : kTabWidth;
  // Each button brings one gap, and the one after the last is taken off again.
  const double total = count * (width + kTabGap) - kTabGap;
  double x = (barWidth - total) / 2;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Button& button = *buttons_[i];
    button.setFrame(Rect(x, 4, width, tabBarHeight - 8));
    const bool isSelected = static_cast<int>(i) == selected_;
    button.setState(isSelected ? ControlState::on : ControlState::off);
    // The presenter draws no pressed state of a toggle: the title's colour marks the selection.
    button.contentTintColor = isSelected ? Color::systemBlue() : Color::secondaryLabel();
    if (button.superview() != bar_.get()) bar_->addSubview(buttons_[i]);
    x += width + kTabGap;
  }
}

}  // namespace ui
