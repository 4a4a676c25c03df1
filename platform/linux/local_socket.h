#pragma once
// Unix-domain stream sockets on a path.
//
// Promises (LocalRequests):
//  - listen(path, onRequest) makes an owner-only socket (mode 0600; a stale file at the path is
//    replaced) and answers on a thread of its own: a connection from a process of the same user
//    that sends `kFrontRequest` gets onRequest run on that thread, then "ok\n" back; anything
//    else, or another user's process, is closed unanswered. Each connection has 1 s to speak.
//  - stop() (also by the destructor) ends the thread and removes the socket file.
//  - askLocal(path, request) sends a request and is true when it was answered "ok", within
//    about a second in all.
#include <functional>
#include <string>
#include <thread>

namespace linuxhost {

// True when `path` is a socket that takes a connection now; a socket file left by a server that is
// gone does not.
bool unixSocketAnswers(const std::string& path);

inline constexpr const char* kFrontRequest = "front\n";

class LocalRequests {
 public:
  LocalRequests() = default;
  ~LocalRequests() { stop(); }
  LocalRequests(const LocalRequests&) = delete;
  LocalRequests& operator=(const LocalRequests&) = delete;

  bool listen(const std::string& path, std::function<void()> onRequest);
  void stop();

 private:
  void serve();
  std::string path_;
  std::function<void()> onRequest_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::thread thread_;
};

bool askLocal(const std::string& path, const std::string& request);

// The socket a running instance of `bundleIdentifier` answers on: in $XDG_RUNTIME_DIR (the
// user's own folder); empty when that is not set.
std::string instanceSocketPath(const std::string& bundleIdentifier);

}  // namespace linuxhost
