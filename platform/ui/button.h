#pragma once
// Push buttons, check boxes, radio buttons and toggles.
//
// Promises:
//  - Button::performClick: only when enabled; a check box toggles its state, a radio button
//    turns on, then the action is sent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/image.h"

namespace ui {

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

}  // namespace ui
