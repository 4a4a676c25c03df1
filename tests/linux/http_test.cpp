/*
 * Sends requests through the host's HTTP client over real loopback sockets, to an in-process
 * httplib server and to bare sockets that refuse or never answer. They go out through
 * os::sendHttpRequest or straight through a CurlNetwork of the test's own; completions are
 * gathered under a mutex, and the test thread waits until enough have come. The server must be
 * running before a test sends or tears down, and the client side goes before the server does. The
 * idle tests count client threads by name and established connections to the server's port, to see
 * what an idle client gives up.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/http_client.h"
#include "platform/linux/linux_host.h"
#include "platform/os/network.h"
#include "tests/linux/linux_test_env.h"
#include "tests/linux/loopback_http.h"

namespace linuxhost {
namespace {

// A loopback socket: listening (the kernel completes connections, nobody ever answers) or,
// once closed, a port where connections are refused.
class LoopbackSocket {
 public:
  // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname reads
  // it back. The refusing case closes the socket only after that, so port() still has a number to
  // give.
  explicit LoopbackSocket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (listening) {
      listen(fd_, 8);
    } else {
      ::close(fd_);
      // The destructor closes any descriptor that is not negative; without this it would close the
      // same number again, which may belong to something else by then.
      fd_ = -1;
    }
  }
  ~LoopbackSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // True once a client's connection waits in the backlog.
  bool waitForConnection() const {
    // A listening socket polls readable when a finished connection could be accepted. Nobody
    // accepts it here, so the client stays connected and unanswered. After ten seconds poll gives
    // 0, and the result is false.
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Every completion with the thread it ran on.
struct Completions {
  // The handlers from make() hold this while they write the fields below, and waitFor holds it
  // while it counts.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, os::HttpResult>> results;  // tag, result
  std::vector<std::thread::id> threads;
  int onMain = 0;

  // The handler keeps a pointer to this object, so the object must outlive every request the
  // handler was given to. In the fixtures the clients are gone by the end of TearDown, before the
  // members are destroyed.
  os::HttpCompletion make(std::string tag) {
    return [this, tag](const os::HttpResult& r) {
      std::lock_guard<std::mutex> lock(mutex);
      results.emplace_back(tag, r);
      threads.push_back(std::this_thread::get_id());
      if (os::Thread::isMainThread()) ++onMain;
      changed.notify_all();
    };
  }
  // The predicate is checked before the first wait too, so completions that came earlier count.
  // The number is the total since the fixture was made, which is why callers add to the size they
  // saw before sending.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return results.size() >= count; });
  }
};

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<LinuxHost>("");
    os::Host::install(host.get());
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Quorvel-Test", "yes");
      res.set_content("hi", "text/plain");
    });
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(seenMutex);
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenMethod = req.method;
      }
      res.status = 201;
      res.set_content("got " + req.body, "text/plain");
    });
    server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("boom", "text/plain");
    });
    server.Get("/redirect",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // Names the plain HTTP server's own port under https. A client that followed it would fail in
    // the TLS handshake with another error, so the expected code shows that the scheme itself was
    // refused.
    server.Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("https://127.0.0.1:" + std::to_string(port) + "/hello");
    });
    // Bound on the test's thread, before the server thread starts, so that url() and the redirect
    // above have the port number from the start.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    serverThread = std::thread([this] { server.listen_after_bind(); });
    // A stop() before the server runs is lost, and its thread would then wait in accept() for good.
    ASSERT_TRUE(testing::eventually([this] { return server.is_running(); }));
  }
  void TearDown() override {
    host.reset();  // no completion can come after this; curl's kept-alive connections close
    server.stop();
    // Not joinable when SetUp stopped at the port assertion, before the thread was made.
    if (serverThread.joinable()) serverThread.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // Sends one request and waits for its completion, which must come on the network queue.
  os::HttpResult fetch(os::HttpRequest request) {
    // Taken before the send, so that the wait is for this request and not for an earlier one. The
    // last result is then taken as this request's own, so fetch is for one request at a time.
    size_t before = done.results.size();
    os::sendHttpRequest(std::move(request), done.make("fetch"));
    EXPECT_TRUE(done.waitFor(before + 1));
    std::lock_guard<std::mutex> lock(done.mutex);
    // EXPECT_TRUE does not stop the test, and back() on an empty vector is undefined; after a
    // time-out the empty result goes to the caller's own checks instead.
    if (done.results.size() <= before) return {};
    EXPECT_EQ(done.onMain, 0);
    EXPECT_EQ(done.threads.back(), networkThread());
    return done.results.back().second;
  }

  // Asks the queue itself: a block run there passes its thread's id through the promise. get()
  // waits for the block, so the promise it refers to is still alive when it is set.
  std::thread::id networkThread() {
    std::promise<std::thread::id> id;
    os::DispatchQueue::network().async([&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
  }

  testing::TempEnv env;
  std::unique_ptr<LinuxHost> host;
  httplib::Server server;
  std::thread serverThread;
  int port = 0;
  Completions done;
  std::mutex seenMutex;
  std::string seenBody, seenType, seenMethod;
};

TEST_F(HttpTest, GetReturnsStatusBodyAndHeaders) {
  os::HttpRequest r;
  r.url = url("/hello");
  auto result = fetch(r);
  ASSERT_TRUE(result.response);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.response->status, 200);
  EXPECT_EQ(result.response->body, "hi");
  bool sawHeader = false;
  for (const auto& [name, value] : result.response->headers)
    if (name == "X-Quorvel-Test" && value == "yes") sawHeader = true;
  EXPECT_TRUE(sawHeader);
}

TEST_F(HttpTest, PostCarriesBodyAndHeaders) {
  os::HttpRequest r;
  r.method = "POST";
  r.url = url("/echo");
  r.headers = {{"Content-Type", "application/json"}};
  // Quotes and backslashes in the body would show any escaping or unescaping on the way, since it
  // is compared whole with what the server received.
  r.body = R"({"text":"a \"quoted\" value"})";
  auto result = fetch(r);
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->status, 201);
  EXPECT_EQ(result.response->body, "got " + *r.body);
  std::lock_guard<std::mutex> lock(seenMutex);
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenType, "application/json");
  EXPECT_EQ(seenBody, *r.body);
}

TEST_F(HttpTest, ServerErrorIsAResponseNotATransportError) {
  os::HttpRequest r;
  r.url = url("/fail");
  auto result = fetch(r);
  ASSERT_TRUE(result.response);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.response->status, 500);
  EXPECT_EQ(result.response->body, "boom");
}

TEST_F(HttpTest, RedirectsStayWithinTheSchemeAndAreBounded) {
  os::HttpRequest r;
  r.url = url("/redirect");
  auto followed = fetch(r);
  ASSERT_TRUE(followed.response);
  EXPECT_EQ(followed.response->status, 200);
  EXPECT_EQ(followed.response->body, "hi");

  // /loop redirects to itself, so only the client's own limit ends it. Both refusals must come as
  // errors with curl's text for the code, and the redirect answer itself must not be handed over
  // as a response.
  const std::pair<const char*, CURLcode> refusals[] = {{"/loop", CURLE_TOO_MANY_REDIRECTS},
                                                       {"/to-https", CURLE_UNSUPPORTED_PROTOCOL}};
  for (const auto& [path, code] : refusals) {
    r.url = url(path);
    auto refused = fetch(r);
    EXPECT_FALSE(refused.response) << path;
    EXPECT_EQ(refused.error, curl_easy_strerror(code)) << path;
  }
}

TEST_F(HttpTest, TransportFailuresGiveAnErrorAndNoResponse) {
  LoopbackSocket closed(false);
  LoopbackSocket silent(true);
  struct Case {
    std::string name;
    os::HttpRequest request;
    std::string error;
  };
  os::HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  os::HttpRequest timedOut;
  timedOut.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  timedOut.totalTimeout = 1;
  // A line break in a header value or in the method would add lines to the request. Both must be
  // turned down with a message that is not one of curl's.
  os::HttpRequest badHeader;
  badHeader.url = url("/hello");
  badHeader.headers = {{"X-Evil", "a\r\nInjected: yes"}};
  os::HttpRequest badMethod;
  badMethod.url = url("/hello");
  badMethod.method = "GET /other HTTP/1.1\r\n";
  const std::vector<Case> cases = {
      {"refused", refused, curl_easy_strerror(CURLE_COULDNT_CONNECT)},
      {"timeout", timedOut, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)},
      {"header", badHeader, "invalid header"},
      {"method", badMethod, "invalid method"},
  };
  // fetch checks the thread as well, so the two requests turned down for their form must also
  // complete on the network queue, not inside the call that sends them.
  for (const auto& c : cases) {
    auto result = fetch(c.request);
    EXPECT_FALSE(result.response) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST_F(HttpTest, ASlowRequestDoesNotHoldUpAnother) {
  LoopbackSocket silent(true);
  os::HttpRequest slow;
  slow.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  os::sendHttpRequest(slow, done.make("slow"));
  // The slow request has to hold its connection before the quick one is sent, or the order of
  // completion would prove nothing.
  ASSERT_TRUE(silent.waitForConnection());
  os::HttpRequest quick;
  quick.url = url("/hello");
  os::sendHttpRequest(quick, done.make("quick"));
  ASSERT_TRUE(done.waitFor(1));
  std::lock_guard<std::mutex> lock(done.mutex);
  EXPECT_EQ(done.results[0].first, "quick");
}

TEST_F(HttpTest, EveryCompletionRunsExactlyOnce) {
  const int n = 4;  // within the test server's listen backlog
  for (int i = 0; i < n; ++i) {
    os::HttpRequest r;
    // Numbers 0 and 2 ask for /fail, 1 and 3 for /hello, so error statuses are counted along with
    // good ones.
    r.url = url(i % 2 ? "/hello" : "/fail");
    os::sendHttpRequest(r, done.make(std::to_string(i)));
  }
  ASSERT_TRUE(done.waitFor(n));
  host.reset();  // joins everything: a second call of any completion would have come by now
  // waitFor is content with n or more; only this exact count catches a completion that ran twice.
  EXPECT_EQ(done.results.size(), static_cast<size_t>(n));
  EXPECT_EQ(done.onMain, 0);
}

TEST_F(HttpTest, ShutdownDropsPendingTransfersWithoutWaiting) {
  LoopbackSocket silent(true);
  os::HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  r.totalTimeout = 30;
  os::sendHttpRequest(r, done.make("pending"));
  ASSERT_TRUE(silent.waitForConnection());  // the transfer is under way
  host.reset();                             // must return long before the time-out
  // A dropped transfer's completion is not run at all: neither a response nor an error is recorded
  // for it.
  EXPECT_TRUE(done.results.empty());
}

// Loopback connections of this process to `port` that are established now (/proc/net/tcp: the
// remote address's port is the third field's hex after the colon, the state the fourth, 01).
int establishedTo(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const size_t colon = remote.find(':');
    // A remote field of 0100007F:1F90 gives 1F90, which is 8080 in base 16. The server's accepted
    // sockets are in the table too, but their remote port is the client's, so just the client's
    // ends match.
    if (colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port &&
        state == "01")
      ++count;
  }
  return count;
}

// A network of its own with a short idle span, beside the host's.
class IdleNetworkTest : public HttpTest {
 protected:
  void SetUp() override {
    server.set_keep_alive_timeout(60);  // longer than any wait here: only the client closes
    // Starts the server thread, so the keep-alive time has to be set before it.
    HttpTest::SetUp();
  }
  // Each test picks its own idle span, and must call this before fetchOwn, which uses net without
  // a check.
  void start(double idleSeconds) { net = std::make_unique<CurlNetwork>(idleSeconds); }
  void TearDown() override {
    // The network goes while the server still runs and done still exists, since its completions
    // write there.
    net.reset();
    HttpTest::TearDown();
  }
  os::HttpResult fetchOwn(const std::string& path) {
    const size_t before = done.results.size();
    os::HttpRequest r;
    r.url = url(path);
    net->send(r, done.make(path));
    EXPECT_TRUE(done.waitFor(before + 1));
    std::lock_guard<std::mutex> lock(done.mutex);
    return done.results.size() > before ? done.results.back().second : os::HttpResult{};
  }
  // Counts by name and not by owner, so a test that uses this sends nothing through the host.
  static int httpThreads() { return testing::threadsNamed(kHttpThreadName); }

  std::unique_ptr<CurlNetwork> net;
};

TEST_F(IdleNetworkTest, TheThreadAndItsConnectionsGoWhenIdleAndARequestBringsThemBack) {
  start(0.3);
  EXPECT_EQ(httpThreads(), 0) << "made, before any request";
  // The first round makes the thread from nothing; the second finds it ended and must bring it
  // back.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto result = fetchOwn("/hello");
    ASSERT_TRUE(result.response) << result.error.value_or("");
    EXPECT_EQ(result.response->body, "hi");
    // The server keeps the connection alive; the client's end of it goes with the thread.
    EXPECT_TRUE(testing::eventually([&] { return httpThreads() == 0; }, 5)) << "the idle thread stayed";
    EXPECT_EQ(establishedTo(port), 0) << "a kept-alive connection stayed open";
  }
}

TEST_F(IdleNetworkTest, RequestsThatComeAsTheThreadEndsAreServed) {
  constexpr double kIdle = 0.02;
  start(kIdle);
  constexpr int kRounds = 30;
  // The sleep grows from half the idle span to nearly one and a half: round 0 sleeps 10 ms, round
  // 15 the full 20 ms, round 29 about 29 ms.
  for (int round = 0; round < kRounds; ++round) {
    // After a completion the thread waits the idle span: these land just before, on and after it.
    std::this_thread::sleep_for(
        std::chrono::duration<double>(kIdle * (0.5 + static_cast<double>(round) / kRounds)));
    const size_t before = done.results.size();
    for (const char* path : {"/hello", "/fail"}) {
      os::HttpRequest r;
      r.url = url(path);
      net->send(r, done.make(path));
    }
    ASSERT_TRUE(done.waitFor(before + 2)) << "round " << round;
    std::lock_guard<std::mutex> lock(done.mutex);
    // The two transfers may finish in either order, so each result is judged by the path in its
    // tag and not by its position.
    for (size_t i = before; i < done.results.size(); ++i) {
      const auto& [path, result] = done.results[i];
      ASSERT_TRUE(result.response) << path << ": " << result.error.value_or("");
      EXPECT_EQ(result.response->status, std::string(path) == "/hello" ? 200 : 500);
    }
  }
  EXPECT_EQ(done.results.size(), 2u * kRounds);
}

}  // namespace
}  // namespace linuxhost
