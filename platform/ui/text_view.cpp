/*
 * Keeps a text and its selection in step. setString replaces the text silently, while typing and
 * pasting leave the insertion point after the new text and then call textDidChange. The selection
 * counts UTF-16 units, so it is turned into UTF-8 byte offsets just before the string is cut.
 */
#include "platform/ui/text_view.h"

#include "platform/os/runloop.h"
#include "platform/ui/internal.h"
#include "platform/ui/pasteboard.h"

namespace ui {

void TextView::setString(std::string s) {
  os::assertMainThread("TextView::setString");
  text_ = std::move(s);
  // Clamps the old selection to the new text: {5, 3} becomes {5, 1} in 6 units and {2, 0} in 2.
  setSelectedRange(selection_);
}

void TextView::setEditable(bool e) {
  os::assertMainThread("TextView::setEditable");
  editable_ = e;
  if (e) selectable_ = true;
}

void TextView::setSelectable(bool s) {
  os::assertMainThread("TextView::setSelectable");
  selectable_ = s;
  if (!s) editable_ = false;
}

bool TextView::userTyped(const std::string& text) {
  os::assertMainThread("TextView::userTyped");
  if (!editable_ || !isEnabled()) return false;
  // Holds the view through the callback, which may drop its last other owner.
  auto keep = weakSelf().lock();
  text_ = text;
  selection_ = TextRange{detail::utf16Length(text_), 0};
  if (textDidChange) {
    // Called through a copy, so the handler may replace or clear textDidChange while it runs.
    auto f = textDidChange;
    f(*this);
  }
  return true;
}

void TextView::setSelectedRange(TextRange r) {
  size_t len = detail::utf16Length(text_);
  r.location = std::min(r.location, len);
  r.length = std::min(r.length, len - r.location);
  selection_ = r;
}

void TextView::replaceSelection(const std::string& with) {
  auto keep = weakSelf().lock();
  size_t from = detail::utf8Offset(text_, selection_.location);
  size_t to = detail::utf8Offset(text_, selection_.location + selection_.length);
  text_ = text_.substr(0, from) + with + text_.substr(to);
  // The first `from` bytes are unchanged by the replacement: "abcd" with {1, 2} replaced by "xy"
  // gives "axyd" and the insertion point 3.
  selection_ = TextRange{detail::utf16Length(text_.substr(0, from) + with), 0};
  if (textDidChange) {
    auto f = textDidChange;
    f(*this);
  }
}

void TextView::paste(void* /*sender*/) {
  if (!editable_) return;
  if (auto s = Pasteboard::general().string()) replaceSelection(*s);
}

bool TextView::tryToPerform(const std::string& action, void* sender) {
  if (action == "paste:" && editable_) {
    paste(sender);
    return true;
  }
  if (action == "copy:" && selectable_) {
    if (selection_.length > 0) {
      size_t from = detail::utf8Offset(text_, selection_.location);
      size_t to = detail::utf8Offset(text_, selection_.location + selection_.length);
      Pasteboard::general().setString(text_.substr(from, to - from));
    }
    return true;
  }
  if (action == "selectAll:" && selectable_) {
    selection_ = TextRange{0, detail::utf16Length(text_)};
    return true;
  }
  return Control::tryToPerform(action, sender);
}

}  // namespace ui
