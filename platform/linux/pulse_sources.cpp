#include "platform/linux/pulse_sources.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>

#include "platform/linux/loaded_library.h"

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
#define QUORVEL_PULSE_POINTER(name) decltype(&::pa_##name) name = nullptr;
  QUORVEL_PULSE_FUNCTIONS(QUORVEL_PULSE_POINTER)
#undef QUORVEL_PULSE_POINTER
  bool ready = false;
};

// Loaded once, by the first thread that asks; `ready` false when libpulse is absent.
const Pulse& pulse() {
  static const Pulse loaded =
      QUORVEL_LOADED_FUNCTIONS(Pulse, "libpulse.so.0", "pa_", QUORVEL_PULSE_FUNCTIONS);
  return loaded;
}

std::optional<uint32_t> processOf(const pa_proplist* properties) {
  const char* pid = properties ? pulse().proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
  if (!pid || !*pid) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(pid, &end, 10);
  if (*end) return std::nullopt;
  return static_cast<uint32_t>(value);
}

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

struct CaptureStream {
  uint32_t source = PA_INVALID_INDEX;
  bool corked = false;
  std::optional<uint32_t> process;
  uint32_t client = PA_INVALID_INDEX;
  bool resolving = false;  // its client's process is being asked for
};

}  // namespace

// The server's capture side as last heard, kept by libpulse's loop thread. Everything below that
// touches the context runs on that thread (callbacks) or holds the loop's lock; the picture itself
// is guarded by `mutex_`, which the loop thread holds only to write it.
class PulseSources::Watcher {
 public:
  explicit Watcher(PulseRetry retry) : retry_(retry), retryMs_(retry.firstRetryMs), self_(getpid()) {
    loop_ = pulse().ready ? pulse().threaded_mainloop_new() : nullptr;
    if (!loop_) {
      firstAnswered_ = true;  // nothing to wait for: the queries answer "cannot ask"
      return;
    }
    pulse().threaded_mainloop_set_name(loop_, "quorvel-sound");
    api_ = pulse().threaded_mainloop_get_api(loop_);
    connect();
    // The termination signals go to the program's own threads, never to this one.
    sigset_t termination, before;
    sigemptyset(&termination);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&termination, signal);
    pthread_sigmask(SIG_BLOCK, &termination, &before);
    running_ = pulse().threaded_mainloop_start(loop_) >= 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  ~Watcher() {
    if (!loop_) return;
    if (running_) pulse().threaded_mainloop_lock(loop_);
    if (retry_event_) api_->time_free(retry_event_);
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
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return firstAnswered_; });
  }

  std::optional<std::vector<PulseSource>> sources() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return std::nullopt;
    std::vector<PulseSource> list;
    for (const auto& [index, source] : sources_) list.push_back(source);
    return list;
  }

  std::optional<PulseSource> defaultSource() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return std::nullopt;
    for (const auto& [index, source] : sources_)
      if (source.name == defaultName_) return source;
    return std::nullopt;
  }

  uint32_t recordedElsewhere(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_ || !sources_.count(index)) return kFailed;
    for (const auto& [id, stream] : streams_)
      if (stream.source == index && !stream.corked && !stream.resolving && stream.process != self_) return 1;
    return 0;
  }

  int connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }

 private:
  // Loop thread (or before it starts).
  void connect() {
    pa_proplist* properties = pulse().proplist_new();
    pulse().proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quorvel");
    context_ = pulse().context_new_with_proplist(api_, "Quorvel", properties);
    pulse().proplist_free(properties);
    if (!context_) return retryLater();
    pulse().context_set_state_callback(context_, onState, this);
    if (pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
  }

  void dropContext() {
    if (!context_) return;
    pulse().context_set_state_callback(context_, nullptr, nullptr);
    pulse().context_set_subscribe_callback(context_, nullptr, nullptr);
    pulse().context_disconnect(context_);
    pulse().context_unref(context_);
    context_ = nullptr;
  }

  // The context stays until the retry: it may not be freed from inside its own callback.
  void lost() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = false;
      sources_.clear();
      streams_.clear();
      defaultName_.clear();
      firstAnswered_ = true;
    }
    answered_.notify_all();
    retryLater();
  }

  void retryLater() {
    if (retry_event_) return;
    const pa_usec_t wait = static_cast<pa_usec_t>(retryMs_) * PA_USEC_PER_MSEC;
    if (context_) {
      // On the monotonic clock: a wall-clock jump neither hurries nor holds up the retry.
      retry_event_ = pulse().context_rttime_new(context_, pulse().rtclock_now() + wait, onRetry, this);
    } else {
      timeval when;
      pulse().timeval_add(pulse().gettimeofday(&when), wait);
      retry_event_ = api_->time_new(api_, &when, onRetry, this);
    }
    retryMs_ = std::min(retryMs_ * 2, retry_.lastRetryMs);
  }

  static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
    auto* self = static_cast<Watcher*>(data);
    api->time_free(event);
    self->retry_event_ = nullptr;
    self->dropContext();
    self->connect();
  }

  static void onState(pa_context* context, void* data) {
    auto* self = static_cast<Watcher*>(data);
    pa_context_state_t state = pulse().context_get_state(context);
    if (state == PA_CONTEXT_READY) return self->begin();
    if (!PA_CONTEXT_IS_GOOD(state)) self->lost();
  }

  // Subscribed first, then listed: an event after a listing's answer brings the change in again.
  void begin() {
    retryMs_ = retry_.firstRetryMs;
    pulse().context_set_subscribe_callback(context_, onEvent, this);
    pulse().operation_unref(pulse().context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                            PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));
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
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      forget(pulse().context_get_server_info(context, onServerChanged, self));
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
      if (removed) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->sources_.erase(index);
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
  }
  static void onSourceListed(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* self = static_cast<Watcher*>(data);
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
      if (!stream.process && known != streams_.end() && known->second.client == stream.client) {
        stream.process = known->second.process;
        stream.resolving = known->second.resolving;
      } else if (!stream.process && stream.client != PA_INVALID_INDEX) {
        stream.resolving = ask = true;
      }
      streams_[info->index] = stream;
    }
    if (!ask) return;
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
  int retryMs_;
  const uint32_t self_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_mainloop_api* api_ = nullptr;
  bool running_ = false;
  // Loop thread only.
  pa_context* context_ = nullptr;
  pa_time_event* retry_event_ = nullptr;
  int pending_ = 0;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool firstAnswered_ = false;
  bool ready_ = false;  // written on the loop thread under mutex_; read there without it
  int connections_ = 0;
  std::map<uint32_t, PulseSource> sources_;
  std::string defaultName_;
  std::map<uint32_t, CaptureStream> streams_;
};

PulseSources::PulseSources(PulseRetry retry) : retry_(retry) {}
PulseSources::~PulseSources() = default;

PulseSources::Watcher& PulseSources::watcher() {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (!watcher_) {
    watcher_ = std::make_unique<Watcher>(retry_);
    watcher_->awaitFirstAnswer(retry_.firstWaitMs);
  }
  return *watcher_;
}

std::optional<std::vector<PulseSource>> PulseSources::sources() { return watcher().sources(); }
std::optional<PulseSource> PulseSources::defaultSource() { return watcher().defaultSource(); }
uint32_t PulseSources::recordedElsewhere(uint32_t index) { return watcher().recordedElsewhere(index); }
int PulseSources::connections() { return watcher().connections(); }

}  // namespace linuxhost
