#include "platform/desktop/backdrop.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <optional>
#include <utility>

#include "platform/desktop/widget_support.h"

namespace desktop {
namespace {

bool stackedBelow(const QWidget& other, const QWidget& w) {
  const QWidget* mine = &w;
  while (mine->parentWidget() && !mine->parentWidget()->isAncestorOf(&other)) mine = mine->parentWidget();
  const QWidget* common = mine->parentWidget();
  if (!common) return false;
  const QWidget* theirs = &other;
  while (theirs->parentWidget() != common) theirs = theirs->parentWidget();
  const QObjectList& order = common->children();  // back to front
  return order.indexOf(theirs) < order.indexOf(mine);
}

// What the window draws under `w`: each widget there with its place and style sheet, from the
// window down. nullopt when that is not all that it draws: a widget there draws more than its
// style sheet, one lies over `w`, or an effect draws `w`'s pixels again.
std::optional<std::vector<Backdrop::Under>> whatLiesBeneath(const QWidget& w) {
  QWidget* top = w.window();
  const QRect here(w.mapTo(top, QPoint(0, 0)), w.size());
  std::vector<Backdrop::Under> under;
  auto add = [&](const QWidget& other) {
    if (!other.isWindow() && !drawnByStyleAlone(other)) return false;
    under.push_back({&other, QRect(other.mapTo(top, QPoint(0, 0)), other.size()), other.styleSheet()});
    return true;
  };
  // Up to its window: a dialog's parent is the window it belongs to, drawn apart.
  for (const QWidget* a = &w; a; a = a->isWindow() ? nullptr : a->parentWidget()) {
    if (a->graphicsEffect()) return std::nullopt;
    if (a != &w && !add(*a)) return std::nullopt;
  }
  for (const QWidget* other : top->findChildren<QWidget*>()) {
    if (other == &w || other->window() != top || !other->isVisible() || other->isAncestorOf(&w) ||
        !QRect(other->mapTo(top, QPoint(0, 0)), other->size()).intersects(here))
      continue;
    if (!stackedBelow(*other, w) || !add(*other)) return std::nullopt;
  }
  under.push_back({&w, here, QString()});
  return under;
}

}  // namespace

bool Backdrop::keep(QWidget& w, QPainter& p, const QRegion& region) {
  if (!region.contains(w.rect())) return false;
  QBackingStore* store = w.window()->backingStore();
  QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  if (!store || !device || device != store->paintDevice() || device->devType() != QInternal::Image)
    return false;
  const auto& buffer = *static_cast<const QImage*>(device);
  const QRect there = p.deviceTransform().mapRect(QRectF(w.rect())).toAlignedRect();
  if (!buffer.rect().contains(there)) return false;
  std::optional<std::vector<Under>> under = whatLiesBeneath(w);
  if (!under) return false;
  image_ = buffer.copy(there);
  image_.setDevicePixelRatio(buffer.devicePixelRatio());
  inWindow_ = there;
  takenOver_ = std::move(*under);
  w.setAttribute(Qt::WA_OpaquePaintEvent, true);
  return true;
}

void Backdrop::forget(QWidget& w) {
  if (!kept()) return;
  image_ = QImage();
  takenOver_.clear();
  w.setAttribute(Qt::WA_OpaquePaintEvent, false);
  w.update();
}

bool Backdrop::isStaleFor(const QWidget& w) const { return kept() && whatLiesBeneath(w) != takenOver_; }

bool Backdrop::disturbedBy(const QEvent& event) {
  // An ancestor's style sheet or palette changing restyles every widget below it; another screen
  // may have another pixel ratio.
  switch (event.type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
    case QEvent::ScreenChangeInternal:
      return true;
    default:
      return false;
  }
}

}  // namespace desktop
