#pragma once
// Unix-domain stream sockets on a path.
//
// Promises (LocalRequests):
//  - listen(path, requests, onRequest) makes an owner-only socket (mode 0600; a stale file at the
//    path is replaced) and answers on a thread of its own: a connection from a process of the same
//    user (its credentials, SO_PEERCRED) that sends one of `requests`, a line exactly, gets
//    "ok\n" back and onRequest with that line handed to `post` (none: run on that thread), where
//    one of each line waits at most: a request that comes while the same one waits there adds
//    none. Anything else, or another user's process, is closed unanswered: a request is only ever
//    compared with the lines given. Each connection has 1 s to speak.
//  - stop() (also by the destructor) ends the thread and removes the socket file.
//  - askLocal(path, request) sends a request and is true when it was answered "ok", within
//    about a second in all.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace linuxhost {

// True when `path` is a socket that takes a connection now; a socket file left by a server that is
// gone does not.
bool unixSocketAnswers(const std::string& path);

// The pieces every socket of the program's own is made of. listenOwnerOnly makes a listening
// socket at `path` that only its owner may connect to (mode 0600 from its making; a file at the
// path is replaced) and gives its descriptor, or -1. connectUnixSocket gives a connected
// descriptor, or -1. Both are close-on-exec.
int listenOwnerOnly(const std::string& path, int backlog);
int connectUnixSocket(const std::string& path);
// Whether the process at the other end of the connected socket `fd` runs as this user.
bool peerIsSameUser(int fd);
// Sends all of `text` (no SIGPIPE); false when the connection failed first.
bool writeAll(int fd, const std::string& text);

// An owner-only listening socket (listenOwnerOnly) and the pipe that wakes the thread serving it:
// that thread polls pollFd() and wakeFd() for at most pollTimeoutMillis(), takes connections with
// accept(), and ends when wakeFd() becomes readable.
//  - accept() gives the next connection (close-on-exec), or -1. When the process or the system
//    has no descriptor (or memory) left for it, the socket is let be for kAcceptPause: it stays
//    readable meanwhile, and polling it again at once would spin.
class ListeningSocket {
 public:
  static constexpr std::chrono::milliseconds kAcceptPause{250};

  ListeningSocket() = default;
  ~ListeningSocket() { close(); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

  bool open(const std::string& path, int backlog);
  void wake();
  // Closes both and removes the socket file; once the serving thread has ended.
  void close();
  int accept();
  // The socket, or -1 (which poll passes over) while accepting pauses.
  int pollFd() const;
  // -1 (no limit), or the milliseconds until accepting resumes.
  int pollTimeoutMillis() const;
  int wakeFd() const { return wakeFds_[0]; }

 private:
  std::string path_;
  int fd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::chrono::steady_clock::time_point pausedUntil_{};
};

inline constexpr const char* kFrontRequest = "front\n";

class LocalRequests {
 public:
  LocalRequests() = default;
  ~LocalRequests() { stop(); }
  LocalRequests(const LocalRequests&) = delete;
  LocalRequests& operator=(const LocalRequests&) = delete;

  // Runs a request's work where the caller wants it (the program: on the main queue).
  using Post = std::function<void(std::function<void()>)>;
  using OnRequest = std::function<void(const std::string& request)>;
  bool listen(const std::string& path, std::vector<std::string> requests, OnRequest onRequest,
              Post post = {});
  void stop();

 private:
  struct Waiting {
    std::mutex mutex;
    std::set<std::string> requests;
  };
  void serve();
  std::vector<std::string> requests_;
  OnRequest onRequest_;
  Post post_;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
  ListeningSocket socket_;
  std::thread thread_;
};

bool askLocal(const std::string& path, const std::string& request);

// The socket a running instance of `bundleIdentifier` answers on: in $XDG_RUNTIME_DIR (the
// user's own folder); empty when that is not set.
std::string instanceSocketPath(const std::string& bundleIdentifier);

}  // namespace linuxhost
