#pragma once
// The sound server's capture side through libpulse (PulseAudio and PipeWire's pulse server both
// speak it): its sources, the default one, and whether another process records from one.
//
// Promises:
//  - The queries answer at once from what a watcher keeps: a thread of libpulse's own (a threaded
//    main loop) that subscribes to the server's sources, capture streams and server changes only,
//    and sleeps in poll between events. Nothing is asked of the server at a query, so a hung
//    server never holds the caller up. Safe from any thread.
//  - The watcher starts at the first query, which opens libpulse (the program's start does not
//    load it; without it every query answers "cannot ask") and alone waits (at most
//    `firstWaitMs`) for the first picture of the server. It never auto-spawns a server. When the server is
//    absent or goes away it connects again after `firstRetryMs`, the wait doubling at each failure up to
//    `lastRetryMs`; meanwhile the queries answer "cannot ask". It stops with the object, at once.
//  - Monitor sources (a sink's output) are no inputs and are left out everywhere.
//  - recordedElsewhere(index): 1 when a capture stream that is not corked and whose process
//    (application.process.id of the stream, else of its client) is not this one records from the
//    source, 0 when none does, 0xFFFFFFFF when the server cannot be asked or has no such source.
//    A stream of an unknown process counts: it is not ours.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace linuxhost {

struct PulseSource {
  uint32_t index = 0;
  std::string name;
  std::string description;
  std::string vendor;                     // device.vendor.name, "" when unknown
  std::optional<std::string> activePort;  // the active port's name
};

struct PulseRetry {
  int firstWaitMs = 250;
  int firstRetryMs = 2000;
  int lastRetryMs = 60000;
};

class PulseSources {
 public:
  explicit PulseSources(PulseRetry retry = {});
  ~PulseSources();
  PulseSources(const PulseSources&) = delete;
  PulseSources& operator=(const PulseSources&) = delete;

  // nullopt when the server cannot be asked.
  std::optional<std::vector<PulseSource>> sources();
  // The server's default source; nullopt when there is none, it is a monitor, or no server answers.
  std::optional<PulseSource> defaultSource();
  uint32_t recordedElsewhere(uint32_t index);

  // How many times the watcher got a connection ready (tests: one connection serves every query).
  int connections();

 private:
  class Watcher;
  Watcher& watcher();

  PulseRetry retry_;
  std::mutex startMutex_;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace linuxhost
