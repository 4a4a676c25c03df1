#pragma once
// Qt's own connection to the X server: requests on it are ordered with Qt's own.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

namespace desktop {

// nullptr off Qt's X11 platform.
inline xcb_connection_t* qtXConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace desktop
