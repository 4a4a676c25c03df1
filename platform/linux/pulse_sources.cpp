/*
 * Keeps a live picture of the sound server's inputs and capture streams, filled by callbacks on
 * libpulse's loop thread and read by queries under a mutex. Each attempt runs connect() and leads
 * either to begin(), whose listings must all pass through settle() before queries get answers, or
 * to lost(), which empties the picture, watches the server's sockets and may arm a timer that runs
 * connect() again. The loop's lock covers the context and its events, `mutex_` covers the picture.
 * A thread may take `mutex_` while it holds the loop's lock, never the other way round.
 */
#include "platform/linux/pulse_sources.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/linux/file_watch.h"
#include "platform/os/loaded_library.h"

namespace linuxhost {

namespace {

constexpr uint32_t kFailed = 0xFFFFFFFF;

// libpulse is opened by the first query's thread, so the program's start never loads it and the
// codec and system libraries behind it.
// clang-format off
#define QUORVEL_PULSE_FUNCTIONS(X) \
  X(context_connect) X(context_disconnect) X(context_get_client_info) X(context_get_server_info) \
  X(context_get_source_info_by_index) X(context_get_source_info_list) \
  X(context_get_source_output_info) X(context_get_source_output_info_list) X(context_get_state) \
  X(context_new_with_proplist) X(context_rttime_new) X(context_set_state_callback) \
  X(context_set_subscribe_callback) X(context_subscribe) X(context_unref) X(gettimeofday) \
  X(operation_unref) X(proplist_free) X(proplist_gets) X(proplist_new) X(proplist_sets) \
  X(rtclock_now) X(threaded_mainloop_free) X(threaded_mainloop_get_api) X(threaded_mainloop_lock) \
  X(threaded_mainloop_new) X(threaded_mainloop_set_name) X(threaded_mainloop_start) \
  X(threaded_mainloop_stop) X(threaded_mainloop_unlock) X(timeval_add)
// clang-format on

struct Pulse {
// Each pointer takes its type from libpulse's own declaration, so calls through this table are
// type-checked like direct ones. A function called through pulse() needs an entry in the list
// above.
#define QUORVEL_PULSE_POINTER(name) decltype(&::pa_##name) name = nullptr;
  QUORVEL_PULSE_FUNCTIONS(QUORVEL_PULSE_POINTER)
#undef QUORVEL_PULSE_POINTER
  bool ready = false;
};

// Loaded once, by the first thread that asks; `ready` false when libpulse is absent.
const Pulse& pulse() {
  // A function-local static is initialized once even when several threads arrive together; the
  // others wait here until it is done.
  static const Pulse loaded =
      QUORVEL_LOADED_FUNCTIONS(Pulse, "libpulse.so.0", "pa_", QUORVEL_PULSE_FUNCTIONS);
  return loaded;
}

// Gives nullopt when the property is missing, empty or has anything after its digits: "4321" gives
// 4321, "4321x" gives nullopt.
std::optional<uint32_t> processOf(const pa_proplist* properties) {
  const char* pid = properties ? pulse().proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
  if (!pid || !*pid) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(pid, &end, 10);
  if (*end) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Copies everything into strings, because libpulse's info and its property list are valid only
// during the callback. A source without a description shows its name instead.
PulseSource sourceOf(const pa_source_info& info) {
  PulseSource source;
  source.index = info.index;
  source.name = info.name ? info.name : "";
  source.description = info.description ? info.description : source.name;
  const char* vendor = info.proplist ? pulse().proplist_gets(info.proplist, "device.vendor.name") : nullptr;
  source.vendor = vendor ? vendor : "";
  if (info.active_port && info.active_port->name) source.activePort = std::string(info.active_port->name);
  return source;
}

// One capture stream as recordedElsewhere() judges it. An empty `process` with `resolving` false
// means an unknown process, which counts as another's; while `resolving` is true the stream is
// left out.
struct CaptureStream {
  uint32_t source = PA_INVALID_INDEX;
  bool corked = false;
  std::optional<uint32_t> process;
  uint32_t client = PA_INVALID_INDEX;
  bool resolving = false;  // its client's process is being asked for
};

// A socket file as it is now: another one when it was made anew.
struct SocketFile {
  dev_t device = 0;
  ino_t inode = 0;
  // An inode number can be handed out again after a socket is deleted, so the change time is
  // compared too.
  timespec changed{};
  bool operator==(const SocketFile& o) const {
    return device == o.device && inode == o.inode && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
std::optional<SocketFile> socketFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return SocketFile{st.st_dev, st.st_ino, st.st_ctim};
}

// "/run/pulse/native" gives "/run/pulse", "/native" gives "/" and "native" gives ".". Applied
// twice it yields the parent that watchForServer() falls back to.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Tries after a cause (the start, a lost connection, a socket made anew): now, then once more.
constexpr int kAttempts = 2;
// A socket is told when it is bound, a moment before its server listens.
constexpr int kSettleMs = 100;

}  // namespace

ServerSockets serverSockets(const char* pulseServer, const char* runtimePath, const char* xdgRuntimeDir) {
  ServerSockets found;
  if (pulseServer && *pulseServer) {
    // For "{box}unix:/tmp/p tcp:host" the first word loses "{box}" and "unix:" and becomes the
    // path "/tmp/p"; the second does not start with a slash and sets `unwatchable`. Both can hold
    // at once: then the socket is watched and queries retry as well.
    std::istringstream words(pulseServer);
    std::string word;
    while (words >> word) {
      if (word.front() == '{') {
        const size_t end = word.find('}');
        // A "{" without its "}" leaves an empty word, which ends up as unwatchable.
        word = end == std::string::npos ? std::string() : word.substr(end + 1);
      }
      if (word.rfind("unix:", 0) == 0) word = word.substr(5);
      if (!word.empty() && word.front() == '/')
        found.paths.push_back(word);
      else
        found.unwatchable = true;
    }
    return found;
  }
  if (runtimePath && *runtimePath)
    found.paths.push_back(std::string(runtimePath) + "/native");
  else if (xdgRuntimeDir && *xdgRuntimeDir)
    found.paths.push_back(std::string(xdgRuntimeDir) + "/pulse/native");
  else
    found.unwatchable = true;
  found.paths.push_back("/var/run/pulse/native");
  return found;
}

// The server's capture side as last heard, kept by libpulse's loop thread. Everything below that
// touches the context runs on that thread (callbacks) or holds the loop's lock; the picture itself
// is guarded by `mutex_`, which the loop thread holds only to write it.
class PulseSources::Watcher {
 public:
  explicit Watcher(PulseRetry retry)
      : retry_(retry),
        askedWaitMs_(retry.firstRetryMs),
        self_(getpid()),
        places_(serverSockets(std::getenv("PULSE_SERVER"), std::getenv("PULSE_RUNTIME_PATH"),
                              std::getenv("XDG_RUNTIME_DIR"))) {
    loop_ = pulse().ready ? pulse().threaded_mainloop_new() : nullptr;
    if (!loop_) {
      firstAnswered_ = true;  // nothing to wait for: the queries answer "cannot ask"
      return;
    }
    pulse().threaded_mainloop_set_name(loop_, "quorvel-sound");
    api_ = pulse().threaded_mainloop_get_api(loop_);
    // Set before connect(), which takes one from it; a failure inside connect() already reads what
    // is left to decide on a retry.
    attemptsLeft_ = kAttempts;
    connect();
    // The termination signals go to the program's own threads, never to this one.
    sigset_t termination, before;
    sigemptyset(&termination);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&termination, signal);
    // A new thread inherits the signal mask of the thread that creates it, so the mask is changed
    // just around the start and the caller gets its own back.
    pthread_sigmask(SIG_BLOCK, &termination, &before);
    running_ = pulse().threaded_mainloop_start(loop_) >= 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  ~Watcher() {
    if (!loop_) return;
    // The lock keeps callbacks out while the timer, the watch and the context go. It must be
    // released before the stop, which waits for the loop thread to end and would deadlock with the
    // lock held. A loop that never started has no thread to keep out.
    if (running_) pulse().threaded_mainloop_lock(loop_);
    if (retry_event_) api_->time_free(retry_event_);
    stopWatching();
    dropContext();
    if (running_) {
      pulse().threaded_mainloop_unlock(loop_);
      pulse().threaded_mainloop_stop(loop_);
    }
    pulse().threaded_mainloop_free(loop_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Until the first connection was ready or failed, at most `ms`.
  void awaitFirstAnswer(int ms) {
    // `firstAnswered_` is never cleared, so an answer that came before the wait returns at once.
    // When the time runs out, queries simply find `ready_` still false.
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return firstAnswered_; });
  }

  std::shared_ptr<const std::vector<PulseSource>> snapshot() {
    askAgainIfDue();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return nullptr;
    // Built on demand and then shared. A change to the sources only drops this pointer, so a
    // caller still holding the old list keeps it intact. The map's order gives the index order.
    if (!snapshot_) {
      std::vector<PulseSource> list;
      for (const auto& [index, source] : sources_) list.push_back(source);
      snapshot_ = std::make_shared<const std::vector<PulseSource>>(std::move(list));
    }
    return snapshot_;
  }

  std::optional<PulseSource> defaultSource() {
    askAgainIfDue();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return std::nullopt;
    // The server names its default rather than giving an index. A monitor is not kept in
    // `sources_`, so a default that is one matches nothing.
    for (const auto& [index, source] : sources_)
      if (source.name == defaultName_) return source;
    return std::nullopt;
  }

  uint32_t recordedElsewhere(uint32_t index) {
    askAgainIfDue();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_ || !sources_.count(index)) return kFailed;
    // An empty optional compares unequal to `self_`, so an unknown process counts. A stream still
    // being resolved does not, or this program's own stream could be taken for another's until its
    // client's answer is in.
    for (const auto& [id, stream] : streams_)
      if (stream.source == index && !stream.corked && !stream.resolving && stream.process != self_) return 1;
    return 0;
  }

  int connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }

