#pragma once
// Labels and editable text fields.
//
// Promises:
//  - TextField: stringValue set from code never calls onTextChange; userTyped / userSetText (the
//    host's typing) replace the text and then call it. integerValue() is the integer the text
//    begins with (leading blanks and one sign allowed), else 0.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"
#include "platform/ui/control.h"
#include "platform/ui/text_role.h"

namespace ui {

struct TextRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

class TextField : public Control {
 public:
  TextField() = default;
  explicit TextField(std::string text) : text_(std::move(text)) {}
  // A non-editable, non-selectable, borderless label.
  static std::shared_ptr<TextField> label(std::string text);
  // An editable, bordered field.
  static std::shared_ptr<TextField> field(std::string text = {});

  // Setting either from code does not call onTextChange.
  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string s);
  // The attributed value (a plain run of stringValue unless one was set).
  AttributedString attributedStringValue() const;
  bool hasAttributedStringValue() const { return attributed_.has_value(); }
  void setAttributedStringValue(AttributedString s);
  long long integerValue() const;
  void setIntegerValue(long long v) { setStringValue(std::to_string(v)); }
  double doubleValue() const;
  // Secure fields show a bullet per character.
  std::string displayText() const override;

  bool isEditable() const { return editable_; }
  void setEditable(bool e);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b);
  bool isBezeled = false;
  bool drawsBackground = false;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
  bool isSecure() const { return secure_; }
  void setSecure(bool s) { secure_ = s; }
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(std::string p);
  int maximumNumberOfLines = 0;  // 0: no limit
  // How the text reads when its identifier names no role of it (text_role.h).
  std::optional<TextRole> textRole;
  double preferredMaxLayoutWidth = 0;

  // controlTextDidChange: called after the user changed the text.
  std::function<void(TextField&)> onTextChange;
  // controlTextDidEndEditing.
  std::function<void(TextField&)> onEndEditing;

  // The host's typing: replaces the whole text, puts the insertion point at the end and calls
  // onTextChange. Refused (false) when the field is not editable or not enabled.
  bool userTyped(const std::string& text);
  bool userSetText(const std::string& text) { return userTyped(text); }
  // The user ends editing (Return or leaving the field): calls onEndEditing, then the action.
  void userEndEditing();

  // Selection in UTF-16 units, clamped to the text.
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange r);
  // Makes this field its window's first responder and selects all of its text.
  void selectText();

  bool acceptsFirstResponder() const override { return editable_ || selectable_; }
  // selectAll:, copy:, cut:, paste:, delete: on the field's text (through the Pasteboard).
  bool tryToPerform(const std::string& action, void* sender) override;
  Size intrinsicContentSize() const override;

 private:
  std::string text_;
  std::optional<AttributedString> attributed_;
  bool editable_ = false;
  bool selectable_ = false;
  bool bordered_ = false;
  bool secure_ = false;
  std::string placeholder_;
  TextRange selection_;
};

}  // namespace ui
