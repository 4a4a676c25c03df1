#include "platform/ui/control.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/internal.h"
#include "platform/ui/window.h"

namespace ui {

// ---- Control ----

void Control::setEnabled(bool enabled) {
  os::assertMainThread("Control::setEnabled");
  enabled_ = enabled;
}

bool Control::sendAction() {
  auto keep = weakSelf().lock();  // the action may drop the last owner of this control
  if (action_) {
    Action a = action_;
    a(*this);
    return true;
  }
  if (!actionName_.empty() && Application::isRunning())
    return Application::shared().sendAction(actionName_, static_cast<Control*>(this));
  return false;
}

void Control::setFont(Font f) {
  os::assertMainThread("Control::setFont");
  font_ = std::move(f);
}

void Control::setAlignment(TextAlignment a) {
  os::assertMainThread("Control::setAlignment");
  alignment_ = a;
}

// ---- Button ----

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
  if ((e.modifierFlags & kKeys) != (keyEquivalentModifierMask & kKeys)) return false;
  if (keyEquivalent_ == "\r")
    return e.keyCode == KeyCode::returnKey || e.keyCode == KeyCode::keypadEnter || e.characters == "\r" ||
           e.characters == "\x03";
  if (keyEquivalent_ == "\x1b") return e.keyCode == KeyCode::escape || e.characters == "\x1b";
  const std::string& chars =
      e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers;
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
  highlighted_ = false;
  if (!isEnabled() || !(sendActionOnMask & EventMask::leftMouseUp)) return;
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

// ---- TextField ----

std::shared_ptr<TextField> TextField::label(std::string text) {
  return std::make_shared<TextField>(std::move(text));
}

std::shared_ptr<TextField> TextField::field(std::string text) {
  auto f = std::make_shared<TextField>(std::move(text));
  f->editable_ = true;
  f->selectable_ = true;
  f->bordered_ = true;
  f->isBezeled = true;
  f->drawsBackground = true;
  return f;
}

void TextField::setStringValue(std::string s) {
  os::assertMainThread("TextField::setStringValue");
  bool changed = text_ != s || attributed_;
  text_ = std::move(s);
  attributed_.reset();
  setSelectedRange(selection_);
  if (changed) announceContentChange();
}

AttributedString TextField::attributedStringValue() const {
  if (attributed_) return *attributed_;
  AttributedString a(text_);
  a.alignment = alignment();
  return a;
}

void TextField::setAttributedStringValue(AttributedString s) {
  os::assertMainThread("TextField::setAttributedStringValue");
  text_ = s.string();
  attributed_ = std::move(s);
  setSelectedRange(selection_);
  announceContentChange();
}

long long TextField::integerValue() const {
  size_t i = 0;
  while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) ++i;
  bool negative = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  long long v = 0;
  for (; i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])); ++i) {
    int d = text_[i] - '0';
    if (v > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

double TextField::doubleValue() const {
  const char* begin = text_.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return 0;
  return v;
}

std::string TextField::displayText() const {
  if (!secure_) return text_;
  std::string bullets;
  for (size_t n = detail::codePointCount(text_); n > 0; --n) bullets += "\xE2\x80\xA2";
  return bullets;
}

void TextField::setEditable(bool e) {
  os::assertMainThread("TextField::setEditable");
  editable_ = e;
  if (e) selectable_ = true;
}

void TextField::setSelectable(bool s) {
  os::assertMainThread("TextField::setSelectable");
  selectable_ = s;
}

void TextField::setBordered(bool b) {
  os::assertMainThread("TextField::setBordered");
  bordered_ = b;
}

void TextField::setPlaceholderString(std::string p) {
  os::assertMainThread("TextField::setPlaceholderString");
  placeholder_ = std::move(p);
}

bool TextField::userTyped(const std::string& text) {
  os::assertMainThread("TextField::userTyped");
  if (!editable_ || !isEnabled()) return false;
  auto keep = weakSelf().lock();
  text_ = text;
  attributed_.reset();
  selection_ = TextRange{detail::utf16Length(text_), 0};
  if (onTextChange) {
    auto f = onTextChange;
    f(*this);
  }
  return true;
}

void TextField::userEndEditing() {
  auto keep = weakSelf().lock();
  if (onEndEditing) {
    auto f = onEndEditing;
    f(*this);
  }
  sendAction();
}

void TextField::setSelectedRange(TextRange r) {
  size_t len = detail::utf16Length(text_);
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  selection_ = r;
}

void TextField::selectText() {
  if (Window* w = window()) w->makeFirstResponder(this);
  selection_ = TextRange{0, detail::utf16Length(text_)};
}

bool TextField::tryToPerform(const std::string& action, void* sender) {
  size_t from = detail::utf8Offset(text_, selection_.location);
  size_t to = detail::utf8Offset(text_, selection_.location + selection_.length);
  auto replaceSelection = [&](const std::string& with) {
    auto keep = weakSelf().lock();
    text_ = text_.substr(0, from) + with + text_.substr(to);
    attributed_.reset();
    selection_ = TextRange{detail::utf16Length(text_.substr(0, from) + with), 0};
    if (onTextChange) {
      auto f = onTextChange;
      f(*this);
    }
  };
  if (action == "selectAll:" && selectable_) {
    selection_ = TextRange{0, detail::utf16Length(text_)};
    return true;
  }
  if (action == "copy:" && selectable_ && !secure_) {
    if (selection_.length > 0) Pasteboard::general().setString(text_.substr(from, to - from));
    return true;
  }
  if (action == "cut:" && editable_ && !secure_) {
    if (selection_.length > 0) {
      Pasteboard::general().setString(text_.substr(from, to - from));
      replaceSelection("");
    }
    return true;
  }
  if (action == "paste:" && editable_) {
    if (auto s = Pasteboard::general().string()) replaceSelection(*s);
    return true;
  }
  if (action == "delete:" && editable_) {
    if (selection_.length > 0) replaceSelection("");
    return true;
  }
  return Control::tryToPerform(action, sender);
}

Size TextField::intrinsicContentSize() const {
  double chars = static_cast<double>(detail::codePointCount(text_.empty() ? placeholder_ : text_));
  double size = font().size;
  return Size{std::ceil(chars * size * 0.6) + (bordered_ ? 8 : 4),
              std::ceil(size * 1.25) + (bordered_ ? 6 : 3)};
}

// ---- Box, ImageView, Pasteboard ----

void Box::setFillColor(Color c) {
  os::assertMainThread("Box::setFillColor");
  fillColor_ = std::move(c);
}

void ImageView::setImage(std::optional<Image> image) {
  os::assertMainThread("ImageView::setImage");
  image_ = std::move(image);
  announceContentChange();
}

void ImageView::setAnimates(bool a) {
  os::assertMainThread("ImageView::setAnimates");
  animates_ = a;
}

Pasteboard& Pasteboard::general() {
  static Pasteboard board;
  return board;
}

}  // namespace ui
