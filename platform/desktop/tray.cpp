#include "platform/desktop/tray.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/desktop/screen_map.h"
#include "platform/desktop/status_icon.h"
#include "platform/desktop/widget_support.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

// A click on the icon this soon after a click elsewhere closed the menu was that click.
constexpr qint64 kClosingClickMs = 300;

ui::StatusItem* statusItem() {
  if (!ui::Application::isRunning() || !ui::Application::shared().hasStatusItem()) return nullptr;
  return &ui::Application::shared().statusItem();
}

ui::Menu* openStatusMenu() {
  ui::StatusItem* item = statusItem();
  ui::Menu* menu = item ? item->menu().get() : nullptr;
  return menu && menu->isOpen() && menu->window() ? menu : nullptr;
}

// The program's name, then its state as the status item shows it: "Quorvel: OFF", its tool tip
// on a line of its own.
QString toolTipFor(const ui::Button& button) {
  QString name = os::Host::isInstalled() ? qText(os::Host::current().bundle().name) : QString();
  if (name.isEmpty()) name = QCoreApplication::applicationName();
  QString title = qText(button.title()), tip = qText(button.toolTip());
  QString first = title.isEmpty() ? name : name + QStringLiteral(": ") + title;
  return tip.isEmpty() || tip == title ? first : first + QStringLiteral("\n") + tip;
}

// A bundle image's tray variant ("<name>-tray", drawn to read on dark and light panels alike)
// where the bundle has one, else the image's own file.
std::optional<QString> trayImageFile(const ui::Image& image, Renderer& renderer) {
  if (image.source == ui::Image::Source::bundle) {
    ui::Image variant = image;
    variant.name += "-tray";
    if (auto file = imageFile(variant, renderer)) return file;
  }
  return imageFile(image, renderer);
}

// The model frame of a Qt screen: the model screen of the same rank (as the renderer pairs
// them), else its geometry turned into model coordinates.
ui::Rect modelScreenOf(const QScreen& screen) {
  std::vector<QScreen*> ordered = orderedScreens();
  auto rank = static_cast<size_t>(std::find(ordered.begin(), ordered.end(), &screen) - ordered.begin());
  if (auto screens = modelScreens(); rank < screens.size()) return screens[rank].frame;
  return modelFrame(screen.geometry(), ordered.empty() ? screen.geometry() : ordered.front()->geometry());
}

// What the tray host last asked (StatusNotifierItem's Activate and ContextMenu carry the place;
// Qt's activated signal drops it). Qt runs its spy hooks before it delivers the call.
struct HostRequest {
  std::optional<QPoint> at;
  // ContextMenu: the item publishes no menu for the host to show, so the host leaves it to the item.
  bool menu = false;
};
std::mutex requestedMutex;
HostRequest requested;

void spyOnTrayHost(const QDBusMessage& message) {
  if (message.interface() != QLatin1String("org.kde.StatusNotifierItem")) return;
  const QString& member = message.member();
  if (member != QLatin1String("Activate") && member != QLatin1String("ContextMenu") &&
      member != QLatin1String("SecondaryActivate"))
    return;
  const QList<QVariant> args = message.arguments();
  std::optional<QPoint> at;
  // 0, 0 is a host that does not know; the host counts device pixels, Qt's desktop scaled ones.
  if (args.size() == 2 && (args[0].toInt() != 0 || args[1].toInt() != 0)) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const qreal scale = primary ? primary->devicePixelRatio() : 1;
    at = (QPointF(args[0].toInt(), args[1].toInt()) / scale).toPoint();
  }
  std::lock_guard<std::mutex> lock(requestedMutex);
  requested = HostRequest{at, member == QLatin1String("ContextMenu")};
}

HostRequest takeRequest() {
  std::lock_guard<std::mutex> lock(requestedMutex);
  return std::exchange(requested, HostRequest{});
}

}  // namespace
}  // namespace desktop

// QtDBus's own hook for the calls it receives, exported though not in its public headers.
void qDBusAddSpyHook(void (*)(const QDBusMessage&));

namespace desktop {

Tray::Tray(Renderer& renderer) : renderer_(renderer), icon_(std::make_unique<QSystemTrayIcon>()) {
  static std::once_flag spying;
  std::call_once(spying, [] { qDBusAddSpyHook(spyOnTrayHost); });
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) { activate(reason); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
      // Focus that went to another of this program's windows was a click there; focus gone to no
      // window of ours may be the tray's own host taking the click that opened the menu.
      if (menuWatched_ && menuWidget_ && now && now != menuWidget_->windowHandle()) closeMenuSoon();
    });
  }
}

Tray::~Tray() {
  if (menuWidget_) menuWidget_->removeEventFilter(this);
  icon_->hide();
}

