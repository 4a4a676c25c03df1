/*
 * Checks a feed for a newer version and tells the user. check() copies its settings under the
 * lock, fetches the feed without it, and hands the answer to one closure that validates the
 * version, compares it and picks the text. The notification and the caller's callback are then
 * posted together to the main queue.
 */
#include "platform/linux/updater.h"

#include <nlohmann/json.hpp>

#include "platform/os/network.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"

namespace linuxhost {

namespace {

constexpr const char* kTitle = "Quorvel";

// The feed's version, or nullopt when the answer is not a usable feed.
std::optional<std::string> feedVersion(const os::HttpResult& result) {
  if (!result.response || result.response->status != 200) return std::nullopt;
  // Nesting is bounded before the parser sees the text.
  if (!os::jsonNestingWithinLimit(result.response->body)) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(result.response->body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("version");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  std::string version = it->get<std::string>();
  // The version goes into the notification's text, so only digits and dots get through.
  if (!parseVersion(version)) return std::nullopt;
  return version;
}

}  // namespace

std::optional<std::vector<uint64_t>> parseVersion(const std::string& text) {
  std::vector<uint64_t> parts;
  size_t i = 0;
  while (true) {
    size_t start = i;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    size_t digits = i - start;
    // Longer digit runs may have wrapped the unsigned value by now, but are refused here. No
    // digits at all covers "", "1..2" and "1.2.".
    if (digits == 0 || digits > 9) return std::nullopt;
    parts.push_back(value);
    if (i == text.size()) break;
    if (text[i] != '.' || parts.size() == 4) return std::nullopt;
    ++i;
  }
  return parts;
}

bool isNewerVersion(const std::string& candidate, const std::string& current) {
  auto a = parseVersion(candidate);
  auto b = parseVersion(current);
  if (!a || !b) return false;
  // A vector that is a prefix of another compares as smaller, so without the padding "1.2.0" would
  // be newer than "1.2". Parts compare as numbers: "1.10" is newer than "1.9".
  a->resize(4, 0);
  b->resize(4, 0);
  return *a > *b;
}

void FeedUpdater::configure(std::string feedUrl, std::string currentVersion) {
  std::lock_guard<std::mutex> lock(mutex_);
  feedUrl_ = std::move(feedUrl);
  currentVersion_ = std::move(currentVersion);
}

void FeedUpdater::setWillRelaunchHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  willRelaunch_ = std::move(handler);
}

void FeedUpdater::check(bool userInitiated, Done done) {
  std::string feed, current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    feed = feedUrl_;
    current = currentVersion_;
  }
  // The closure holds this pointer and not the updater, so the answer may come after the updater
  // is gone; the notifications object must still be there.
  os::UserNotifications* notifications = &notifications_;
  auto finish = [notifications, userInitiated, current,
                 done = std::move(done)](const os::HttpResult& result) {
    std::optional<std::string> version = feedVersion(result);
    Outcome outcome = !version                            ? Outcome::Failed
                      : isNewerVersion(*version, current) ? Outcome::Newer
                                                          : Outcome::UpToDate;
    std::string text;
    if (outcome == Outcome::Newer) {
      text = "A newer version of Quorvel (" + *version + ") is available.";
    } else if (userInitiated && outcome == Outcome::UpToDate) {
      // A background check leaves the text empty here and on failure, and an empty text delivers
      // nothing.
      text = "Quorvel " + current + " is up to date.";
    } else if (userInitiated) {
      text = "Quorvel could not check for updates.";
    }
    std::string seen = version.value_or("");
    os::DispatchQueue::main().async([notifications, text, done, outcome, seen] {
      if (!text.empty()) notifications->deliver(kTitle, text, true);
      if (done) done(outcome, seen);
    });
  };
  if (feed.empty()) {
    // Takes the same road as a failed request, so `done` is still posted to the main queue.
    finish(os::HttpResult{std::nullopt, "no update feed is set"});
    return;
  }
  os::HttpRequest request;
  request.url = feed;
  request.headers = {{"Accept", "application/json"}};
  os::sendHttpRequest(std::move(request), std::move(finish));
}

}  // namespace linuxhost
