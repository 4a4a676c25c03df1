/*
 * Queues notifications under a mutex and sends them to the desktop's server from one worker
 * thread, so callers never touch the bus. The first delivery starts that thread, which lets go of
 * the lock for each send and ends once the destructor sets the stop flag. The bus link and the set
 * of reported failures belong to the worker alone and need no lock.
 */
#include "platform/linux/desktop_notifications.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace linuxhost {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// <, > and & as markup entities.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

}  // namespace

DesktopNotifications::~DesktopNotifications() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // Joined with the lock released, since the worker needs it to see the flag; nothing to join if
  // nothing was delivered.
  if (worker_.joinable()) worker_.join();
}

void DesktopNotifications::deliver(const std::string& title, const std::string& body, bool defaultSound) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  queue_.push_back(Item{title, body, defaultSound});
  // Checked and started under the lock, so two first callers cannot both start a thread.
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void DesktopNotifications::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    send(item);
    lock.lock();
  }
}

void DesktopNotifications::fail(const std::string& kind, const std::string& detail) {
  // A kind already in the set stays silent, even with a different detail.
  if (!said_.insert(kind).second) return;
  std::fprintf(stderr, "notification: %s (%s); notifications are not shown meanwhile\n", kind.c_str(),
               detail.c_str());
}

void DesktopNotifications::send(const Item& item) {
  if (!bus_.address()) {
    fail("no session bus", "$DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is missing");
    return;
  }
  // A server that cannot say what it reads is answered by the Notify call below.
  bool bodyMarkup = false;
  if (std::optional<VariantRef> caps =
          bus_.call(kService, kPath, kService, "GetCapabilities", nullptr, "(as)")) {
    GVariantIter* it = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(caps->get(), "(as)", &it);
    while (g_variant_iter_next(it, "&s", &cap)) bodyMarkup = bodyMarkup || std::string(cap) == "body-markup";
    g_variant_iter_free(it);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (item.sound)
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
  else
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  const std::string body = bodyMarkup ? escaped(item.body) : item.body;
  // Id 0 asks for a new notification, the null gives an empty action list, and -1 leaves the
  // expiry to the server. Building the tuple also consumes the hints builder.
  GVariant* args = g_variant_new("(susssasa{sv}i)", "Quorvel", 0u, "", item.title.c_str(), body.c_str(),
                                 nullptr, &hints, -1);
  std::string error;
  if (!bus_.call(kService, kPath, kService, "Notify", args, "(u)", &error))
    fail("the notification was not taken", error);
}

}  // namespace linuxhost
