/*
 * Keeps the connections of browsers on a local socket, remembers the tab each last reported and
 * sends them requests to change it. One thread accepts, reads, writes and closes; other threads
 * read the remembered state or queue bytes and wake it. `mutex_` guards what they share. Callbacks
 * never run under it: answer() queues them and deliverAnswers() runs them once the lock is
 * released, so whoever queues an answer must see to a delivery afterwards.
 */
#include "platform/linux/bridge/bridge_browsers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/bridge/block_page_address.h"
#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/local_socket.h"

namespace linuxhost {

namespace {

// Rounds up: 0.4 ms left gives 1, not 0, so poll does not return just before the deadline and spin
// until it.
int millisUntil(std::chrono::steady_clock::duration left) {
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A negative timeout is poll's "no limit", so the other value wins: (-1, 200) gives 200, (100,
// 200) gives 100.
int sooner(int timeout, int millis) { return timeout < 0 ? millis : std::min(timeout, millis); }

// The parent of `pid` as /proc tells it; 0 when it cannot.
int parentOf(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // "pid (comm) state ppid ...": the name may hold anything but ends at the last ')'.
  const char* close = std::strrchr(text, ')');
  int parent = 0;
  char state = 0;
  if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// A process counts as its own descendant. The walk ends at pid 1, at the 0 of a failed parentOf(),
// or after 64 steps, so that processes changing under it cannot keep it going.
bool descendsFrom(int pid, int ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == ancestor) return true;
    pid = parentOf(pid);
  }
  return false;
}

// The pid of the peer of the connected socket, or 0.
int peerProcess(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return 0;
  return credentials.pid;
}

}  // namespace

void BridgeBrowsers::setBlockPageAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  blockPage_ = address;
}

void BridgeBrowsers::setFrontProcess(std::function<int()> front) {
  std::lock_guard<std::mutex> lock(mutex_);
  front_ = std::move(front);
}

// Remembers the answer for the last front process asked about, so /proc is walked again only when
// the front process changes. The caller holds `mutex_`. An unknown pid on either side proves
// nothing.
bool BridgeBrowsers::proven(Connection& connection, int front) {
  if (front <= 0 || connection.pid <= 0) return false;
  if (connection.descends.first != front) connection.descends = {front, descendsFrom(connection.pid, front)};
  return connection.descends.second;
}

bool BridgeBrowsers::listen(const std::string& path) {
  stop();
  if (!socket_.open(path, 8)) return false;
  // Cleared before the thread starts, since the thread reads it.
  stopping_ = false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

// Must not run on the serving thread, which cannot join itself; without `deliver_`, a callback may
// be running there.
void BridgeBrowsers::stop() {
  if (!thread_.joinable()) return;
  // The flag goes up before the wake-up, so the woken thread finds it set.
  stopping_ = true;
  socket_.wake();
  thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!connections_.empty()) {
      // Copied first, because forget() erases the entry that holds it.
      const int fd = connections_.begin()->first;
      forget(fd);
      ::close(fd);
    }
  }
  deliverAnswers();
  socket_.close();
}

