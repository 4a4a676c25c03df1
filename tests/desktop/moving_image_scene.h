#pragma once
// A walking mascot on a half-transparent rounded card, a hidden view beneath it, and the changes
// made beneath it between frames that a screen must show.
#include <functional>
#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace desktoptest {

struct MovingImageScene {
  std::shared_ptr<ui::View> card;
  std::shared_ptr<ui::View> beneath;  // hidden until a change shows it
  std::shared_ptr<ui::ImageView> gif;
};

// Puts the scene in `window` (400 by 300 points at least), white.
inline MovingImageScene movingImageScene(ui::Window& window) {
  MovingImageScene s;
  window.backgroundColor = ui::Color::white();
  s.card = ui::View::make(ui::Rect(20, 20, 300, 260));
  s.card->setBackgroundColor(ui::Color::rgb255(0, 0, 255, 0.5));  // the window's shows through
  s.card->layer()->cornerRadius = 30;
  window.contentView()->addSubview(s.card);
  s.beneath = ui::View::make(ui::Rect(60, 60, 80, 80));
  s.beneath->setBackgroundColor(ui::Color::rgb255(0, 160, 0));
  s.beneath->setHidden(true);
  s.card->addSubview(s.beneath);
  s.gif = std::make_shared<ui::ImageView>(ui::Rect(40, 40, 200, 180));
  s.gif->setImage(ui::Image::named("mascot_walk", true));
  s.gif->imageScaling = 3;
  s.card->addSubview(s.gif);
  return s;
}

struct ChangeBeneath {
  const char* name;
  std::function<void(ui::Window&, MovingImageScene&)> change;
};

inline const ChangeBeneath kChangesBeneath[] = {
    {"nothing", [](ui::Window&, MovingImageScene&) {}},
    {"the window's colour", [](ui::Window& w, MovingImageScene&) { w.backgroundColor = ui::Color::black(); }},
    {"its container's colour",
     [](ui::Window&, MovingImageScene& s) { s.card->setBackgroundColor(ui::Color::rgb255(200, 0, 0)); }},
    {"its container moved",
     [](ui::Window&, MovingImageScene& s) { s.card->setFrame(ui::Rect(30, 10, 300, 260)); }},
    {"a view shown beneath it", [](ui::Window&, MovingImageScene& s) { s.beneath->setHidden(false); }},
};

}  // namespace desktoptest
