/*
 * Delivers a post by copying the matching handlers out of one mutex-guarded list, then calling
 * them in list order.
 */
#include "platform/os/notifications.h"

namespace os {

void NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(Entry{std::move(name), object, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::post(const Notification& n) {
  // Shared ownership keeps these handlers alive if removeAllObservers() clears the list meanwhile;
  // they still run.
  std::vector<std::shared_ptr<Handler>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_) {
      // Senders match by address, so a post with a null object reaches only entries added with
      // null.
      if (e.name == n.name && (e.object == nullptr || e.object == n.object)) matching.push_back(e.handler);
    }
  }
  // Run unlocked: a handler may post or add observers; those added now hear only later posts.
  for (const auto& h : matching) {
    // Calling an empty std::function would throw.
    if (*h) (*h)(n);
  }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::removeAllObservers() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace os