// Each round rebuilds the poll list, with the listening socket at 0, the wake-up at 1 and
// connections from 2 on. Only this thread removes connections while it runs, so the listed
// descriptors stay valid while the lock is released.
void BridgeBrowsers::serve() {
  for (;;) {
    std::vector<pollfd> p = {{socket_.pollFd(), POLLIN, 0}, {socket_.wakeFd(), POLLIN, 0}};
    int timeout = socket_.pollTimeoutMillis();
    std::vector<int> stalled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Clock::time_point now = Clock::now();
      if (const int wait = endWaits(now); wait >= 0) timeout = sooner(timeout, wait);
      for (const auto& [fd, connection] : connections_) {
        // Room to write is asked about only while bytes are queued: an idle socket is nearly
        // always writable and would end every poll at once.
        const short events = connection.unsent.empty() ? POLLIN : POLLIN | POLLOUT;
        if (!connection.stalledSince) {
          p.push_back({fd, events, 0});
          continue;
        }
        const auto left = *connection.stalledSince + kStallWait - now;
        // Collected here and closed below, as close() takes the same mutex.
        if (left <= left.zero()) {
          stalled.push_back(fd);
          continue;
        }
        p.push_back({fd, events, 0});
        timeout = sooner(timeout, millisUntil(left));
      }
    }
    // endWaits() may have queued answers, which would otherwise sit through the whole poll.
    deliverAnswers();
    for (int fd : stalled) close(fd);
    if (::poll(p.data(), p.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) {
      char drained[64];
      if (!stopping_) (void)!::read(socket_.wakeFd(), drained, sizeof(drained));
      // Looked at again after the read: a stop's wake-up may have been read with another's.
      if (stopping_) return;
    }
    for (size_t i = 2; i < p.size(); ++i) {
      // A hang-up or error also goes to receive(), whose read then tells whether the connection is
      // over.
      const bool ok = (!(p[i].revents & POLLOUT) || flush(p[i].fd)) &&
                      (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)) || receive(p[i].fd));
      if (!ok) close(p[i].fd);
    }
    deliverAnswers();
    // Last in the round: accepting may close a polled connection or reuse the number of one just
    // closed, and the old results must not be applied to it.
    if (p[0].revents & POLLIN) accept();
  }
}

void BridgeBrowsers::accept() {
  int client = socket_.accept();
  if (client < 0) return;
  if (!peerIsSameUser(client)) {
    ::close(client);
    return;
  }
  int dropped = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // When full, the newcomer takes the place of the lowest ranked connection, whose open requests
    // are answered false.
    if (connections_.size() >= kMaxConnections) {
      dropped = quietest();
      forget(dropped);
    }
    Connection& connection = connections_[client];
    connection.pid = peerProcess(client);
    connection.heardAt = Clock::now();
    // The stall clock runs from the start, so a client that never says hello is closed after
    // kStallWait.
    connection.stalledSince = connection.heardAt;
  }
  if (dropped >= 0) ::close(dropped);
  deliverAnswers();
}

// false sorts before true, so the smallest rank goes first: an unproven connection heard a moment
// ago is dropped before a proven one silent for an hour. The caller holds `mutex_`.
int BridgeBrowsers::quietest() {
  // Unproven before proven, unnamed before named, silent before reporting, then the longest silent.
  const int front = frontProcess();
  auto rank = [front](Connection& c) {
    return std::make_tuple(proven(c, front), !c.browser.empty(), c.reportedAt > 0, c.heardAt);
  };
  auto least = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it)
    if (least == connections_.end() || rank(it->second) < rank(least->second)) least = it;
  return least == connections_.end() ? -1 : least->first;
}

// False means the connection is to be closed: the peer ended it or the read failed.
bool BridgeBrowsers::receive(int fd) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof(buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(fd);
  if (found == connections_.end()) return false;
  Connection& connection = found->second;
  connection.heardAt = Clock::now();
  connection.reader.feed({buffer, static_cast<size_t>(n)});
  // One read may bring several messages or part of one; the reader keeps an unfinished rest for
  // the next read.
  while (auto m = connection.reader.next()) {
    if (m->tooLong) continue;
    if (std::optional<nlohmann::json> j = bridge::parseMessage(m->text)) handle(fd, connection, *j);
  }
  // The clock stops only for a named browser with no half-read message. While it runs it is not
  // restarted, so bytes trickling in do not put off the deadline.
  if (!connection.browser.empty() && !connection.reader.pending())
    connection.stalledSince.reset();
  else if (!connection.stalledSince)
    connection.stalledSince = connection.heardAt;
  return true;
}

