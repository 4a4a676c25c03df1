// The update check against a feed served on loopback: what the user is told for each answer.
#include "platform/linux/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/linux_host.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

class RecordedNotifications : public os::UserNotifications {
 public:
  void deliver(const std::string& title, const std::string& body, bool) override {
    delivered.push_back(title + " | " + body);
  }
  std::vector<std::string> delivered;
};

// Parts are compared as numbers: 0.10.0 beats 0.9.9 because 10 is more than 9, though as text it
// would sort lower. A missing part counts as zero, so 0.1.0 is not newer than 0.1, and a leading
// zero changes nothing. Text that is not a plain version, on either side, gives false, as do five
// parts or a ten-digit number.
TEST(UpdateVersions, NewerByNumberNotByText) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"0.1.1", "0.1.0", true},   {"0.10.0", "0.9.9", true},      {"1.0", "0.1.0", true},
      {"1.0.0.1", "1.0.0", true}, {"01.2", "1.1", true},          {"0.1.0", "0.1", false},
      {"0.1.0", "0.1.0", false},  {"0.0.9", "0.1.0", false},      {"1.0.0.0.1", "1.0.0", false},
      {"", "0.1.0", false},       {"1..2", "0.1.0", false},       {"2.0-beta", "0.1.0", false},
      {" 2.0", "0.1.0", false},   {"1234567890", "0.1.0", false}, {"2.0", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer) << c.candidate;
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<LinuxHost>("");
    os::Host::install(host.get());
    server.Get("/appcast.json", [this](const httplib::Request&, httplib::Response& res) {
      // Requests are answered on the server's own threads while the test changes status and body,
      // so both sides take the mutex.
      std::lock_guard<std::mutex> lock(mutex);
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Binding before the thread starts makes the port known to feed(), and letting the system
    // choose it avoids clashes with other programs.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    serverThread = std::thread([this] { server.listen_after_bind(); });
    // A stop() before the server runs is lost, and its thread would then wait in accept() for good.
    ASSERT_TRUE(testing::eventually([this] { return server.is_running(); }));
  }
  void TearDown() override {
    host.reset();
    server.stop();
    // The thread was never started if SetUp failed at the port check.
    if (serverThread.joinable()) serverThread.join();
  }

  // Runs one check to its end on the main queue (ten seconds at most).
  std::optional<FeedUpdater::Outcome> check(FeedUpdater& updater, bool userInitiated) {
    std::optional<FeedUpdater::Outcome> outcome;
    // Stopping the main loop from the callback is what lets run() below return. If the watchdog
    // has to stop it instead, outcome stays empty and equals none of the expected outcomes.
    updater.check(userInitiated, [&](FeedUpdater::Outcome o, const std::string&) {
      outcome = o;
      host->threadExecutor().stopMain();
    });
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; }))
        host->threadExecutor().stopMain();
    });
    host->executor().mainRunLoop().run();
    {
      std::lock_guard<std::mutex> lock(m);
      returned = true;
    }
    cv.notify_one();
    watchdog.join();
    return outcome;
  }

  std::string feed() const { return "http://127.0.0.1:" + std::to_string(port) + "/appcast.json"; }

  testing::TempEnv env;
  std::unique_ptr<LinuxHost> host;
  httplib::Server server;
  std::thread serverThread;
  int port = 0;
  std::mutex mutex;
  int status = 200;
  std::string body;
};

TEST_F(UpdaterTest, TheUserHearsOfANewerVersionAndOfTheOutcomeWhenAsking) {
  using Outcome = FeedUpdater::Outcome;
  struct Case {
    int status;
    std::string body;
    bool userInitiated;
    Outcome outcome;
    std::vector<std::string> told;
  };
  const std::string newer = "Quorvel | A newer version of Quorvel (0.2.0) is available.";
  const std::string failed = "Quorvel | Quorvel could not check for updates.";
  // A check nobody asked for speaks only of a newer version, while one the user started reports
  // every outcome. A version that is a number, has trailing text or sits in an array counts as
  // failed, and so does a 404 with a good body. The entry with 300 nested arrays is well-formed
  // JSON naming a newer version, yet it too must be refused.
  const Case cases[] = {
      {200, R"({"version":"0.2.0"})", false, Outcome::Newer, {newer}},
      {200, R"({"version":"0.2.0","notes":"x"})", true, Outcome::Newer, {newer}},
      {200, R"({"version":"0.1.0"})", false, Outcome::UpToDate, {}},
      {200, R"({"version":"0.0.9"})", true, Outcome::UpToDate, {"Quorvel | Quorvel 0.1.0 is up to date."}},
      {200, R"({"version":2})", false, Outcome::Failed, {}},
      {200, R"({"version":"9.9.9; rm -rf ~"})", false, Outcome::Failed, {}},
      {200, R"(["0.2.0"])", true, Outcome::Failed, {failed}},
      {200, "not json", false, Outcome::Failed, {}},
      {200,
       R"({"version":"0.2.0","notes":)" + std::string(300, '[') + std::string(300, ']') + "}",
       true,
       Outcome::Failed,
       {failed}},
      {404, R"({"version":"0.2.0"})", true, Outcome::Failed, {failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    {
      // Released before the check begins, since the handler needs the same mutex to answer the
      // request.
      std::lock_guard<std::mutex> lock(mutex);
      status = c.status;
      body = c.body;
    }
    // New for each case, so delivered holds only what this check told the user.
    RecordedNotifications notifications;
    FeedUpdater updater(notifications);
    updater.configure(feed(), "0.1.0");
    EXPECT_EQ(check(updater, c.userInitiated), c.outcome);
    EXPECT_EQ(notifications.delivered, c.told);
  }
}

TEST_F(UpdaterTest, NoFeedOrNoServerFails) {
  RecordedNotifications notifications;
  FeedUpdater updater(notifications);
  // Not configured yet, so there is no feed to ask. The check was not started by the user, so it
  // fails without a notification.
  EXPECT_EQ(check(updater, false), FeedUpdater::Outcome::Failed);
  // Nothing is expected to listen on port 1, so the connection itself fails.
  updater.configure("http://127.0.0.1:1/appcast.json", "0.1.0");
  EXPECT_EQ(check(updater, true), FeedUpdater::Outcome::Failed);
  // Two failures but one message, from the check the user asked for.
  EXPECT_EQ(notifications.delivered,
            std::vector<std::string>{"Quorvel | Quorvel could not check for updates."});
}

}  // namespace
}  // namespace linuxhost
