#pragma once
// Text views: a multi-line text the user edits (editable and selectable unless told otherwise).
// A text view is a Control so that the host finds, types into and shows it like a text field.
//
// Promises:
//  - setString from code never calls textDidChange; userTyped (the host's typing) replaces the
//    whole text, puts the insertion point at the end and then calls it. Refused (false) when the
//    view is not editable or not enabled.
//  - The actions "paste:", "copy:" and "selectAll:" (sent up the responder chain) work on the
//    selection through the Pasteboard; "paste:" calls paste(), which subclasses may replace, and
//    is not handled while the view is not editable. A paste that changes the text calls
//    textDidChange.
//  - Selection in UTF-16 units, clamped to the text.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/text_field.h"

namespace ui {

class TextView : public Control {
 public:
  TextView() = default;
  explicit TextView(std::string text) : text_(std::move(text)) {}
  static std::shared_ptr<TextView> make(std::string text = {}) {
    return std::make_shared<TextView>(std::move(text));
  }

  const std::string& string() const { return text_; }
  void setString(std::string s);
  std::string displayText() const override { return text_; }

  bool isEditable() const { return editable_; }
  void setEditable(bool e);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s);
  std::optional<Color> textColor;
  std::optional<Color> backgroundColor;
  bool drawsBackground = true;

  // textDidChange: called after the user changed the text.
  std::function<void(TextView&)> textDidChange;

  bool userTyped(const std::string& text);

  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange r);

  // Replaces the selection with the pasteboard's text.
  virtual void paste(void* sender);

  bool acceptsFirstResponder() const override { return editable_ || selectable_; }
  bool tryToPerform(const std::string& action, void* sender) override;

 protected:
  // Replaces the selected text, leaves the insertion point after it and tells textDidChange.
  void replaceSelection(const std::string& with);

 private:
  std::string text_;
  bool editable_ = true;
  bool selectable_ = true;
  TextRange selection_;
};

}  // namespace ui
