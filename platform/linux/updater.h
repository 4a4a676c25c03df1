#pragma once
// Updates on Linux are only announced: a check GETs the feed address, whose answer is a JSON
// object {"version": "x.y.z"}; when that version is newer than this program's, the user gets a
// notification. Nothing is downloaded, installed or run, so the will-relaunch handler is kept but
// never called. A background check tells nothing else; a user-initiated one also says when the
// program is up to date or the check failed. Notifications and outcomes come on the main queue.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/host.h"

namespace linuxhost {

// One to four dot-separated numbers of at most nine digits each ("1.2.10"); nullopt otherwise.
std::optional<std::vector<uint64_t>> parseVersion(const std::string& text);
// Missing trailing parts count as 0; false when either does not parse.
bool isNewerVersion(const std::string& candidate, const std::string& current);

class FeedUpdater : public os::Updater {
 public:
  enum class Outcome { Newer, UpToDate, Failed };
  using Done = std::function<void(Outcome, const std::string& feedVersion)>;

  explicit FeedUpdater(os::UserNotifications& notifications) : notifications_(notifications) {}
  // An empty feed address makes every check fail.
  void configure(std::string feedUrl, std::string currentVersion);

  void checkInBackground() override { check(false); }
  void checkUserInitiated() override { check(true); }
  void setWillRelaunchHandler(std::function<void()> handler) override;

  // `done` runs on the main queue after any notification.
  void check(bool userInitiated, Done done = {});

 private:
  os::UserNotifications& notifications_;
  std::mutex mutex_;
  std::string feedUrl_;
  std::string currentVersion_;
  std::function<void()> willRelaunch_;
};

}  // namespace linuxhost