bool BridgeBrowsers::flush(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(fd);
  if (found == connections_.end()) return true;
  std::string& unsent = found->second.unsent;
  while (!unsent.empty()) {
    // Must not block, since the lock is held, and a vanished peer must give an error instead of
    // SIGPIPE. If 600 of 1000 bytes are taken, the other 400 wait for the next POLLOUT.
    ssize_t n = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    unsent.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// Called with `mutex_` held and with a message whose "type" is a text, which is read unchecked.
// Until a valid hello has named the browser, other messages are ignored.
void BridgeBrowsers::handle(int fd, Connection& connection, const nlohmann::json& message) {
  const std::string type = message["type"].get<std::string>();
  if (type == "hello") {
    auto browser = message.find("browser");
    if (browser != message.end() && browser->is_string() &&
        (*browser == bridge::kChromiumBrowser || *browser == bridge::kFirefoxBrowser))
      connection.browser = browser->get<std::string>();
    return;
  }
  if (connection.browser.empty()) return;
  if (type == "tab") {
    auto url = message.find("url");
    // A missing, empty or non-text address clears the tab, whereas a report without a valid block
    // page keeps the one known before.
    connection.tabUrl = url != message.end() && url->is_string() && !url->get<std::string>().empty()
                            ? std::optional<std::string>(url->get<std::string>())
                            : std::nullopt;
    auto page = message.find("blockPage");
    if (page != message.end() && page->is_string() && bridge::isExtensionPage(page->get<std::string>()))
      connection.blockPage = page->get<std::string>();
    // One counter for all connections, so a larger number is a later report and 0 means none yet.
    connection.reportedAt = ++reports_;
  } else if (type == "done") {
    auto id = message.find("id");
    auto ok = message.find("ok");
    if (id == message.end() || !id->is_number_unsigned()) return;
    auto w = waiting_.find(id->get<uint64_t>());
    // A connection can answer only the requests sent to it.
    if (w == waiting_.end() || w->second.fd != fd) return;
    const bool sent = ok != message.end() && ok->is_boolean() && ok->get<bool>();
    // A browser busy with a long address answers late; its answer still tells where the tab went.
    if (sent) confirmed(fd, w->first, w->second.url, w->second.query);
    // Does nothing for a request that already timed out, whose callback has heard false.
    answer(w->second, sent);
    waiting_.erase(w);
  }
}

void BridgeBrowsers::close(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry goes before the descriptor is closed, so no entry names a number the system may
    // hand out again.
    forget(fd);
  }
  ::close(fd);
  deliverAnswers();
}

// Answers the connection's open requests with false. The caller holds `mutex_`, and closes the
// descriptor and delivers the answers itself.
void BridgeBrowsers::forget(int fd) {
  connections_.erase(fd);
  for (auto w = waiting_.begin(); w != waiting_.end();) {
    if (w->second.fd != fd) {
      ++w;
      continue;
    }
    answer(w->second, false);
    w = waiting_.erase(w);
  }
}

// Only queues, because its callers hold `mutex_` and the callback may call back into this class.
// Emptying `done` makes a second answer a no-op, so each callback is told once.
void BridgeBrowsers::answer(Waiting& waiting, bool ok) {
  if (!waiting.done) return;
  answers_.push_back([done = std::move(waiting.done), ok] { done(ok); });
  waiting.done = nullptr;
}

void BridgeBrowsers::deliverAnswers() {
  // Swapped out under the lock and run after it, so a callback that adds answers does not disturb
  // this loop.
  Answers answers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answers.swap(answers_);
  }
  for (auto& a : answers) deliver_ ? deliver_(std::move(a)) : a();
}

// Gives the milliseconds to the next deadline, -1 when there is none. An expired request is
// answered false but stays, marked late, so that a late "done" can still update the tab.
int BridgeBrowsers::endWaits(Clock::time_point now) {
  int next = -1;
  std::vector<int> fds;
  for (auto& [id, w] : waiting_) {
    if (w.late) continue;
    if (w.until > now) {
      next = sooner(next, millisUntil(w.until - now));
      continue;
    }
    w.late = true;
    answer(w, false);
    fds.push_back(w.fd);
  }
  // Done after the loop, since it erases from the map the loop walks.
  for (int fd : fds) forgetOldestLate(fd);
  return next;
}

