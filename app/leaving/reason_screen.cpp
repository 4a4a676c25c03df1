/*
 * Builds the common top of the reason screens and the controls for their panels. A subclass calls
 * makeRootWithHeader() from its loadView(), adds its own controls to the returned root, and sets
 * the texts afterwards.
 */
#include "app/leaving/reason_screen.h"

#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"

namespace app {

// Dereferences the image view, so makeRootWithHeader() must have run before the screen appears.
void reasonScreen::viewWillAppear() { showCryingMascot(*imgViewGif); }

std::shared_ptr<ui::View> reasonScreen::makeRootWithHeader(const char* name) {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier(name);
  // The header's frames share the centre x = 300, for example 270 + 60 / 2 here and 150 + 300 / 2
  // for the pop-up.
  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(270, 372, 60, 60));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 330, 560, 40));
  root->addSubview(lblTitle);
  lblSubTitle = makeCentredLabel("lblSubTitle", ui::Rect(20, 300, 560, 24));
  root->addSubview(lblSubTitle);
  popUpBtnReasons = ui::PopUpButton::make();
  popUpBtnReasons->setIdentifier("popUpBtnReasons");
  popUpBtnReasons->setFrame(ui::Rect(150, 264, 300, 28));
  // The member is virtual, so a choice reaches the subclass's own handler.
  bindAction(*popUpBtnReasons, this, &reasonScreen::popUpBtnReasonsClicked);
  root->addSubview(popUpBtnReasons);
  return root;
}

std::shared_ptr<ui::Button> makeReasonButton(const char* identifier, ui::Rect frame,
                                             std::function<void()> action) {
  auto b = ui::Button::make("");
  b->setIdentifier(identifier);
  b->setFrame(frame);
  // Drops the control that the button passes. `action` must not be empty, because calling an empty
  // std::function throws.
  b->setAction([action = std::move(action)](ui::Control&) { action(); });
  return b;
}

std::shared_ptr<ui::TextView> makeReasonTextView(const char* identifier, ui::Rect frame,
                                                 std::function<void(ui::TextView&)> changed) {
  auto view = ui::TextView::make();
  view->setIdentifier(identifier);
  view->setFrame(frame);
  view->textDidChange = std::move(changed);
  return view;
}

std::shared_ptr<ui::TextField> makeEmailField(const char* identifier, ui::Rect frame) {
  auto field = ui::TextField::field();
  field->setIdentifier(identifier);
  field->setFrame(frame);
  return field;
}

}  // namespace app
