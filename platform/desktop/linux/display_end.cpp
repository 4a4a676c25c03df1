#include "platform/desktop/linux/display_end.h"

#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/desktop/display.h"
#include "platform/desktop/x_connection.h"

namespace desktop {

// A GLib source of a higher priority than Qt's own xcb source: once it is ready, GLib dispatches
// no source of a lower priority in that iteration, so Qt never sees the broken connection.
struct DisplayEndWatch::Source {
  GSource base;
  xcb_connection_t* connection;
};

namespace {

// Read by whichever of Qt's threads finds the connection broken.
std::atomic<bool> g_watching{false};
// The main thread's.
std::function<void(bool)>* g_ended = nullptr;
bool g_told = false;
bool g_onX = false;
QtMessageHandler g_nextHandler = nullptr;

void tell() {
  if (g_told) return;
  g_told = true;
  const bool goesOn = g_onX && waylandSessionAnswers(DisplayEndWatch::kSessionAnswerSeconds);
  if (g_ended && *g_ended) (*g_ended)(goesOn);
}

// On the main thread: the program's end, then the process's, before Qt's own with its status 1.
[[noreturn]] void endNow() {
  tell();
  std::fflush(nullptr);
  _exit(0);
}

gboolean broken(GSource* base, gint* timeout) {
  if (timeout) *timeout = -1;
  auto* source = reinterpret_cast<DisplayEndWatch::Source*>(base);
  // Ready for as long as the connection is broken, so that Qt's source stays behind it.
  return xcb_connection_has_error(source->connection) != 0;
}
gboolean brokenNow(GSource* base) { return broken(base, nullptr); }
gboolean dispatch(GSource*, GSourceFunc, gpointer) {
  tell();
  return G_SOURCE_CONTINUE;
}
GSourceFuncs kFuncs = {broken, brokenNow, dispatch, nullptr, nullptr, nullptr};

bool saysDisplayGone(const QString& message) {
  return message.startsWith(QStringLiteral("The X11 connection broke")) ||
         message.startsWith(QStringLiteral("The Wayland connection broke"));
}

// Qt says so just before it ends the process; its words are the only sign left then.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && g_watching.load() && saysDisplayGone(message)) {
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(message));
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) endNow();
    // Qt's own reading thread (Wayland's): the main thread ends the program, and this one, which
    // Qt ends the process from once it returns, waits for that. Once the watch has gone the
    // program has ended in order by another road.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { endNow(); }, Qt::QueuedConnection);
    while (g_watching.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::fflush(nullptr);
    _exit(0);
  }
  if (g_nextHandler) g_nextHandler(type, context, message);
}

}  // namespace

DisplayEndWatch::DisplayEndWatch(std::function<void(bool sessionGoesOn)> ended) {
  if (!qGuiApp) return;
  xcb_connection_t* connection = qtXConnection();
  if (!connection && !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return;
  g_ended = new std::function<void(bool)>(std::move(ended));
  g_told = false;
  g_onX = connection != nullptr;
  if (connection) {
    source_ = reinterpret_cast<Source*>(g_source_new(&kFuncs, sizeof(Source)));
    source_->connection = connection;
    g_source_set_priority(&source_->base, G_PRIORITY_HIGH);
    g_source_set_can_recurse(&source_->base, TRUE);
    g_source_attach(&source_->base, nullptr);  // the main thread's context, where Qt's dispatcher is
  }
  watching_ = true;
  g_watching.store(true);
  g_nextHandler = qInstallMessageHandler(onQtMessage);
}

DisplayEndWatch::~DisplayEndWatch() {
  if (!watching_) return;
  qInstallMessageHandler(g_nextHandler);
  g_nextHandler = nullptr;
  g_watching.store(false);
  if (source_) {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
  }
  delete g_ended;
  g_ended = nullptr;
}

}  // namespace desktop
