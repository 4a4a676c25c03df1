// Notifications against a session bus of the test's own, where a small notification server of the
// test's own records each Notify call.
#include "platform/linux/desktop_notifications.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/linux/linux_test_env.h"
#include "tests/linux/private_bus.h"

namespace linuxhost {
namespace {

constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "</interface></node>";

struct Notified {
  std::string appName, summary, body;
  std::string soundName;  // "" when the hint is absent
  bool suppressSound = false;
};

// org.freedesktop.Notifications on the bus at `address`, answering on a thread of its own.
class NotificationServer {
 public:
  NotificationServer(const std::string& address, std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)),
        service_(address, "org.freedesktop.Notifications", {{"/org/freedesktop/Notifications", kInterface}},
                 [this](const std::string&, const std::string& method, GVariant* arguments,
                        GDBusMethodInvocation* invocation) { answer(method, arguments, invocation); }) {}
  // Empty when the server owns its name on the bus.
  const std::string& failure() const { return service_.failure(); }
  // Waits up to ten seconds for `count` notifications; all so far.
  std::vector<Notified> received(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return notified_.size() >= count; });
    return notified_;
  }
  // Waits up to ten seconds for a notification titled `summary`; all so far.
  std::vector<Notified> receivedUntil(const std::string& summary) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::any_of(notified_.begin(), notified_.end(),
                         [&](const Notified& n) { return n.summary == summary; });
    });
    return notified_;
  }

 private:
  void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      for (const std::string& c : capabilities_) g_variant_builder_add(&caps, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  &hints, &timeout);
    Notified n{app, summary, body, "", false};
    const gchar* sound = nullptr;
    if (g_variant_lookup(hints, "sound-name", "&s", &sound)) n.soundName = sound;
    gboolean suppress = FALSE;
    if (g_variant_lookup(hints, "suppress-sound", "b", &suppress)) n.suppressSound = suppress;
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      notified_.push_back(n);
    }
    changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }

  std::vector<std::string> capabilities_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notified> notified_;
  testing::BusService service_;  // last: it answers as soon as it is up
};

// The standard error goes to a file while this lives; text() reads what it holds so far.
class StderrFile {
 public:
  explicit StderrFile(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrFile() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  std::string text() const { return testing::readFile(path_); }

 private:
  std::string path_;
  int saved_ = -1;
};

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.up()) << bus.failure();
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
  }
  testing::TempEnv env;
  testing::PrivateBus bus{env, "session"};
};

// A busy login's bus, slower to let a connection in than one call may take: the server is still
// asked what it reads before the first notification, so markup in the body shows as written.
TEST_F(NotificationsTest, OnASlowBusTheFirstNotificationStillKnowsTheServersMarkup) {
  NotificationServer server(bus.address(), {"body", "body-markup"});
  ASSERT_EQ(server.failure(), "");
  testing::SlowBus slow(env.path("slow.bus"), env.path("session.bus"),
                        std::chrono::milliseconds(2 * kBusCallTimeoutMs));
  ASSERT_TRUE(slow.up());
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.path("slow.bus"));
  DesktopNotifications notifications;
  notifications.deliver("Focus", "<i>Deep work</i>", false);
  std::vector<Notified> got = server.received(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, "&lt;i&gt;Deep work&lt;/i&gt;");
}

TEST_F(NotificationsTest, TextsArrivePlainAndTheSoundIsTheFreedesktopHint) {
  const std::string title = "<b>Slack</b> & co isn't allowed";
  const std::string body = "<i>Deep work</i> & more";
  struct Case {
    std::vector<std::string> capabilities;
    std::string body;  // as it must arrive
  };
  const Case cases[] = {
      // A server that reads markup in bodies gets the body escaped, so it shows as written.
      {{"body", "body-markup", "sound"}, "&lt;i&gt;Deep work&lt;/i&gt; &amp; more"},
      {{"body"}, body},
  };
  for (const Case& c : cases) {
    NotificationServer server(bus.address(), c.capabilities);
    ASSERT_EQ(server.failure(), "");
    DesktopNotifications notifications;
    notifications.deliver(title, body, true);
    notifications.deliver("Quiet", "", false);
    std::vector<Notified> got = server.received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].appName, "Quorvel");
    EXPECT_EQ(got[0].summary, title);  // the summary is plain text by the protocol
    EXPECT_EQ(got[0].body, c.body);
    EXPECT_EQ(got[0].soundName, "message-new-instant");
    EXPECT_FALSE(got[0].suppressSound);
    EXPECT_EQ(got[1].summary, "Quiet");
    EXPECT_EQ(got[1].soundName, "");
    EXPECT_TRUE(got[1].suppressSound);
  }
}

TEST_F(NotificationsTest, ABusWithoutAServerIsSaidOnceAndLaterNotificationsStillGoOut) {
  StderrFile said(env.path("stderr"));
  DesktopNotifications notifications;
  notifications.deliver("first", "", true);
  ASSERT_TRUE(testing::eventually([&] { return !said.text().empty(); }))
      << "no line about the missing server";
  notifications.deliver("second", "", true);
  NotificationServer server(bus.address(), {"body"});
  ASSERT_EQ(server.failure(), "");
  notifications.deliver("third", "", true);
  std::vector<Notified> got = server.receivedUntil("third");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().summary, "third");  // "second" may have found the server already
  const std::string text = said.text();
  EXPECT_EQ(text.rfind("notification: the notification was not taken (", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(NotificationsWithoutBusTest, NoSessionBusIsSaidOnce) {
  testing::TempEnv env;
  env.unset("DBUS_SESSION_BUS_ADDRESS");  // and $XDG_RUNTIME_DIR holds no bus
  StderrFile said(env.path("stderr"));
  {
    DesktopNotifications notifications;
    for (int i = 0; i < 3; ++i) notifications.deliver("again", "", true);
    ASSERT_TRUE(testing::eventually([&] { return !said.text().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other two are tried at once
  }
  EXPECT_EQ(said.text(),
            "notification: no session bus ($DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is "
            "missing); notifications are not shown meanwhile\n");
}

}  // namespace
}  // namespace linuxhost
