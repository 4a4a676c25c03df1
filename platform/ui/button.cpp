/*
 * Turns mouse and key events into button clicks and estimates a button's size. Left and right
 * mouse events and a matching key equivalent all end in performClick, which updates the state by
 * kind and then sends the action, so the action reads the new state. The send mask decides which
 * mouse events click; the highlight set by mouseDown lasts until mouseUp, which uses it to tell
 * where the press began.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/os/runloop.h"
#include "platform/ui/event.h"
#include "platform/ui/internal.h"
#include "platform/ui/window.h"

namespace ui {

void Button::setTitle(std::string t) {
  os::assertMainThread("Button::setTitle");
  title_ = std::move(t);
  attributedTitle_.reset();
  announceContentChange();
}

void Button::setAttributedTitle(AttributedString s) {
  os::assertMainThread("Button::setAttributedTitle");
  title_ = s.string();
  attributedTitle_ = std::move(s);
}

void Button::setImage(std::optional<Image> image) {
  os::assertMainThread("Button::setImage");
  image_ = std::move(image);
  announceContentChange();
}

void Button::setImagePosition(ImagePosition p) {
  os::assertMainThread("Button::setImagePosition");
  imagePosition_ = p;
}

void Button::setState(ControlState s) {
  os::assertMainThread("Button::setState");
  state_ = s;
}

bool Button::matchesKeyEquivalent(const Event& e) const {
  if (keyEquivalent_.empty() || e.type != EventType::keyDown) return false;
  constexpr uint64_t kKeys =
      ModifierFlags::shift | ModifierFlags::control | ModifierFlags::option | ModifierFlags::command;
  // The four modifiers must match exactly: with a mask of 0, holding Shift makes the match fail.
  // Other flag bits in the event are ignored.
  if ((e.modifierFlags & kKeys) != (keyEquivalentModifierMask & kKeys)) return false;
  if (keyEquivalent_ == "\r")
    return e.keyCode == KeyCode::returnKey || e.keyCode == KeyCode::keypadEnter || e.characters == "\r" ||
           e.characters == "\x03";
  if (keyEquivalent_ == "\x1b") return e.keyCode == KeyCode::escape || e.characters == "\x1b";
  const std::string& chars =
      e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers;
  // Single-byte keys compare without case, so "S" from a Shift press matches an equivalent of "s"
  // once the mask asks for Shift. Longer UTF-8 characters must match byte for byte.
  if (chars.size() == 1 && keyEquivalent_.size() == 1)
    return std::tolower(static_cast<unsigned char>(chars[0])) ==
           std::tolower(static_cast<unsigned char>(keyEquivalent_[0]));
  return chars == keyEquivalent_;
}

bool Button::performKeyEquivalent(const Event& e) {
  if (isEnabled() && !isHiddenOrHasHiddenAncestor() && matchesKeyEquivalent(e)) {
    performClick();
    return true;
  }
  return View::performKeyEquivalent(e);
}

bool Button::performClick() {
  os::assertMainThread("Button::performClick");
  if (!isEnabled()) return false;
  auto keep = weakSelf().lock();
  switch (kind_) {
    case ButtonKind::checkBox:
    case ButtonKind::toggle:
      // A mixed state turns on, as off does; only on turns off.
      state_ = state_ == ControlState::on ? ControlState::off : ControlState::on;
      break;
    case ButtonKind::radio:
      // Radio buttons sharing a superview form one group.
      if (View* parent = superview())
        for (auto& s : parent->subviews())
          if (auto* other = dynamic_cast<Button*>(s.get());
              other && other != this && other->kind_ == ButtonKind::radio)
            other->state_ = ControlState::off;
      state_ = ControlState::on;
      break;
    default:
      break;
  }
  sendAction();
  return true;
}

Size Button::intrinsicContentSize() const {
  double chars = static_cast<double>(detail::codePointCount(title_));
  double size = font().size;
  // For a two-character title at size 13, the width is 15.6 rounded up to 16 and the height 16.25
  // rounded up to 17. A bordered push button without an image is then 40 by 21, a check box 38 by
  // 18.
  double textWidth = std::ceil(chars * size * 0.6);
  double textHeight = std::ceil(size * 1.25);
  double imageWidth = image_ && imagePosition_ != ImagePosition::noImage ? 18 : 0;
  switch (kind_) {
    case ButtonKind::checkBox:
    case ButtonKind::radio:
      return Size{textWidth + 22, std::max(textHeight, 18.0)};
    default:
      if (!isBordered) return Size{textWidth + imageWidth, std::max(textHeight, imageWidth)};
      return Size{textWidth + imageWidth + 24, std::max(textHeight + 4, 21.0)};
  }
}

void Button::mouseDown(const Event& e) {
  if (!isEnabled()) return;
  highlighted_ = true;
  if (sendActionOnMask & EventMask::leftMouseDown) performClick();
  (void)e;
}

void Button::mouseUp(const Event& e) {
  bool was = highlighted_;
  // Cleared before the enabled test, so a button disabled during the press does not stay
  // highlighted.
  highlighted_ = false;
  if (!isEnabled() || !(sendActionOnMask & EventMask::leftMouseUp)) return;
  // A click needs both press and release inside the button. Without a window neither is required,
  // so a lone mouseUp clicks.
  bool inside = !window() || bounds().contains(convertFromWindow(e.locationInWindow));
  if (inside && (was || !window())) performClick();
}

void Button::rightMouseDown(const Event& e) {
  if (isEnabled() && (sendActionOnMask & EventMask::rightMouseDown)) {
    performClick();
    return;
  }
  View::rightMouseDown(e);
}

void Button::rightMouseUp(const Event& e) {
  if (isEnabled() && (sendActionOnMask & EventMask::rightMouseUp)) {
    performClick();
    return;
  }
  View::rightMouseUp(e);
}

}  // namespace ui
