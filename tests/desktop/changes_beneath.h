#pragma once
// A half-transparent rounded card with a hidden view on it, a walking mascot over that view, and
// the changes made beneath what stands there that a screen must show.
#include <functional>
#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace desktoptest {

struct Beneath {
  std::shared_ptr<ui::View> card;
  std::shared_ptr<ui::View> beneath;  // hidden until a change shows it; at (60, 60, 80, 80)
};

// Puts the card in `window` (400 by 300 points at least), white.
inline Beneath cardIn(ui::Window& window) {
  Beneath s;
  window.backgroundColor = ui::Color::white();
  s.card = ui::View::make(ui::Rect(20, 20, 300, 260));
  s.card->setBackgroundColor(ui::Color::rgb255(0, 0, 255, 0.5));  // the window's shows through
  s.card->layer()->cornerRadius = 30;
  window.contentView()->addSubview(s.card);
  s.beneath = ui::View::make(ui::Rect(60, 60, 80, 80));
  s.beneath->setBackgroundColor(ui::Color::rgb255(0, 160, 0));
  s.beneath->setHidden(true);
  s.card->addSubview(s.beneath);
  return s;
}

// The walking mascot on the card, over the view beneath.
inline std::shared_ptr<ui::ImageView> walkingMascotOn(ui::View& card) {
  auto gif = std::make_shared<ui::ImageView>(ui::Rect(40, 40, 200, 180));
  gif->setImage(ui::Image::named("mascot_walk", true));
  gif->imageScaling = 3;
  card.addSubview(gif);
  return gif;
}

struct ChangeBeneath {
  const char* name;
  std::function<void(ui::Window&, Beneath&)> change;
};

inline const ChangeBeneath kChangesBeneath[] = {
    {"nothing", [](ui::Window&, Beneath&) {}},
    {"the window's colour", [](ui::Window& w, Beneath&) { w.backgroundColor = ui::Color::black(); }},
    {"its container's colour",
     [](ui::Window&, Beneath& s) { s.card->setBackgroundColor(ui::Color::rgb255(200, 0, 0)); }},
    {"its container moved", [](ui::Window&, Beneath& s) { s.card->setFrame(ui::Rect(30, 10, 300, 260)); }},
    {"a view shown beneath it", [](ui::Window&, Beneath& s) { s.beneath->setHidden(false); }},
};

}  // namespace desktoptest
