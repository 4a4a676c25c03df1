/*
 * Builds the cover's view in code: loadView() makes the hierarchy with an empty label, and
 * viewDidLoad() then fills in the name.
 */
#include "app/controls/blankController.h"

#include "app/shared/state.h"
#include "platform/ui/view.h"

namespace app {

void blankController::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("blankController");
  lblTitle = ui::TextField::label("");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFont(ui::Font::boldSystem(40));
  lblTitle->setAlignment(ui::TextAlignment::center);
  // Otherwise constraints made from the autoresizing mask would compete with the centring ones.
  lblTitle->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(lblTitle);
  ui::Constraint::activate({
      ui::Constraint::make(*lblTitle, ui::LayoutAttribute::centerX, root.get(), ui::LayoutAttribute::centerX),
      ui::Constraint::make(*lblTitle, ui::LayoutAttribute::centerY, root.get(), ui::LayoutAttribute::centerY),
  });
  setView(std::move(root));
}

void blankController::viewDidLoad() {
  // The label is null until loadView() has run.
  if (lblTitle) lblTitle->setStringValue(appName);
}

}  // namespace app
