#pragma once
// A host name's addresses, looked up with a bound and asked again while no answer comes: the
// system resolver waits 5 s for a lost query before it asks again, so one lost datagram would
// otherwise cost a request 5 or 10 s.
//
// Promises (any thread):
//  - `done` runs exactly once, on a thread of the look-up's own: with the first answer any ask
//    gives (addresses, or the resolver's failure), or with a time-out once `seconds` have passed
//    without one. Nothing of the look-up waits on the caller, and nothing polls: each ask blocks
//    in the resolver, the look-up's own thread sleeps until an answer, its next ask or its bound.
//  - While no answer has come, the name is asked again after 0.2 s and then after spans that
//    double, at most kMaxAsks asks at once; an ask still under way at the answer or the bound is
//    left to end by itself and changes nothing.
//  - A thread that cannot be started answers with that failure (at once, on the caller's thread,
//    when the look-up's own cannot be).
#include <functional>
#include <string>
#include <vector>

namespace linuxhost {

struct NameAnswer {
  std::vector<std::string> addresses;  // numeric, IPv6 without brackets; empty on a failure
  std::string error;                   // why there are none
};

inline constexpr int kMaxAsks = 5;
inline constexpr double kFirstAskAgainSeconds = 0.2;

void lookUpName(const std::string& host, double seconds, std::function<void(NameAnswer)> done);

}  // namespace linuxhost