void Tray::sync() {
  ui::StatusItem* item = statusItem();
  bool visible = item && item->isVisible;
  if (item) {
    ui::Button& button = item->button();
    // Each sync compares the model's own values: the files are looked up, the tip is made and
    // the icon drawn only when they change.
    if (!image_ || *image_ != button.image()) {
      image_ = button.image();
      std::optional<QString> file = button.image() ? trayImageFile(*button.image(), renderer_) : std::nullopt;
      if (!file && os::Host::isInstalled())
        if (auto logo = os::Host::current().bundle().pathForResource("logo", "png")) file = qText(*logo);
      iconFile_ = file.value_or(QString());
    }
    // The tray shows no title: the button's style (off, focus, call) is drawn into the icon.
    StatusLook look = statusLookOf(button, iconFile_);
    if (look_ != look) {
      look_ = look;
      icon_->setIcon(statusIcon(look));
    }
    if (!tipFrom_ || tipFrom_->first != button.title() || tipFrom_->second != button.toolTip()) {
      tipFrom_.emplace(button.title(), button.toolTip());
      icon_->setToolTip(toolTipFor(button));
    }
  }
  if (visible && !trayChecked_) {
    trayChecked_ = true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
      std::fprintf(stderr, "quorvel: no system tray here; the status item is not shown\n");
  }
  if (icon_->isVisible() != visible) icon_->setVisible(visible);
  watchMenu();
}

void Tray::activate(QSystemTrayIcon::ActivationReason reason) {
  // Taken whatever the reason: a request left over would stand for the next click.
  HostRequest request = takeRequest();
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
  // A host's ContextMenu asks for the menu, the only one the item has: the left click's road.
  bool right = reason == QSystemTrayIcon::Context && !request.menu;
  bool closingClick = closedElsewhere_.isValid() && closedElsewhere_.elapsed() < kClosingClickMs;
  closedElsewhere_.invalidate();
  std::optional<QPoint> at = request.at;
  // A tray that tells neither the click's place nor the icon's: the pointer, where X11 knows it.
  if (!at && icon_->geometry().isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
    at = QCursor::pos();
  os::DispatchQueue::main().async([self = QPointer<Tray>(this), right, closingClick, at] {
    ui::StatusItem* item = statusItem();
    if (!item) return;
    if (!right) {
      if (ui::Menu* open = openStatusMenu()) {
        open->close();
        return;
      }
      if (closingClick && item->menu()) return;
    }
    item->userClick(right);
    if (self) self->placeMenu(at);
  });
}

void Tray::placeMenu(std::optional<QPoint> at) {
  ui::Menu* menu = openStatusMenu();
  if (!menu) return;
  // The place the host asked for stands for an icon of a point there.
  QRect tray = at ? QRect(*at, QSize(1, 1)) : icon_->geometry();
  QScreen* screen = tray.isEmpty() ? nullptr : QGuiApplication::screenAt(tray.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  ui::Window& window = *menu->window();
  const ui::Size size = window.frame().size;
  menuGeometry_ = menuGeometryFor(tray, screen->geometry(), size);
  window.setFrame(modelGeometry(menuGeometry_, screen->geometry(), modelScreenOf(*screen)));
  menuPlaced_ = true;
}

void Tray::watchMenu() {
  ui::Menu* menu = openStatusMenu();
  if (!menu) {
    menuPlaced_ = menuWatched_ = menuActive_ = false;
    return;
  }
  // Opened from code rather than by a click on the icon.
  if (!menuPlaced_) placeMenu();
  QWidget* widget = renderer_.widgetFor(*menu->window());
  if (!widget || !widget->isVisible()) return;
  if (menuWidget_ != widget) {
    if (menuWidget_) menuWidget_->removeEventFilter(this);
    menuWidget_ = widget;
    widget->installEventFilter(this);
  }
  if (!menuWatched_) {
    menuWatched_ = true;
    menuActive_ = widget->isActiveWindow();
    // A menu window that takes no focus is closed by focus moving to another window of ours.
    if (!(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus)) widget->activateWindow();
  }
}

void Tray::closeMenuSoon() {
  closedElsewhere_.start();
  os::DispatchQueue::main().async([] {
    if (ui::Menu* open = openStatusMenu()) open->close();
  });
}

bool Tray::eventFilter(QObject* watched, QEvent* event) {
  if (watched != menuWidget_.data()) return false;
  if (event->type() == QEvent::WindowActivate) {
    menuActive_ = true;
    // Where it was placed: Qt has a Wayland window at its output's corner.
    if (placeActiveMenu) placeActiveMenu(menuGeometry_.toRect());
  } else if (event->type() == QEvent::WindowDeactivate && menuActive_) {
    // Only a menu that had the activation lost it to a click elsewhere.
    menuActive_ = false;
    closeMenuSoon();
  }
  return false;
}

ui::Rect Tray::menuFrameFor(const QRect& tray, const QRect& screen, ui::Size size,
                            const ui::Rect& modelScreen) {
  // Measured from the screen's top-left corner, as the renderer places it back.
  return modelGeometry(menuGeometryFor(tray, screen, size), screen, modelScreen);
}

QRectF Tray::menuGeometryFor(const QRect& tray, const QRect& screen, ui::Size size) {
  double left = screen.x(), right = screen.x() + screen.width();
  double upper = screen.y(), lower = screen.y() + screen.height();
  double x = right - size.width, y = upper;  // Qt coordinates of the menu's top left
  if (!tray.isEmpty()) {
    bool inUpperHalf = tray.y() + tray.height() / 2.0 < upper + screen.height() / 2.0;
    x = tray.x();
    y = inUpperHalf ? tray.y() + tray.height() : tray.y() - size.height;
  }
  x = std::clamp(x, left, std::max(left, right - size.width));
  y = std::clamp(y, upper, std::max(upper, lower - size.height));
  return QRectF(x, y, size.width, size.height);
}

}  // namespace desktop
