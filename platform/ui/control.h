#pragma once
// The base of the controls: a view with an action, an enabled state, a font and an alignment.
// Buttons, text fields, image views, pop-ups, text views, ... are its subclasses.
//
// Promises:
//  - A control's action is a callable; with none, a named action (setActionName) goes up the
//    responder chain from the first responder (Application::sendAction). sendAction() does both
//    and is what a user's click ends in. Disabled controls ignore user input.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/attributed_string.h"
#include "platform/ui/event.h"
#include "platform/ui/font.h"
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

}  // namespace ui