 private:
  // A server no socket tells of is tried when a query finds none answering, at a growing wait.
  void askAgainIfDue() {
    if (!loop_ || !running_ || !places_.unwatchable) return;
    const auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ready_ || now < nextAsked_) return;
      // With the default settings the waits between failing tries are 2000, 4000, 8000, 16000,
      // 32000 and then 60000 ms.
      nextAsked_ = now + std::chrono::milliseconds(askedWaitMs_);
      askedWaitMs_ = std::min(askedWaitMs_ * 2, retry_.lastRetryMs);
    }
    // `mutex_` must be released by now: callbacks take it while the loop's lock is held, so
    // waiting for that lock with `mutex_` in hand could deadlock.
    pulse().threaded_mainloop_lock(loop_);
    // An armed timer or an attempt under way brings its own outcome; another timer would make
    // onRetry() drop a context that is still connecting. A budget of 1 means a failure here arms
    // no second try.
    if (!retry_event_ && !connecting_) {
      attemptsLeft_ = 1;
      tryAfter(0);
    }
    pulse().threaded_mainloop_unlock(loop_);
  }

  // Loop thread (or before it starts).
  void connect() {
    --attemptsLeft_;
    connecting_ = true;
    // Noted before connecting, so a socket replaced while the attempt runs differs from this
    // record and earns attempts of its own.
    for (const std::string& path : places_.paths) tried_[path] = socketFile(path);
    pa_proplist* properties = pulse().proplist_new();
    pulse().proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quorvel");
    context_ = pulse().context_new_with_proplist(api_, "Quorvel", properties);
    pulse().proplist_free(properties);
    if (!context_) return lost();
    pulse().context_set_state_callback(context_, onState, this);
    if (pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
  }

  void dropContext() {
    if (!context_) return;
    // The callbacks go first: disconnecting changes the context's state, and onState() would
    // otherwise take this deliberate end for a lost connection.
    pulse().context_set_state_callback(context_, nullptr, nullptr);
    pulse().context_set_subscribe_callback(context_, nullptr, nullptr);
    pulse().context_disconnect(context_);
    pulse().context_unref(context_);
    context_ = nullptr;
  }

  // The context stays until the next attempt: it may not be freed from inside its own callback.
  void lost() {
    bool wasReady;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wasReady = ready_;
      ready_ = false;
      sources_.clear();
      streams_.clear();
      defaultName_.clear();
      snapshot_.reset();
      firstAnswered_ = true;
    }
    answered_.notify_all();
    connecting_ = false;
    // At the start the budget is 2: connect() leaves 1, a failure arms a retry after
    // `firstRetryMs`, that attempt leaves 0 and a second failure arms nothing. A ready connection
    // had its budget set to 0 by begin(), so it is refilled here and tried after the shorter wait.
    if (wasReady) attemptsLeft_ = kAttempts;
    watchForServer();
    if (attemptsLeft_ > 0) tryAfter(wasReady ? kSettleMs : retry_.firstRetryMs);
  }

  // One attempt `ms` from now, or sooner when one is already due sooner.
  void tryAfter(int ms) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (retry_event_) {
      // The sooner attempt stands: if watchForServer() has just armed one 100 ms ahead, the 2000
      // ms that lost() then asks for changes nothing.
      if (retryDue_ <= due) return;
      api_->time_free(retry_event_);
      retry_event_ = nullptr;
    }
    retryDue_ = due;
    const pa_usec_t wait = static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC;
    if (context_) {
      // On the monotonic clock: a wall-clock jump neither hurries nor holds up the attempt.
      retry_event_ = pulse().context_rttime_new(context_, pulse().rtclock_now() + wait, onRetry, this);
    } else {
      // context_rttime_new() needs a context. Without one, the main loop's own timer is used,
      // which takes a wall-clock time.
      timeval when;
      pulse().timeval_add(pulse().gettimeofday(&when), wait);
      retry_event_ = api_->time_new(api_, &when, onRetry, this);
    }
  }

  static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    auto* self = static_cast<Watcher*>(data);
    api->time_free(event);
    // Cleared before connect(), which may fail at once and reach tryAfter(); that would free the
    // same event a second time if the pointer were still set.
    self->retry_event_ = nullptr;
    self->dropContext();
    self->connect();
  }

  static void onState(pa_context* context, void* data) {
    auto* self = static_cast<Watcher*>(data);
    pa_context_state_t state = pulse().context_get_state(context);
    // The states on the way to ready are good ones and need no action; a failed or terminated
    // context goes to lost().
    if (state == PA_CONTEXT_READY) return self->begin();
    if (!PA_CONTEXT_IS_GOOD(state)) self->lost();
  }

  // Watches the folders the server's sockets are made in (or their parents, while a folder is
  // missing), and tries at once when a socket is there that was not when the last attempt failed.
  void watchForServer() {
    stopWatching();
    if (places_.paths.empty()) return;
    files_ = std::make_unique<FileWatch>();
    bool any = false;
    for (const std::string& path : places_.paths) {
      const std::string folder = folderOf(path);
      constexpr uint32_t kMade = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
      // The parent is watched only when the folder itself cannot be. The trailing `any` comes last
      // so that both calls are still made for later paths after an earlier one succeeded.
      any = files_->add(folder, kMade | IN_DELETE_SELF | IN_MOVE_SELF) >= 0 ||
            files_->add(folderOf(folder), kMade) >= 0 || any;
    }
    if (!any) return stopWatching();
    watchEvent_ = api_->io_new(api_, files_->fd(), PA_IO_EVENT_INPUT, onWatched, this);
    // Checked once the watch is in place: a socket made between the failed attempt and the watch
    // sends no event.
    trySocketMadeAnew();
  }

  void stopWatching() {
    if (watchEvent_) api_->io_free(watchEvent_);
    watchEvent_ = nullptr;
    files_.reset();
  }

  void trySocketMadeAnew() {
    for (const std::string& path : places_.paths) {
      std::optional<SocketFile> now = socketFile(path);
      // A missing socket is no reason to try, and neither is the one the last attempt already
      // found. One that was absent then, or has another inode or change time now, refills the
      // budget.
      if (!now || tried_[path] == now) continue;
      attemptsLeft_ = kAttempts;
      return tryAfter(kSettleMs);
    }
  }

  static void onWatched(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* data) {
    auto* self = static_cast<Watcher*>(data);
    bool folderMade = false;
    self->files_->drain([&](int watch, uint32_t mask, std::string_view) {
      // inotify reports an overflowing queue with watch -1. Events were lost then, so the watches
      // are set up anew and the sockets looked at again.
      if (watch < 0 || (mask & (IN_ISDIR | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) folderMade = true;
    });
    // A folder that came or went is watched from where it is now.
    if (folderMade) return self->watchForServer();
    self->trySocketMadeAnew();
  }

  // Subscribed first, then listed: an event after a listing's answer brings the change in again.
  void begin() {
    askedWaitMs_ = retry_.firstRetryMs;
    attemptsLeft_ = 0;
    connecting_ = false;
    stopWatching();
    pulse().context_set_subscribe_callback(context_, onEvent, this);
    pulse().operation_unref(pulse().context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                            PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));
    // One for each listing below. keepStream() adds one per client it asks for: two streams
    // without a process id raise 3 to 5, and the picture is ready at the fifth settle().
    pending_ = 3;
    forget(pulse().context_get_server_info(context_, onServer, this));
    forget(pulse().context_get_source_info_list(context_, onSourceListed, this));
    forget(pulse().context_get_source_output_info_list(context_, onStreamListed, this));
  }

  static void forget(pa_operation* operation) {
    if (operation) pulse().operation_unref(operation);
  }

  // One of the first listings (or a client asked for during them) is in.
  void settle() {
    // Client answers that come after the picture is ready were not counted and stop at the first
    // test.
    if (ready_ || --pending_ > 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
      firstAnswered_ = true;
      ++connections_;
    }
    answered_.notify_all();
  }

  static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data) {
    auto* self = static_cast<Watcher*>(data);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A removal is applied straight from the index. New and changed entries are both asked for by
    // index, and the answer overwrites what was kept.
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      forget(pulse().context_get_server_info(context, onServerChanged, self));
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
      if (removed) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->sources_.erase(index);
        self->snapshot_.reset();
      } else {
        forget(pulse().context_get_source_info_by_index(context, index, onSourceChanged, self));
      }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
      if (removed) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->streams_.erase(index);
      } else {
        forget(pulse().context_get_source_output_info(context, index, onStreamChanged, self));
      }
    }
  }

  void keepServer(const pa_server_info* info) {
    if (!info) return;
    std::lock_guard<std::mutex> lock(mutex_);
    defaultName_ = info->default_source_name ? info->default_source_name : "";
  }
  static void onServer(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<Watcher*>(data);
    self->keepServer(info);
    self->settle();
  }
  static void onServerChanged(pa_context*, const pa_server_info* info, void* data) {
    static_cast<Watcher*>(data)->keepServer(info);
  }

  void keepSource(const pa_source_info* info) {
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sources_[info->index] = sourceOf(*info);
    snapshot_.reset();
  }
  static void onSourceListed(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* self = static_cast<Watcher*>(data);
    // A listing calls back once per entry with `eol` 0 and a last time with a nonzero one,
    // negative on an error. Both endings settle, so a failed listing does not hold back the first
    // answer.
    if (eol) return self->settle();
    self->keepSource(info);
  }
  static void onSourceChanged(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (!eol) static_cast<Watcher*>(data)->keepSource(info);
  }

  void keepStream(pa_context* context, const pa_source_output_info* info) {
    if (!info) return;
    CaptureStream stream;
    stream.source = info->source;
    stream.corked = info->corked;
    stream.process = processOf(info->proplist);
    stream.client = info->client;
    bool ask = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto known = streams_.find(info->index);
      // A change such as corking arrives as a whole new info. With the same client as before, the
      // process already found, or the question still open, is carried over instead of asking
      // again.
      if (!stream.process && known != streams_.end() && known->second.client == stream.client) {
        stream.process = known->second.process;
        stream.resolving = known->second.resolving;
      } else if (!stream.process && stream.client != PA_INVALID_INDEX) {
        stream.resolving = ask = true;
      }
      streams_[info->index] = stream;
    }
    if (!ask) return;
    // Counted before the stream listing's own end is settled, so the picture cannot turn ready
    // while a listed stream's process is still open.
    if (!ready_) ++pending_;
    forget(pulse().context_get_client_info(context, stream.client, onClient, this));
  }
  static void onStreamListed(pa_context* context, const pa_source_output_info* info, int eol, void* data) {
    auto* self = static_cast<Watcher*>(data);
    if (eol) return self->settle();
    self->keepStream(context, info);
  }
  static void onStreamChanged(pa_context* context, const pa_source_output_info* info, int eol, void* data) {
    if (!eol) static_cast<Watcher*>(data)->keepStream(context, info);
  }

  // A client that is gone by now leaves its streams of an unknown process: they count.
  static void onClient(pa_context*, const pa_client_info* info, int eol, void* data) {
    auto* self = static_cast<Watcher*>(data);
    if (!eol) {
      if (!info) return;
      std::lock_guard<std::mutex> lock(self->mutex_);
      // One client may own several streams, so its answer fills each one waiting for it. If two of
      // them asked, the second answer finds nothing left to fill.
      for (auto& [id, stream] : self->streams_)
        if (stream.resolving && stream.client == info->index) {
          stream.process = processOf(info->proplist);
          stream.resolving = false;
        }
      return;
    }
    if (eol < 0) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      for (auto& [id, stream] : self->streams_) stream.resolving = false;
    }
    self->settle();
  }

  PulseRetry retry_;
  int askedWaitMs_;
  const uint32_t self_;
  const ServerSockets places_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  bool running_ = false;
  // Loop thread only (or with the loop's lock).
  pa_context* context_ = nullptr;
  pa_time_event* retry_event_ = nullptr;
  std::chrono::steady_clock::time_point retryDue_{};
  int pending_ = 0;
  int attemptsLeft_ = 0;
  bool connecting_ = false;
  std::map<std::string, std::optional<SocketFile>> tried_;  // each socket as the last attempt found it
  std::unique_ptr<FileWatch> files_;
  pa_io_event* watchEvent_ = nullptr;

  // Guards the fields from here down. It is held only for short reads and writes, never across a
  // wait for the server.
  std::mutex mutex_;
  std::condition_variable answered_;
  bool firstAnswered_ = false;
  bool ready_ = false;  // written on the loop thread under mutex_; read there without it
  int connections_ = 0;
  std::map<uint32_t, PulseSource> sources_;
  std::shared_ptr<const std::vector<PulseSource>> snapshot_;  // of sources_, made when first asked
  std::chrono::steady_clock::time_point nextAsked_{};
  std::string defaultName_;
  std::map<uint32_t, CaptureStream> streams_;
};

