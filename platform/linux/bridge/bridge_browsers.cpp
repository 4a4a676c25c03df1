#include "platform/linux/bridge/bridge_browsers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/linux/bridge/block_page_address.h"
#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/local_socket.h"

namespace linuxhost {

void BridgeBrowsers::setBlockPageAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  blockPage_ = address;
}

bool BridgeBrowsers::listen(const std::string& path) {
  stop();
  if (!socket_.open(path, 8)) return false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void BridgeBrowsers::stop() {
  if (!thread_.joinable()) return;
  socket_.wake();
  thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [fd, connection] : connections_) ::close(fd);
    connections_.clear();
    std::erase_if(waiting_, [](const auto& w) { return w.second.late; });
    for (auto& [id, w] : waiting_)
      if (!w.ok) w.ok = false;
  }
  answered_.notify_all();
  socket_.close();
}

void BridgeBrowsers::serve() {
  for (;;) {
    std::vector<pollfd> p = {{socket_.pollFd(), POLLIN, 0}, {socket_.wakeFd(), POLLIN, 0}};
    int timeout = socket_.pollTimeoutMillis();
    std::vector<int> stalled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Clock::time_point now = Clock::now();
      for (const auto& [fd, connection] : connections_) {
        if (!connection.stalledSince) {
          p.push_back({fd, POLLIN, 0});
          continue;
        }
        const auto left = *connection.stalledSince + kStallWait - now;
        if (left <= left.zero()) {
          stalled.push_back(fd);
          continue;
        }
        p.push_back({fd, POLLIN, 0});
        const int millis = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        timeout = timeout < 0 ? millis : std::min(timeout, millis);
      }
    }
    for (int fd : stalled) close(fd);
    if (::poll(p.data(), p.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    for (size_t i = 2; i < p.size(); ++i)
      if (p[i].revents && !receive(p[i].fd)) close(p[i].fd);
    if (p[0].revents & POLLIN) accept();
  }
}

void BridgeBrowsers::accept() {
  int client = socket_.accept();
  if (client < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!peerIsSameUser(client) || connections_.size() >= kMaxConnections) {
    ::close(client);
    return;
  }
  // A host that stops reading cannot hold a sender past the answer's wait.
  timeval limit{0, 250000};
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  connections_[client].stalledSince = Clock::now();
}

bool BridgeBrowsers::receive(int fd) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof(buffer));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(fd);
  if (found == connections_.end()) return false;
  Connection& connection = found->second;
  connection.reader.feed({buffer, static_cast<size_t>(n)});
  while (auto m = connection.reader.next()) {
    if (m->tooLong) continue;
    if (std::optional<nlohmann::json> j = bridge::parseMessage(m->text)) handle(fd, connection, *j);
  }
  if (!connection.browser.empty() && !connection.reader.pending())
    connection.stalledSince.reset();
  else if (!connection.stalledSince)
    connection.stalledSince = Clock::now();
  return true;
}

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
    connection.tabUrl = url != message.end() && url->is_string() && !url->get<std::string>().empty()
                            ? std::optional<std::string>(url->get<std::string>())
                            : std::nullopt;
    auto page = message.find("blockPage");
    if (page != message.end() && page->is_string() && bridge::isExtensionPage(page->get<std::string>()))
      connection.blockPage = page->get<std::string>();
    connection.reportedAt = ++reports_;
  } else if (type == "done") {
    auto id = message.find("id");
    auto ok = message.find("ok");
    if (id == message.end() || !id->is_number_unsigned()) return;
    auto w = waiting_.find(id->get<uint64_t>());
    if (w == waiting_.end() || w->second.fd != fd || w->second.ok) return;
    const bool sent = ok != message.end() && ok->is_boolean() && ok->get<bool>();
    if (!w->second.late) {
      w->second.ok = sent;
      answered_.notify_all();
      return;
    }
    if (sent) confirmed(fd, w->first, w->second.url, w->second.query);
    waiting_.erase(w);
  }
}

void BridgeBrowsers::close(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(fd);
    std::erase_if(waiting_, [fd](const auto& w) { return w.second.fd == fd && w.second.late; });
    for (auto& [id, w] : waiting_)
      if (w.fd == fd && !w.ok) w.ok = false;
  }
  answered_.notify_all();
  ::close(fd);
}

int BridgeBrowsers::connectionOf(const std::string& browser) {
  int best = -1;
  uint64_t latest = 0;
  for (const auto& [fd, connection] : connections_) {
    if (connection.browser != browser) continue;
    if (best < 0 || connection.reportedAt > latest) {
      best = fd;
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

bool BridgeBrowsers::setActiveTabUrl(const std::string& browser, const std::string& url) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  std::unique_lock<std::mutex> lock(mutex_);
  int fd = connectionOf(browser);
  if (fd < 0) return false;
  const uint64_t id = nextId_++;
  std::optional<std::string> query = blockPage_.empty() ? std::nullopt : bridge::pageSuffix(url, blockPage_);
  nlohmann::json message = query ? nlohmann::json{{"type", "show"}, {"id", id}, {"query", *query}}
                                 : nlohmann::json{{"type", "open"}, {"id", id}, {"url", url}};
  // The host would drop it unanswered, and the caller wait for nothing.
  const std::string bytes = bridge::frame(message);
  if (bytes.size() - sizeof(uint32_t) > bridge::kMaxMessageBytes) return false;
  if (!writeAll(fd, bytes)) return false;
  waiting_[id] = Waiting{fd, std::nullopt, url, query};
  answered_.wait_until(lock, deadline, [&] { return waiting_[id].ok.has_value(); });
  const std::optional<bool> answer = waiting_[id].ok;
  if (!answer) {
    // A browser busy with a long address answers late; its answer still tells where the tab went.
    waiting_[id].late = true;
    forgetOldestLate(fd);
    return false;
  }
  waiting_.erase(id);
  if (*answer) confirmed(fd, id, url, query);
  return *answer;
}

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
  if (id < connection.lastConfirmed || (query && connection.blockPage.empty())) return;
  connection.lastConfirmed = id;
  connection.tabUrl = query ? connection.blockPage + *query : target;
  connection.reportedAt = ++reports_;
}

}  // namespace linuxhost
