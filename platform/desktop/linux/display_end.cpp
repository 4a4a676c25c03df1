#include "platform/desktop/linux/display_end.h"

#include <QtGui/qguiapplication_platform.h>
#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/desktop/x_connection.h"

namespace desktop {

// A GLib source of a higher priority than Qt's own xcb source: once it is ready, GLib dispatches
// no source of a lower priority in that iteration, so Qt never sees the broken connection.
struct DisplayEndWatch::Source {
  GSource base;
  xcb_connection_t* connection;
  std::function<void()>* ended;
  bool told;
};

namespace {

DisplayEndWatch::Source* g_watching = nullptr;  // the main thread's
QtMessageHandler g_nextHandler = nullptr;

void tell(DisplayEndWatch::Source* source) {
  if (source->told) return;
  source->told = true;
  if (*source->ended) (*source->ended)();
}

gboolean broken(GSource* base, gint* timeout) {
  if (timeout) *timeout = -1;
  auto* source = reinterpret_cast<DisplayEndWatch::Source*>(base);
  // Ready for as long as the connection is broken, so that Qt's source stays behind it.
  return xcb_connection_has_error(source->connection) != 0;
}
gboolean brokenNow(GSource* base) { return broken(base, nullptr); }
gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
  tell(reinterpret_cast<DisplayEndWatch::Source*>(base));
  return G_SOURCE_CONTINUE;
}
GSourceFuncs kFuncs = {broken, brokenNow, dispatch, nullptr, nullptr, nullptr};

// Qt says so just before its exit(); its words are the only sign left then.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_watching && type == QtWarningMsg && message.startsWith(QStringLiteral("The X11 connection broke"))) {
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(message));
    tell(g_watching);
    std::fflush(nullptr);
    _exit(1);
  }
  if (g_nextHandler) g_nextHandler(type, context, message);
}

}  // namespace

DisplayEndWatch::DisplayEndWatch(std::function<void()> ended) {
  xcb_connection_t* connection = qtXConnection();
  if (!connection) return;
  source_ = reinterpret_cast<Source*>(g_source_new(&kFuncs, sizeof(Source)));
  source_->connection = connection;
  source_->ended = new std::function<void()>(std::move(ended));
  source_->told = false;
  g_source_set_priority(&source_->base, G_PRIORITY_HIGH);
  g_source_set_can_recurse(&source_->base, TRUE);
  g_source_attach(&source_->base, nullptr);  // the main thread's context, where Qt's dispatcher is
  g_watching = source_;
  g_nextHandler = qInstallMessageHandler(onQtMessage);
}

DisplayEndWatch::~DisplayEndWatch() {
  if (!source_) return;
  qInstallMessageHandler(g_nextHandler);
  g_nextHandler = nullptr;
  g_watching = nullptr;
  g_source_destroy(&source_->base);
  delete source_->ended;
  g_source_unref(&source_->base);
}

}  // namespace desktop