int BridgeBrowsers::connectionOf(const std::string& browser) {
  const int front = frontProcess();
  int best = -1;
  bool bestProven = false;
  uint64_t latest = 0;
  for (auto& [fd, connection] : connections_) {
    if (connection.browser != browser) continue;
    const bool isProven = proven(connection, front);
    // A proven connection with report 3 beats an unproven one with report 9; among equals the
    // latest report wins. The first match is taken even if it has reported nothing.
    if (best < 0 || isProven > bestProven || (isProven == bestProven && connection.reportedAt > latest)) {
      best = fd;
      bestProven = isProven;
      latest = connection.reportedAt;
    }
  }
  return best;
}

std::optional<std::string> BridgeBrowsers::activeTabUrl(const std::string& browser) {
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = connectionOf(browser);
  if (fd < 0) return std::nullopt;
  const Connection& connection = connections_[fd];
  if (!connection.tabUrl) return std::nullopt;
  return bridge::programTabUrl(*connection.tabUrl, connection.blockPage, blockPage_);
}

// Only queues the message; the serving thread sends it. `done` hears false when no such browser is
// connected, the message does not fit, the connection goes or no answer comes in time.
void BridgeBrowsers::setActiveTabUrl(const std::string& browser, const std::string& url,
                                     std::function<void(bool)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Waiting request{-1, std::move(done), Clock::now() + kAnswerWait, url, std::nullopt};
    const int fd = connectionOf(browser);
    if (fd >= 0) {
      Connection& connection = connections_[fd];
      const uint64_t id = nextId_++;
      request.fd = fd;
      request.query = blockPage_.empty() ? std::nullopt : bridge::pageSuffix(url, blockPage_);
      nlohmann::json message = request.query
                                   ? nlohmann::json{{"type", "show"}, {"id", id}, {"query", *request.query}}
                                   : nlohmann::json{{"type", "open"}, {"id", id}, {"url", url}};
      const std::string bytes = bridge::frame(message);
      // The host would drop it unanswered; one that takes nothing is not queued for without end.
      if (bytes.size() - sizeof(uint32_t) <= bridge::kMaxMessageBytes &&
          connection.unsent.size() + bytes.size() <= kMaxUnsentBytes) {
        connection.unsent += bytes;
        waiting_.emplace(id, std::move(request));
        // The poll under way may not be watching for room to write, so it has to start over.
        socket_.wake();
        return;
      }
    }
    answer(request, false);
  }
  deliverAnswers();
}

// Bounds what a browser that never answers can pile up. With two late requests over the limit, two
// are erased; their callbacks were already given false.
void BridgeBrowsers::forgetOldestLate(int fd) {
  size_t late = 0;
  for (const auto& [id, w] : waiting_) late += w.fd == fd && w.late;
  for (auto w = waiting_.begin(); w != waiting_.end() && late > kMaxLateAnswers;)
    if (w->second.fd == fd && w->second.late) {
      w = waiting_.erase(w);
      --late;
    } else {
      ++w;
    }
}

void BridgeBrowsers::confirmed(int fd, uint64_t id, const std::string& target,
                               const std::optional<std::string>& query) {
  // The tab is on its way: the next tick already sees the page it was sent to.
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  // Answers may come out of order: once request 7 is confirmed, 5 no longer moves the tab. Without
  // a known block page there is no address to put the query on.
  if (id < connection.lastConfirmed || (query && connection.blockPage.empty())) return;
  connection.lastConfirmed = id;
  // Kept in the browser's own form, as a report would give it; activeTabUrl() maps it back.
  connection.tabUrl = query ? connection.blockPage + *query : target;
  connection.reportedAt = ++reports_;
}

}  // namespace linuxhost
