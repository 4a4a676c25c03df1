#pragma once
// Notification centres: posting is synchronous on the poster's thread; observers run in the order
// they were added. Observers are kept for the life of the program instance.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/value.h"

namespace os {

struct Notification {
  std::string name;
  const void* object = nullptr;
  Value userInfo;  // a Dict, or Null
};

namespace notification_names {
inline constexpr const char* kScreenParametersChanged = "screenParametersChanged";
inline constexpr const char* kDidActivateApplication = "didActivateApplication";
// On the workspace centre, on the main queue, once the machine has woken from sleep.
inline constexpr const char* kDidWake = "didWake";
}  // namespace notification_names

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  // `object` nullptr observes every sender.
  void addObserver(std::string name, const void* object, Handler handler);
  void post(const Notification& n);
  void post(std::string name, const void* object = nullptr, Value userInfo = {});
  void removeAllObservers();

 private:
  struct Entry {
    std::string name;
    const void* object;
    std::shared_ptr<Handler> handler;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace os