PulseSources::PulseSources(PulseRetry retry) : retry_(retry) {}
// Defined here, where Watcher is a complete type, because the unique_ptr has to delete it.
PulseSources::~PulseSources() = default;

PulseSources::Watcher& PulseSources::watcher() {
  // Held through the wait too, so queries that arrive during the first one block until it is over.
  // Later calls take it only briefly, and the reference stays valid for this object's life.
  std::lock_guard<std::mutex> lock(startMutex_);
  if (!watcher_) {
    watcher_ = std::make_unique<Watcher>(retry_);
    watcher_->awaitFirstAnswer(retry_.firstWaitMs);
  }
  return *watcher_;
}

std::optional<std::vector<PulseSource>> PulseSources::sources() {
  std::shared_ptr<const std::vector<PulseSource>> list = watcher().snapshot();
  if (!list) return std::nullopt;
  // Copies the shared list, so the caller may change its own; snapshot() hands it out without a
  // copy.
  return *list;
}
std::shared_ptr<const std::vector<PulseSource>> PulseSources::snapshot() { return watcher().snapshot(); }
std::optional<PulseSource> PulseSources::defaultSource() { return watcher().defaultSource(); }
uint32_t PulseSources::recordedElsewhere(uint32_t index) { return watcher().recordedElsewhere(index); }
int PulseSources::connections() { return watcher().connections(); }

}  // namespace linuxhost
