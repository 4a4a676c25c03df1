/*
 * Resolves a host name without holding up the caller on a slow resolver. lookUpName starts one
 * watching thread, which starts the asking threads and sleeps until one answers or time runs out.
 * They share a Lookup through shared_ptr, so an ask that outlasts the watcher still has a mutex
 * and a condition to finish with. The watcher calls `done` after letting go of the lock.
 */
#include "platform/linux/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace linuxhost {

namespace {

using Clock = std::chrono::steady_clock;

struct Lookup {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<NameAnswer> answer;  // guarded by mutex: the first one
  // Set before the watching thread starts and not changed after, so it needs no lock.
  std::function<void(NameAnswer)> done;
};

NameAnswer ask(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps getaddrinfo from listing an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  NameAnswer a;
  if (rc != 0) {
    a.error = "Could not resolve host " + host + ": " + gai_strerror(rc);
    return a;
  }
  for (addrinfo* i = found; i; i = i->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* where = nullptr;
    if (i->ai_family == AF_INET)
      where = &reinterpret_cast<sockaddr_in*>(i->ai_addr)->sin_addr;
    else if (i->ai_family == AF_INET6)
      where = &reinterpret_cast<sockaddr_in6*>(i->ai_addr)->sin6_addr;
    if (!where || !inet_ntop(i->ai_family, where, text, sizeof text)) continue;
    // Duplicates are dropped while the resolver's order is kept.
    if (std::find(a.addresses.begin(), a.addresses.end(), text) == a.addresses.end())
      a.addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  if (a.addresses.empty()) a.error = "Could not resolve host " + host + ": no address";
  return a;
}

bool startAsk(const std::shared_ptr<Lookup>& lookup, const std::string& host) {
  try {
    std::thread([lookup, host] {
      pthread_setname_np(pthread_self(), "quorvel-lookup");
      NameAnswer a = ask(host);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      // A late answer is dropped: an earlier ask or the time-out has already settled the look-up.
      if (lookup->answer) return;
      lookup->answer = std::move(a);
      lookup->answered.notify_all();
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void lookUpName(const std::string& host, double seconds, std::function<void(NameAnswer)> done) {
  auto lookup = std::make_shared<Lookup>();
  lookup->done = std::move(done);
  auto watch = [lookup, host, seconds] {
    pthread_setname_np(pthread_self(), "quorvel-lookup");
    const Clock::time_point start = Clock::now();
    const auto bound = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::isfinite(seconds) ? seconds : 0));
    NameAnswer answer;
    {
      std::unique_lock<std::mutex> lock(lookup->mutex);
      double gap = kFirstAskAgainSeconds;
      auto next = start;
      for (int asked = 0; !lookup->answer;) {
        if (asked < kMaxAsks && Clock::now() >= next) {
          // Starting a thread can take a while, and a running ask needs this mutex to deliver. An
          // answer may arrive meanwhile, hence the second check below.
          lock.unlock();
          const bool started = startAsk(lookup, host);
          lock.lock();
          if (!started && !lookup->answer)
            lookup->answer = NameAnswer{{}, "Could not resolve host " + host + ": no thread for the look-up"};
          ++asked;
          // Counted from the planned time, not from now, so delays do not add up: the five asks
          // fall at 0, 0.2, 0.6, 1.4 and 3.0 s.
          next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(gap));
          gap *= 2;
          continue;
        }
        if (Clock::now() >= bound) {
          const long ms = std::lround(std::max(0.0, seconds) * 1000);
          lookup->answer =
              NameAnswer{{}, "Resolving " + host + " timed out after " + std::to_string(ms) + " ms"};
          break;
        }
        // Once all asks are used `next` no longer counts; waiting for it after it had passed would
        // return at once and spin.
        lookup->answered.wait_until(lock, asked < kMaxAsks ? std::min(next, bound) : bound);
      }
      answer = *lookup->answer;
    }
    lookup->done(std::move(answer));
  };
  try {
    std::thread(std::move(watch)).detach();
  } catch (...) {
    // `done` sits in the shared Lookup and was not moved into `watch`, so it can still be called
    // here.
    lookup->done(NameAnswer{{}, "Could not resolve host " + host + ": no thread for the look-up"});
  }
}

}  // namespace linuxhost
