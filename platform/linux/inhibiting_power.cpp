/*
 * Holds the display awake through the first of two bus services that takes an inhibitor, and keeps
 * for each assertion what is needed to undo it. createAssertion files the result of inhibit under
 * a new identifier; releaseAssertion takes it out again and hands it to uninhibit. mutex_ guards
 * the map, the counter and the told-once flag, but is not held during a bus call, so a slow bus
 * does not stall other threads at the lock.
 */
#include "platform/linux/inhibiting_power.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/gio_library.h"

namespace linuxhost {

namespace {
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
}  // namespace

InhibitingPower::~InhibitingPower() {
  // The bus links are members, so they still work here, before the members are destroyed.
  for (const auto& [id, held] : held_) uninhibit(held);
}

InhibitingPower::Held InhibitingPower::inhibit(const std::string& reason) {
  Held held;
  std::string screenSaverError;
  if (auto reply = session_.call(kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
                                 g_variant_new("(ss)", kInhibitApplicationName, reason.c_str()), "(u)",
                                 &screenSaverError)) {
    g_variant_get(reply->get(), "(u)", &held.cookie);
    held.way = Way::ScreenSaver;
    return held;
  }
  std::string logindError;
  GUnixFDList* fds = nullptr;
  if (auto reply =
          system_.call(kLogindService, kLogindPath, kLogindManager, "Inhibit",
                       g_variant_new("(ssss)", "idle", kInhibitApplicationName, reason.c_str(), "block"),
                       "(h)", &logindError, &fds)) {
    // The reply carries only an index into the descriptor list. unix_fd_list_get duplicates the
    // descriptor, so ours stays open when the list is released below. If it fails, fd is -1 and
    // the way stays Recorded.
    gint32 index = -1;
    g_variant_get(reply->get(), "(h)", &index);
    if (fds) held.fd = gio().unix_fd_list_get(fds, index, nullptr);
    if (held.fd >= 0) held.way = Way::Logind;
  }
  if (fds) gio().object_unref(fds);
  if (held.way == Way::Recorded) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!toldUnheld_) {
      toldUnheld_ = true;
      std::fprintf(stderr,
                   "quorvel: the display cannot be kept awake: neither the screen saver (%s) nor logind (%s) "
                   "takes an inhibitor; assertions are only recorded\n",
                   screenSaverError.c_str(), logindError.empty() ? "no descriptor" : logindError.c_str());
    }
  }
  return held;
}

// Closing the descriptor is what ends a logind inhibitor. A recorded assertion has neither cookie
// nor descriptor, so nothing happens for it.
void InhibitingPower::uninhibit(const Held& held) {
  if (held.way == Way::ScreenSaver)
    session_.call(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit",
                  g_variant_new("(u)", held.cookie), nullptr);
  if (held.fd >= 0) ::close(held.fd);
}

uint32_t InhibitingPower::createAssertion(const std::string& /*type*/, int /*level*/,
                                          const std::string& name) {
  Held held = inhibit(name);
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t id = nextId_++;
  // After 4294967295 the counter wraps to 0 and is moved on to 1.
  if (nextId_ == 0) nextId_ = 1;  // 0 is never an assertion
  held_[id] = held;
  return id;
}

void InhibitingPower::releaseAssertion(uint32_t id) {
  Held held;
  {
    // Looked up and erased under one lock, so when two threads release the same identifier only
    // one gets the entry, and its descriptor is closed once.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = held_.find(id);
    if (it == held_.end()) return;
    held = it->second;
    held_.erase(it);
  }
  uninhibit(held);
}

std::optional<InhibitingPower::Way> InhibitingPower::heldBy(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = held_.find(id);
  if (it == held_.end()) return std::nullopt;
  return it->second.way;
}

}  // namespace linuxhost
