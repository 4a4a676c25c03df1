/*
 * Lists where the shown views of the visible windows lie on the screen and saves the list to a
 * file named by an environment variable. write takes the renderer's windows in stacking order,
 * descends from each content view through its subviews, and turns each widget's rectangle into
 * device pixels. The finished text is compared with the last one saved, so an unchanged screen
 * causes no disk write.
 */
#include "platform/desktop/view_frames.h"

#include <QSaveFile>
#include <QWidget>
#include <functional>

#include "platform/desktop/renderer.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

QString line(const QString& name, const QRect& r) {
  return QStringLiteral("%1 %2 %3 %4 %5\n").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget's place on the screen, in device pixels.
QRect onScreen(const QWidget& w) {
  // At a ratio of 1.5 a widget at (10, 20) sized 101x30 becomes 15, 30, 152, 45: 151.5 is rounded
  // up.
  const double k = w.devicePixelRatioF();
  const QPoint at = w.mapToGlobal(QPoint(0, 0));
  return QRect(qRound(at.x() * k), qRound(at.y() * k), qRound(w.width() * k), qRound(w.height() * k));
}

}  // namespace

std::optional<ViewFrames> ViewFrames::fromEnvironment() {
  QString path = qEnvironmentVariable("QUORVEL_VIEW_FRAMES");
  if (path.isEmpty()) return std::nullopt;
  return ViewFrames(std::move(path));
}

void ViewFrames::write(const Renderer& renderer, const QRect& trayIcon) {
  QString text;
  for (const auto& top : renderer.stackingOrder()) {
    if (!top || !top->isVisible()) continue;
    ui::Window* window = renderer.windowFor(top);
    if (!window || !window->contentView()) continue;
    std::function<void(ui::View&, const QString&)> walk = [&](ui::View& view, const QString& above) {
      QWidget* w = renderer.widgetFor(view);
      // A view without a visible widget ends the walk here, so its subviews are left out too.
      if (!w || !w->isVisible()) return;
      const QString name =
          view.identifier().empty() ? QStringLiteral("-") : QString::fromStdString(view.identifier());
      const QString path = above.isEmpty() ? name : above + QLatin1Char('/') + name;
      text += line(path, onScreen(*w));
      for (const auto& sub : view.subviews()) walk(*sub, path);
    };
    walk(*window->contentView(), QString());
  }
  if (!trayIcon.isEmpty()) text += line(QStringLiteral("(tray)"), trayIcon);
  if (text == last_) return;
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.toUtf8());
  // last_ changes only after a successful commit, so a failed save is tried again on the next
  // call.
  if (file.commit()) last_ = text;
}

}  // namespace desktop
