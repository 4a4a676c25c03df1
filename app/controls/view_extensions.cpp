/*
 * Stateless helpers for screens. Most wrap a few toolkit calls; centerContent does more: it
 * gathers the constraints among the root's views, moves those views into a fixed-size container,
 * then activates the constraints again.
 */
#include "app/controls/view_extensions.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "app/shared/state.h"
#include "platform/ui/alert.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace app {

ui::Window* shownWindow(ui::WindowController* wc) {
  // The loaded check comes first because asking a controller for its window would load it.
  ui::Window* window = wc && wc->isWindowLoaded() ? wc->window() : nullptr;
  return window && window->isVisible() ? window : nullptr;
}

std::shared_ptr<ui::Alert> warningAlert(const std::string& title, const std::string& text) {
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText = title;
  alert->informativeText = text;
  alert->alertStyle = ui::AlertStyle::warning;
  alert->addButton(buttonOkText);
  return alert;
}

void addConstraints(ui::View& receiver, ui::View& subView) {
  ui::pinToEdges(receiver, subView);
  // The model lays out only when its window does; a screen swapped into a shown window would
  // otherwise keep its content where its old size put it.
  subView.layoutSubtreeIfNeeded();
}

void setBackgroundcolor(ui::View& view, std::optional<ui::Color> color) {
  view.setBackgroundColor(std::move(color));
}

std::shared_ptr<ui::View> centerContent(ui::View& root, ui::Size designSize) {
  auto content = ui::View::make(ui::Rect(0, 0, designSize.width, designSize.height));
  // A copy of the list, since each addSubview below takes a view out of the root.
  const std::vector<std::shared_ptr<ui::View>> moving = root.subviews();

  std::vector<const ui::View*> order;
  std::set<const ui::View*> inside;
  std::function<void(const ui::View&)> collect = [&](const ui::View& v) {
    order.push_back(&v);
    inside.insert(&v);
    for (const auto& s : v.subviews()) collect(*s);
  };
  for (const auto& v : moving) collect(*v);
  // A move drops the constraints that reach out of the moved view, even to a sibling moved too.
  std::vector<std::shared_ptr<ui::Constraint>> among;
  for (const ui::View* v : order)
    for (const auto& c : v->constraints()) {
      // A constraint on one view alone, such as a fixed width, ties it to no other and is passed
      // over; one already gathered is not taken twice.
      if (!c->hasSecondItem() || std::find(among.begin(), among.end(), c) != among.end()) continue;
      auto a = c->firstItem(), b = c->secondItem();
      if (a && b && inside.count(a.get()) && inside.count(b.get())) among.push_back(c);
    }

  // The moves come before the activation, as a later move would drop the constraints again.
  for (const auto& v : moving) content->addSubview(v);
  ui::Constraint::activate(among);
  root.addSubview(content);

  // Left on, the autoresizing mask would add constraints that clash with the four below.
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  ui::Constraint::activate({
      ui::Constraint::make(*content, ui::LayoutAttribute::centerX, &root, ui::LayoutAttribute::centerX),
      ui::Constraint::make(*content, ui::LayoutAttribute::centerY, &root, ui::LayoutAttribute::centerY),
      ui::Constraint::constantSize(*content, ui::LayoutAttribute::width, designSize.width),
      ui::Constraint::constantSize(*content, ui::LayoutAttribute::height, designSize.height),
  });
  // Places the content without waiting for a layout pass: an 800 by 600 design in a 1920 by 1080
  // root goes to (560, 240). A design larger than the root gets a negative origin and overhangs
  // both sides equally.
  const ui::Rect bounds = root.bounds();
  content->setFrameOrigin(
      ui::Point{(bounds.width() - designSize.width) / 2, (bounds.height() - designSize.height) / 2});
  return content;
}

std::shared_ptr<ui::TextField> makeLabel(const char* identifier, ui::Rect frame) {
  auto field = ui::TextField::label("");
  field->setIdentifier(identifier);
  field->setFrame(frame);
  return field;
}

std::shared_ptr<ui::TextField> makeCentredLabel(const char* identifier, ui::Rect frame) {
  auto field = makeLabel(identifier, frame);
  field->setAlignment(ui::TextAlignment::center);
  return field;
}

}  // namespace app
