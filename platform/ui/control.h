#pragma once
// Controls: buttons, text fields, boxes and image views. More controls (tables, pop-ups, text
// views, ...) are further Control / View subclasses.
//
// Promises:
//  - A control's action is a callable; with none, a named action (setActionName) goes up the
//    responder chain from the first responder (Application::sendAction). sendAction() does both
//    and is what a user's click ends in. Disabled controls ignore user input.
//  - Button::performClick: only when enabled; a check box toggles its state, a radio button
//    turns on, then the action is sent.
//  - TextField: stringValue set from code never calls onTextChange; userTyped / userSetText (the
//    host's typing) replace the text and then call it. integerValue() is the integer the text
//    begins with (leading blanks and one sign allowed), else 0.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"
#include "platform/ui/event.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/text_role.h"
#include "platform/ui/view.h"

namespace ui {

class Control : public View {
 public:
  using View::View;
  using Action = std::function<void(Control&)>;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);

  // The action sent on a user's click (or by sendAction).
  void setAction(Action action) { action_ = std::move(action); }
  const Action& action() const { return action_; }
  bool hasAction() const { return static_cast<bool>(action_) || !actionName_.empty(); }
  // A nil-target action: sent by name up the responder chain when no callable is set.
  void setActionName(std::string name) { actionName_ = std::move(name); }
  const std::string& actionName() const { return actionName_; }
  // Runs the action; true when something handled it.
  bool sendAction();
  // Which mouse events send the action (default: left mouse up).
  uint64_t sendActionOnMask = EventMask::leftMouseUp;

  const Font& font() const { return font_; }
  void setFont(Font f);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);

 private:
  bool enabled_ = true;
  Action action_;
  std::string actionName_;
  Font font_;
  TextAlignment alignment_ = TextAlignment::natural;
};

enum class ButtonKind { push, checkBox, radio, toggle, momentaryChange };
// Raw values as the platform numbers them.
enum class ImagePosition {
  noImage = 0,
  imageOnly = 1,
  imageLeft = 2,
  imageRight = 3,
  imageBelow = 4,
  imageAbove = 5,
  imageOverlaps = 6,
  imageLeading = 7,
  imageTrailing = 8,
};
enum class ControlState { mixed = -1, off = 0, on = 1 };

class Button : public Control {
 public:
  Button() = default;
  explicit Button(std::string title, ButtonKind kind = ButtonKind::push)
      : kind_(kind), title_(std::move(title)) {}
  static std::shared_ptr<Button> make(std::string title, ButtonKind kind = ButtonKind::push) {
    return std::make_shared<Button>(std::move(title), kind);
  }

  ButtonKind kind() const { return kind_; }
  void setKind(ButtonKind k) { kind_ = k; }

  // The plain title; setting it drops an attributed title.
  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  // The attributed title; its plain text becomes the title.
  const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(AttributedString s);
  std::string displayText() const override { return title_; }

  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition p);
  std::optional<Color> contentTintColor;

  // "\r" is pressed by Return and keypad Enter, "\x1b" by Escape; other keys by their characters.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
  uint64_t keyEquivalentModifierMask = 0;
  // True when the event presses this button's key equivalent.
  bool matchesKeyEquivalent(const Event& e) const;
  bool performKeyEquivalent(const Event& e) override;

  ControlState state() const { return state_; }
  void setState(ControlState s);
  bool isOn() const { return state_ == ControlState::on; }

  bool isBordered = true;
  bool wraps = false;
  bool isHighlighted() const { return highlighted_; }

  // A user's click: only when enabled; check boxes toggle, radios turn on, then the action.
  // Returns whether it clicked.
  virtual bool performClick();
  // Buttons take the keyboard focus (Tab, a click), as the desktop's do.
  bool acceptsFirstResponder() const override { return true; }

  // Estimated from the title and font: about 0.6 em per character, plus the bezel's padding.
  Size intrinsicContentSize() const override;

  void mouseDown(const Event& e) override;
  void mouseUp(const Event& e) override;
  void rightMouseDown(const Event& e) override;
  void rightMouseUp(const Event& e) override;

 private:
  ButtonKind kind_ = ButtonKind::push;
  std::string title_;
  std::optional<AttributedString> attributedTitle_;
  std::optional<Image> image_;
  ImagePosition imagePosition_ = ImagePosition::noImage;
  std::string keyEquivalent_;
  ControlState state_ = ControlState::off;
  bool highlighted_ = false;
};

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

class SecureTextField : public TextField {
 public:
  SecureTextField() {
    setSecure(true);
    setEditable(true);
    setSelectable(true);
    setBordered(true);
  }
};

// Raw values as the platform numbers them.
enum class BoxType { primary = 0, separator = 2, custom = 4 };

class Box : public View {
 public:
  using View::View;
  BoxType boxType = BoxType::custom;
  const Color& fillColor() const { return fillColor_; }
  void setFillColor(Color c);
  Color borderColor = Color::clear();
  double borderWidth = 0;
  double cornerRadius = 0;
  bool isTransparent = false;
  std::string title;
  std::string displayText() const override { return title; }

 private:
  Color fillColor_ = Color::clear();
};

class ImageView : public Control {
 public:
  using Control::Control;
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  // Animated images play while this is on.
  bool animates() const { return animates_; }
  void setAnimates(bool a);
  std::optional<Color> contentTintColor;
  int imageScaling = 0;  // raw platform value

 private:
  std::optional<Image> image_;
  bool animates_ = false;
};

// The general pasteboard's text, process-wide (copy and paste between fields).
class Pasteboard {
 public:
  static Pasteboard& general();
  const std::optional<std::string>& string() const { return text_; }
  void setString(std::string s) { text_ = std::move(s); }
  void clearContents() { text_.reset(); }

 private:
  std::optional<std::string> text_;
};

}  // namespace ui
