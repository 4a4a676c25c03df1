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
//    `firstWaitMs`) for the first picture of the server. It never auto-spawns a server. It stops
//    with the object, at once.
//  - While no server answers the queries answer "cannot ask", and the watcher does not poll: it
//    tries to connect at its start, after losing a connection and when a socket the server would
//    listen on (serverSockets()) comes into being, each time once more `firstRetryMs` after a
//    failure, and then sleeps until such a socket is made anew (inotify on its folder, or on the
//    folder's parent while the folder is missing). A server it cannot watch for (a TCP address)
//    is tried again only when a query asks while none answers, at most once per wait, the wait
//    doubling from `firstRetryMs` up to `lastRetryMs`.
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

// Where libpulse looks for the server: the Unix sockets of $PULSE_SERVER's list when it is set
// (a "{machine}" prefix dropped), else the user's socket ($PULSE_RUNTIME_PATH/native, else
// $XDG_RUNTIME_DIR/pulse/native) and the system's (/var/run/pulse/native); `unwatchable` when an
// address is none of these (a TCP server, a user's socket without either folder named).
struct ServerSockets {
  std::vector<std::string> paths;
  bool unwatchable = false;
};
ServerSockets serverSockets(const char* pulseServer, const char* runtimePath, const char* xdgRuntimeDir);

class PulseSources {
 public:
  explicit PulseSources(PulseRetry retry = {});
  ~PulseSources();
  PulseSources(const PulseSources&) = delete;
  PulseSources& operator=(const PulseSources&) = delete;

  // nullopt when the server cannot be asked.
  std::optional<std::vector<PulseSource>> sources();
  // The sources as last heard, in index order, the same list until they change; null when the
  // server cannot be asked.
  std::shared_ptr<const std::vector<PulseSource>> snapshot();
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
