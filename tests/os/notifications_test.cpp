/*
 * Exercises the notification center by registering lambdas that write into a local log or
 * variable, posting, and comparing the record straight afterwards. That comparison works only if
 * the handlers have run by the time post returns. Each test builds its own center, so no observer
 * carries over to the next test.
 */
#include "platform/os/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace os {
namespace {

TEST(NotificationCenter, ObserversRunInOrderOfAdditionAndFilterBySender) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> log;
  // A null sender subscribes to posts from any object and to posts with none, so this handler logs
  // three times and the senderA one once.
  center.addObserver("changed", nullptr, [&](const Notification& n) {
    log.push_back(std::string("any:") + (n.object == &senderA ? "A" : n.object == &senderB ? "B" : "-"));
  });
  center.addObserver("changed", &senderA, [&](const Notification&) { log.push_back("onlyA"); });
  center.addObserver("other", nullptr, [&](const Notification&) { log.push_back("other"); });

  center.post("changed", &senderA);
  center.post("changed", &senderB);
  center.post("changed");
  EXPECT_EQ(log, (std::vector<std::string>{"any:A", "onlyA", "any:B", "any:-"}));
}

TEST(NotificationCenter, UserInfoArrives) {
  NotificationCenter center;
  Value seen;
  center.addObserver("n", nullptr, [&](const Notification& n) { seen = n.userInfo; });
  center.post("n", nullptr, Value::dict({{"k", Value::integer(1)}}));
  EXPECT_EQ(seen, Value::dict({{"k", Value::integer(1)}}));
}

TEST(NotificationCenter, HandlersMayPostAndAddObservers) {
  NotificationCenter center;
  std::vector<std::string> log;
  center.addObserver("first", nullptr, [&](const Notification&) {
    log.push_back("first");
    center.addObserver("first", nullptr, [&](const Notification&) { log.push_back("late"); });
    center.post("second");
  });
  center.addObserver("second", nullptr, [&](const Notification&) { log.push_back("second"); });
  center.post("first");
  // The observer added during a post hears the next one only.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  log.clear();
  // The observer added inside the handler would log on the next "first", so the empty log shows
  // that it is removed too.
  center.removeAllObservers();
  center.post("first");
  center.post("second");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace os
