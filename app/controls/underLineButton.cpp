/*
 * Draws a button's title as underlined, centred text; every title change goes through rendered,
 * which fixes that look and takes just text and colour.
 */
#include "app/controls/underLineButton.h"

namespace app {

std::shared_ptr<underLineButton> underLineButton::make(std::string title) {
  auto b = std::make_shared<underLineButton>();
  // Called by hand, since a button made in code is not loaded from a nib.
  b->awakeFromNib();
  b->setTitle(std::move(title));
  return b;
}

ui::AttributedString underLineButton::rendered(const std::string& title, const ui::Color& color) {
  ui::AttributedString s;
  ui::TextRun run;
  run.text = title;
  run.foregroundColor = color;
  run.underline = true;
  s.append(std::move(run));
  s.alignment = ui::TextAlignment::center;
  return s;
}

void underLineButton::setTitle(std::string t) {
  ui::Button::setTitle(std::move(t));
  // Reads the title back from the base, as t has been moved from.
  setAttributedTitle(rendered(title(), ui::Color::label()));
}

void underLineButton::setEnable(const std::string& title) {
  setEnabled(true);
  setAttributedTitle(rendered(title, ui::Color::label()));
}

void underLineButton::setDisable(const std::string& title) {
  setEnabled(false);
  setAttributedTitle(rendered(title, ui::Color::secondaryLabel()));
}

}  // namespace app
