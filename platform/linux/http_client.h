#pragma once
// HTTP(S) through libcurl on one network thread that drives every transfer with a multi handle,
// so a slow request never holds up another. The thread is started by a request and ends, with its
// multi handle (its kept-alive connections, its caches), once nothing was pending or running for
// the idle span; the next request starts it again, and one that comes while it ends is served
// with a new handle. The first thread opens libcurl (the program's start does not load it), which
// stays loaded; without libcurl every request fails "network unavailable". Only http and
// https are spoken; certificates and host names are always checked; at most 5 redirects are followed, each to
// the request's own scheme only (an https request is never downgraded). Every request has both time-outs (a
// missing or non-positive one takes the default 10 s connect / 30 s whole transfer).
//
// Each completion runs exactly once, on the network queue (DispatchQueue::network() of the
// installed host, which must outlive this object), with either a response (any status) or a
// transport error's description and no response. A request that cannot be set up (a method or
// header holding a line break) completes with an error too.
//
// Destruction cancels what is still pending: those completions are dropped, never run, because
// the host they would run on is going away. It returns promptly (a name lookup under way may hold
// it for the resolver's own time-out).
#include <memory>

#include "platform/os/network.h"

namespace linuxhost {

inline constexpr const char* kHttpThreadName = "quorvel-http";

class CurlNetwork : public os::Network {
 public:
  // The thread ends after kThreadIdleSeconds without a transfer.
  CurlNetwork();
  explicit CurlNetwork(double idleSeconds);
  ~CurlNetwork() override;
  CurlNetwork(const CurlNetwork&) = delete;
  CurlNetwork& operator=(const CurlNetwork&) = delete;

  void send(os::HttpRequest request, os::HttpCompletion completion) override;

 private:
  struct Impl;
  // Shared with the name look-ups, which may answer after it has gone.
  std::shared_ptr<Impl> impl_;
};

}  // namespace linuxhost
