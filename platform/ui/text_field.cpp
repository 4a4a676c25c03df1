/*
 * Holds a text value with an optional attributed form, a selection in UTF-16 units and the editing
 * rules around them. The value setters clamp the selection and announce a change, while typing and
 * the edit commands replace the text, drop the attributed form and call onTextChange. Secure
 * fields keep their real text and alter only what is displayed and what may be copied.
 */
#include "platform/ui/text_field.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/os/runloop.h"
#include "platform/ui/internal.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/window.h"

namespace ui {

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
  // Equal text still counts as a change when an attributed value is set, since that value is
  // dropped below.
  bool changed = text_ != s || attributed_;
  text_ = std::move(s);
  attributed_.reset();
  // Clamps the old selection again, as the new text may be shorter.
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
  // One sign at most is consumed, so "+-5" stops at the second sign and gives 0.
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  long long v = 0;
  for (; i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])); ++i) {
    int d = text_[i] - '0';
    // Tests for overflow before multiplying, as signed overflow is undefined, and saturates
    // instead. LLONG_MIN also comes out here, because its magnitude is above LLONG_MAX.
    if (v > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

double TextField::doubleValue() const {
  const char* begin = text_.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  // strtod accepts "inf" and "nan" and returns infinity on overflow; all of these become 0. Text
  // after the number is ignored, so "12 kg" gives 12.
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
  // An editable field is also selectable; turning editing off leaves selection as it was.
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
  // Holds the field for the whole call, since the handler may release its last other owner.
  auto keep = weakSelf().lock();
  text_ = text;
  attributed_.reset();
  selection_ = TextRange{detail::utf16Length(text_), 0};
  if (onTextChange) {
    // Calls a copy, because the handler may replace onTextChange while it runs.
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
  // Location is clamped first so that len - r.location cannot wrap below zero. In a text of 5
  // units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  selection_ = r;
}

void TextField::selectText() {
  if (Window* w = window()) w->makeFirstResponder(this);
  selection_ = TextRange{0, detail::utf16Length(text_)};
}

bool TextField::tryToPerform(const std::string& action, void* sender) {
  // The selection counts UTF-16 units but text_ is sliced by bytes, so both ends are converted
  // here. They fit only the text as it is now, so each command replaces at most once.
  size_t from = detail::utf8Offset(text_, selection_.location);
  size_t to = detail::utf8Offset(text_, selection_.location + selection_.length);
  auto replaceSelection = [&](const std::string& with) {
    auto keep = weakSelf().lock();
    text_ = text_.substr(0, from) + with + text_.substr(to);
    attributed_.reset();
    // The insertion point lands after the new text: replacing "b" in "abc" with "xy" gives "axyc"
    // and location 3.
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
    // With nothing selected the pasteboard keeps its content, yet the command still counts as
    // handled.
    if (selection_.length > 0) Pasteboard::general().setString(text_.substr(from, to - from));
    return true;
  }
  if (action == "cut:" && editable_ && !secure_) {
    if (selection_.length > 0) {
      // Copied before the replacement, after which from and to no longer match the text.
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
  // A command whose conditions fail, such as copy in a secure field, also ends up here.
  return Control::tryToPerform(action, sender);
}

Size TextField::intrinsicContentSize() const {
  // Estimates the width at 0.6 of the font size per code point, without measuring glyphs. Ten
  // characters at size 13 in a bordered field give 78 + 8 = 86 wide and 17 + 6 = 23 high.
  double chars = static_cast<double>(detail::codePointCount(text_.empty() ? placeholder_ : text_));
  double size = font().size;
  return Size{std::ceil(chars * size * 0.6) + (bordered_ ? 8 : 4),
              std::ceil(size * 1.25) + (bordered_ ? 6 : 3)};
}

}  // namespace ui
