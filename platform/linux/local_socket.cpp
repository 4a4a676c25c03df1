/*
 * Serves and sends short text requests over Unix-domain sockets, with one thread handling one
 * connection at a time. LocalRequests::listen opens a ListeningSocket and starts serve(), which
 * polls the socket together with the wake pipe. stop() writes to that pipe, joins the thread and
 * only then closes the descriptors, so the thread never polls a closed one. serve() matches what a
 * client sent, hands the work on through a waiting set shared with that work, and sends back the
 * line askLocal reads at the other end.
 */
#include "platform/linux/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace linuxhost {

namespace {

constexpr int kSpeakMillis = 1000;

// sun_path holds 108 bytes on Linux and the copy includes the terminating NUL, so a path of 107
// characters passes and one of 108 is refused; cutting it short would name a different file.
bool addressFor(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads until `want` bytes or the deadline; what came.
std::string readSome(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSpeakMillis) <= 0) break;
    char buffer[64];
    ssize_t n = ::read(fd, buffer, std::min(sizeof(buffer), want - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
    // A newline ends the message, so "front\n" returns after six bytes instead of waiting for 64
    // or the deadline.
    if (got.back() == '\n') break;
  }
  return got;
}

}  // namespace

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, so `done` moves on by what went. Without MSG_NOSIGNAL a
    // peer that has closed would raise SIGPIPE, whose default ends the process.
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The unlink comes before bind because bind fails on a path that already exists, even when no
// process listens there.
int listenOwnerOnly(const std::string& path, int backlog) {
  sockaddr_un address;
  if (!addressFor(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  // Owner-only from its making: no moment when another user could connect.
  mode_t old = ::umask(0177);
  // bind creates the file with 0777 less the umask, so 0177 leaves 0600. The umask belongs to the
  // whole process and is put back straight after.
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    if (bound) ::unlink(path.c_str());
    return -1;
  }
  return fd;
}

int connectUnixSocket(const std::string& path) {
  sockaddr_un address;
  if (!addressFor(path, address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The kernel records these credentials when the connection is made, not from anything the peer
// sends. A failed query counts as another user.
bool peerIsSameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool unixSocketAnswers(const std::string& path) {
  sockaddr_un address;
  if (!addressFor(path, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

std::string instanceSocketPath(const std::string& bundleIdentifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/" + bundleIdentifier + ".sock";
}

// The members are set only once both socket and pipe exist, so fd_ >= 0 means that all three
// descriptors and the path are held, which close() relies on.
bool ListeningSocket::open(const std::string& path, int backlog) {
  close();
  int fd = listenOwnerOnly(path, backlog);
  if (fd < 0) return false;
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

int ListeningSocket::accept() {
  int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM))
    pausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
  return client;
}

int ListeningSocket::pollFd() const { return std::chrono::steady_clock::now() < pausedUntil_ ? -1 : fd_; }

int ListeningSocket::pollTimeoutMillis() const {
  const auto left = pausedUntil_ - std::chrono::steady_clock::now();
  // No pause is running, so poll may wait without limit. With 100.2 ms left the result would be
  // 101.
  if (left <= left.zero()) return -1;
  // Rounded up: a poll that ends a moment early would find the pause not yet over.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void ListeningSocket::wake() {
  char one = 1;
  // The byte is never read, so the pipe stays readable and a wake sent before the thread reaches
  // poll still ends it.
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], &one, 1);
}

void ListeningSocket::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
  fd_ = wakeFds_[0] = wakeFds_[1] = -1;
  ::unlink(path_.c_str());
}

bool LocalRequests::listen(const std::string& path, std::vector<std::string> requests, OnRequest onRequest,
                           Post post) {
  // serve() reads the three members below without a lock, so they may change only while no thread
  // runs.
  stop();
  // The instance lock is ours: a file at the path is a dead instance's.
  if (!socket_.open(path, 4)) return false;
  requests_ = std::move(requests);
  onRequest_ = std::move(onRequest);
  post_ = std::move(post);
  thread_ = std::thread([this] { serve(); });
  return true;
}

// Must not run on the serving thread, which calls onRequest_ itself when there is no post_: it
// would join itself.
void LocalRequests::stop() {
  if (!thread_.joinable()) return;
  socket_.wake();
  thread_.join();
  socket_.close();
}

void LocalRequests::serve() {
  for (;;) {
    pollfd p[2] = {{socket_.pollFd(), POLLIN, 0}, {socket_.wakeFd(), POLLIN, 0}};
    if (::poll(p, 2, socket_.pollTimeoutMillis()) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int client = socket_.accept();
    if (client < 0) continue;
    const std::string said = peerIsSameUser(client) ? readSome(client, 64) : std::string();
    if (std::find(requests_.begin(), requests_.end(), said) != requests_.end()) {
      // One of each at a time where it runs: a flood of a request is one of it there.
      bool first;
      {
        std::lock_guard<std::mutex> lock(waiting_->mutex);
        first = waiting_->requests.insert(said).second;
      }
      if (first) {
        // The work holds its own copies and a share of the waiting set, so it can run after this
        // object is gone. It erases the line before calling the handler, so a request that comes
        // during the call is queued again, not lost.
        auto work = [waiting = waiting_, request = onRequest_, said] {
          {
            std::lock_guard<std::mutex> lock(waiting->mutex);
            waiting->requests.erase(said);
          }
          if (request) request(said);
        };
        // Without post_ the handler runs here, and the client gets its answer only after it
        // returns.
        post_ ? post_(std::move(work)) : work();
      }
      writeAll(client, "ok\n");
    }
    ::close(client);
  }
}

bool askLocal(const std::string& path, const std::string& request) {
  int fd = connectUnixSocket(path);
  if (fd < 0) return false;
  // The answer is three bytes, but readSome stops at its newline. A connection closed unanswered
  // gives an empty string, hence false.
  bool ok = writeAll(fd, request) && readSome(fd, 8) == "ok\n";
  ::close(fd);
  return ok;
}

}  // namespace linuxhost
