#pragma once
// The running application's status item as a system tray icon.
//
// Promises:
//  - sync() shows the status item while the application runs, has one and it is visible: its
//    button's image as the icon (the image's "<name>-tray" variant where the bundle has one, made
//    to read on dark and light panels; the bundle's logo when it has no image) in the button's
//    style (status_icon.h: the off style's frame, a focus type's or a call's fill), and as the
//    icon's tool tip the program's name (the bundle's) with the button's title, its state
//    ("Quorvel: OFF"), and the button's tool tip on the next line. Unchanged state costs a few comparisons
//    and sets nothing. Without a system tray it says so once on the standard error and goes on.
//  - A click on the icon reaches the status item on the main queue, never inline: a left click
//    (Trigger) as userClick(), the context click as userClick(true), but a StatusNotifierItem
//    host's ContextMenu as the left click (the host leaves the item's only menu to it); a left
//    click while the item's menu is open closes it, as does one that comes just after the menu
//    closed because the click took the activation away.
//  - The status item's menu opens next to the icon: its model window is placed beside the point
//    where the tray host asked for it (a StatusNotifierItem host's Activate or ContextMenu), else
//    beside the icon's geometry, else at the pointer on X11 (at the primary screen's top right
//    when nothing tells), in model coordinates.
//    Where the window system places the window itself, placeActiveMenu moves it there each time
//    it takes the activation.
//    The menu window is activated once shown (unless it takes no focus), and closes on the main
//    queue when it loses the activation or the focus goes to another of the program's windows,
//    as a click elsewhere does.
//  Make and use on the main thread after the QApplication exists; the renderer outlives it.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop/renderer.h"
#include "platform/desktop/status_icon.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace desktop {

class Tray : public QObject {
 public:
  explicit Tray(Renderer& renderer);
  ~Tray() override;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Brings the icon in step with the status item; call after each presenter refresh.
  void sync();
  // What the icon's activated signal runs.
  void activate(QSystemTrayIcon::ActivationReason reason);

  const QSystemTrayIcon& icon() const { return *icon_; }
  // The image file the icon shows ("" for none).
  const QString& iconFile() const { return iconFile_; }

  // The model frame of a menu of `size` beside a tray icon at `tray` (Qt global coordinates;
  // empty when unknown) on the Qt screen `screen`, whose model frame is `modelScreen`: below the
  // icon when it sits in the screen's upper half, else above it, kept on the screen; at the
  // screen's top right when `tray` is empty.
  static ui::Rect menuFrameFor(const QRect& tray, const QRect& screen, ui::Size size,
                               const ui::Rect& modelScreen);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Moves the menu's window, which has the activation, to `frame` (Qt global coordinates), where
  // the window system does not place a window where asked (sway); none elsewhere.
  std::function<void(const QRect& frame)> placeActiveMenu;

 private:
  // menuFrameFor's frame in Qt global coordinates.
  static QRectF menuGeometryFor(const QRect& tray, const QRect& screen, ui::Size size);
  // Beside `at` (Qt global coordinates) where the click tells it, else beside the icon.
  void placeMenu(std::optional<QPoint> at = std::nullopt);
  void watchMenu();
  void closeMenuSoon();

  Renderer& renderer_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  // The image the icon file was last looked up for (none: the button had none); nothing before
  // the first sync.
  std::optional<std::optional<ui::Image>> image_;
  QString iconFile_;
  // What the icon was last drawn from; none before the first.
  std::optional<StatusLook> look_;
  // The button's title and tool tip the icon's tip was last made from; none before the first.
  std::optional<std::pair<std::string, std::string>> tipFrom_;
  bool trayChecked_ = false;
  // The status menu's current opening.
  bool menuPlaced_ = false;
  QRectF menuGeometry_;  // where it was placed, in Qt global coordinates
  bool menuWatched_ = false;
  bool menuActive_ = false;
  QPointer<QWidget> menuWidget_;
  QElapsedTimer closedElsewhere_;
};

}  // namespace desktop
