// The web helper's channel on a socket pair of the test's own, the far end written by hand: what
// is no message is dropped and the next one comes, waitFor() keeps the others in their order, and
// a peer that goes closes the channel once, after what it said.
#include "platform/desktop/web_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/web_protocol.h"
#include "platform/os/json_frames.h"
#include "tests/desktop/desktop_fixture.h"

namespace desktoptest {
namespace {

namespace web = desktop::web;
using nlohmann::json;

// A frame of `text` as it stands, JSON or not.
std::string rawFrame(const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::string bytes(sizeof length, '\0');
  std::memcpy(bytes.data(), &length, sizeof length);
  return bytes + text;
}

std::string committed(int64_t page) {
  return os::frame(web::write(web::Committed{page, "http://127.0.0.1:9/" + std::to_string(page)}));
}

class WebChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureQt();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    channel = std::make_unique<desktop::WebChannel>(fds_[0]);
    channel->onMessage = [this](const json& m) {
      std::optional<web::ToProgram> told = web::readToProgram(m);
      const auto* page = told ? std::get_if<web::Committed>(&*told) : nullptr;
      heard.push_back(page ? "committed " + std::to_string(page->page) : m.dump());
    };
    channel->onClosed = [this] { heard.push_back("closed"); };
  }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    channel.reset();
    closePeer();
  }

  // The peer writes `bytes` from a thread of its own (the socket takes less than a large frame).
  void peerWrites(std::string bytes) {
    writer_ = std::thread([fd = fds_[1], bytes = std::move(bytes)] {
      for (size_t at = 0; at < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
      }
    });
  }
  void peerDone() {
    if (writer_.joinable()) writer_.join();
  }
  void closePeer() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

  // Turns Qt's event loop until `done` holds; false after `seconds`.
  static bool turnUntil(const std::function<bool()>& done, double seconds = 20) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > seconds * 1000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  std::unique_ptr<desktop::WebChannel> channel;
  std::vector<std::string> heard;

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

TEST_F(WebChannelTest, WhatIsNoMessageIsDroppedAndTheNextOneComes) {
  const std::string overTheLimit = [] {
    const uint32_t length = desktop::kMaxWebChannelMessageBytes + 1;
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + std::string(length, '{');
  }();
  const std::vector<std::string> refused = {
      overTheLimit,
      rawFrame("{\"type\": \"committed\", \"page\""),  // not JSON
      rawFrame("[{\"type\": \"committed\", \"page\": 1}]"),
      rawFrame("\"committed\""),
      rawFrame("{\"page\": 1, \"url\": \"http://127.0.0.1:9/\"}"),
      rawFrame("{\"type\": 7, \"page\": 1}"),
      rawFrame("{\"type\": \"committed\", \"page\": 1, \"x\": " + std::string(300, '[') +
               std::string(300, ']') + "}"),  // nested too deep
  };
  std::string stream;
  std::vector<std::string> expected;
  for (size_t i = 0; i < refused.size(); ++i) {
    stream += refused[i] + committed(static_cast<int64_t>(i));
    expected.push_back("committed " + std::to_string(i));
  }
  peerWrites(stream);
  EXPECT_TRUE(turnUntil([&] { return heard.size() >= expected.size(); })) << heard.size() << " came";
  peerDone();
  turnUntil([] { return false; }, 0.2);
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(channel->isOpen());
  EXPECT_FALSE(channel->flooded());
}

TEST_F(WebChannelTest, WaitForTakesItsAnswerAndTheOthersComeAfterInTheirOrder) {
  peerWrites(committed(1) + committed(2) + os::frame(web::write(web::Decided{7, true})) + committed(3));
  peerDone();
  std::optional<json> answer = channel->waitFor(
      [](const json& m) {
        std::optional<web::Decided> decided = web::read<web::Decided>(m);
        return decided && decided->id == 7;
      },
      5);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(web::read<web::Decided>(*answer), (web::Decided{7, true}));
  EXPECT_TRUE(heard.empty()) << "handed on inside waitFor: " << heard.front();

  // One that never comes: nothing taken, nothing lost.
  EXPECT_FALSE(channel->waitFor([](const json&) { return false; }, 0.2).has_value());
  EXPECT_TRUE(turnUntil([&] { return heard.size() >= 3; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"committed 1", "committed 2", "committed 3"}));
}

TEST_F(WebChannelTest, APeerThatGoesClosesTheChannelOnceAfterWhatItSaid) {
  peerWrites(committed(1) + committed(2));
  peerDone();
  closePeer();
  EXPECT_TRUE(turnUntil([&] { return !heard.empty() && heard.back() == "closed"; }));
  turnUntil([] { return false; }, 0.2);
  EXPECT_EQ(heard, (std::vector<std::string>{"committed 1", "committed 2", "closed"}));
  EXPECT_FALSE(channel->isOpen());
  EXPECT_FALSE(channel->flooded());

  // Closed, it takes nothing more and waits for nothing.
  channel->send(web::write(web::Quit{}));
  EXPECT_FALSE(channel->flush(1));
  EXPECT_FALSE(channel->waitFor([](const json&) { return true; }, 5).has_value());
  turnUntil([] { return false; }, 0.2);
  EXPECT_EQ(heard.size(), 3u);
}

// The program's write to a peer that has gone closes the channel as well, without a SIGPIPE.
TEST_F(WebChannelTest, AWriteToAPeerThatWentClosesTheChannelOnce) {
  closePeer();
  channel->send(web::write(web::Quit{}));
  channel->send(web::write(web::Quit{}));
  EXPECT_TRUE(turnUntil([&] { return !heard.empty(); }));
  turnUntil([] { return false; }, 0.2);
  EXPECT_EQ(heard, std::vector<std::string>{"closed"});
  EXPECT_FALSE(channel->isOpen());
}

}  // namespace
}  // namespace desktoptest
