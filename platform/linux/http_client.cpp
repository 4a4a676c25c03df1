#include "platform/linux/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/linux/executor.h"
#include "platform/linux/name_lookup.h"
#include "platform/os/loaded_library.h"
#include "platform/os/runloop.h"
#include "platform/os/url.h"

namespace linuxhost {

namespace {

// A hostile server must not be able to fill the memory.
constexpr size_t kMaxBodyBytes = 64u << 20;
constexpr int kMaxRedirects = 5;
constexpr int kIdleWaitMillis = 24 * 60 * 60 * 1000;

// libcurl is opened by the network thread, so the program's start never loads it and the
// dozens of libraries behind it.
// clang-format off
#define QUORVEL_CURL_FUNCTIONS(X) \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
  X(multi_init) X(multi_cleanup) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) \
  X(multi_poll) X(multi_wakeup) X(multi_info_read) X(multi_strerror) X(slist_append) \
  X(slist_free_all)
// clang-format on

struct Curl {
#define QUORVEL_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_POINTER)
#undef QUORVEL_CURL_POINTER
  bool ready = false;
};

// Loaded and initialised once, by the first thread that asks; `ready` false when libcurl is absent.
const Curl& curl() {
  static const Curl loaded = [] {
    Curl c = QUORVEL_LOADED_FUNCTIONS(Curl, "libcurl.so.4", "curl_", QUORVEL_CURL_FUNCTIONS);
    c.ready = c.ready && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return c;
  }();
  return loaded;
}

double positive(double seconds, double fallback) {
  return std::isfinite(seconds) && seconds > 0 ? seconds : fallback;
}

long milliseconds(double seconds, double fallback) {
  seconds = positive(seconds, fallback);
  double ms = std::ceil(seconds * 1000);
  if (ms > 1e9) ms = 1e9;  // still a bound, about eleven days
  return static_cast<long>(ms);
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

bool isFieldValue(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

void complete(os::HttpCompletion completion, os::HttpResult result) {
  if (!completion) return;
  os::DispatchQueue::network().async([c = std::move(completion), r = std::move(result)] { c(r); });
}

os::HttpResult failure(std::string text) {
  os::HttpResult r;
  r.error = std::move(text);
  return r;
}

struct Transfer {
  os::HttpRequest request;
  os::HttpCompletion completion;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  os::HttpResponse response;
  bool tooLarge = false;
  // The name's addresses as CURLOPT_RESOLVE takes them, once looked up here, and how long that took.
  std::string addresses;
  curl_slist* resolve = nullptr;
  double lookupStart = 0;
  double lookupSeconds = 0;

  Transfer(os::HttpRequest r, os::HttpCompletion c) : request(std::move(r)), completion(std::move(c)) {}
  ~Transfer() {
    if (easy) curl().easy_cleanup(easy);
    if (headers) curl().slist_free_all(headers);
    if (resolve) curl().slist_free_all(resolve);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->response.body.size() + n > kMaxBodyBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->response.body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line = trim(std::string_view(data, n));
  if (startsWithNoCase(line, "HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the last one's headers count.
    t->response.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
  }
  return n;
}

// nullopt when the handle is ready, else why the request cannot be sent.
std::optional<std::string> configure(Transfer& t) {
  const os::HttpRequest& r = t.request;
  std::string method = r.method.empty() ? "GET" : r.method;
  if (!isToken(method)) return "invalid method";
  if (r.url.find_first_of(std::string_view("\r\n\0 ", 4)) != std::string::npos) return "unsupported URL";

  t.easy = curl().easy_init();
  if (!t.easy) return "cannot create a transfer";
  CURL* e = t.easy;
  curl().easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl().easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A transfer given up while its name is still being looked up leaves the lookup thread behind
  // instead of waiting for it: the resolver's own time-out is 5 s a server, and the program's end
  // waits on this thread.
  curl().easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
  // The name's look-up, when it was ours, spent part of both time-outs.
  const double spent = t.lookupSeconds;
  curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(positive(r.connectTimeout, 10) - spent, 0.001));
  curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, milliseconds(positive(r.totalTimeout, 30) - spent, 0.001));
  if (!t.addresses.empty()) {
    t.resolve = curl().slist_append(nullptr, t.addresses.c_str());
    if (!t.resolve) return "out of memory";
    curl().easy_setopt(e, CURLOPT_RESOLVE, t.resolve);
  }
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  const bool https = startsWithNoCase(r.url, "https:");
#if LIBCURL_VERSION_NUM >= 0x075500
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http");
#else
  curl().easy_setopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(https ? CURLPROTO_HTTPS : CURLPROTO_HTTP));
#endif
  curl().easy_setopt(e, CURLOPT_USERAGENT, "Quorvel");
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);

  if (method == "HEAD") {
    curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || r.body) {
    // The body stays in t.request for the transfer's life, so curl need not copy it.
    curl().easy_setopt(e, CURLOPT_POST, 1L);
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body ? r.body->size() : 0));
    curl().easy_setopt(e, CURLOPT_POSTFIELDS, r.body ? r.body->c_str() : "");
  }
  if (method != "GET" && method != "POST" && method != "HEAD") {
    curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());  // curl copies the string
  } else if (method == "GET" && r.body) {
    curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
  }

  bool ownExpect = false;
  for (const auto& [name, value] : r.headers) {
    if (!isToken(name) || !isFieldValue(value)) return "invalid header";
    if (startsWithNoCase(name, "Expect") && name.size() == 6) ownExpect = true;
    // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl().slist_append(t.headers, line.c_str());
    if (!grown) return "out of memory";
    t.headers = grown;
  }
  if (!ownExpect) {
    // No "100-continue" round trip (a second's wait with servers that do not answer it).
    curl_slist* grown = curl().slist_append(t.headers, "Expect:");
    if (grown) t.headers = grown;
  }
  if (t.headers) curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  return std::nullopt;
}

}  // namespace

struct CurlNetwork::Impl : std::enable_shared_from_this<CurlNetwork::Impl> {
  // stopped: no thread; running: a thread serves, with a multi handle once a transfer needed
  // libcurl; unavailable: libcurl is missing, for good.
  enum class State { stopped, running, unavailable };

  explicit Impl(double idle) : idleSeconds(idle), ownLookups(!proxyNamed()) {}

  const double idleSeconds;
  // Through a proxy the name is the proxy's to look up.
  const bool ownLookups;
  std::mutex mutex;
  std::condition_variable wake;                          // with mutex, while there is no multi handle
  State state = State::stopped;                          // guarded by mutex
  CURLM* multi = nullptr;                                // guarded by mutex: the running thread's
  std::deque<std::unique_ptr<Transfer>> incoming;        // guarded by mutex
  std::deque<std::pair<Transfer*, NameAnswer>> answers;  // guarded by mutex
  bool stopping = false;                                 // guarded by mutex
  std::thread thread;                                    // guarded by mutex
  std::unordered_map<Transfer*, std::unique_ptr<Transfer>> active;     // network thread only
  std::unordered_map<Transfer*, std::unique_ptr<Transfer>> lookingUp;  // network thread only

  static bool proxyNamed() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }

  // With the lock held, state stopped.
  bool startThread() {
    // The thread that ended last may still be on its way out: the new one joins it first.
    auto previous = std::make_shared<std::thread>(std::move(thread));
    try {
      thread = std::thread([this, previous] {
        if (previous->joinable()) previous->join();
        pthread_setname_np(pthread_self(), kHttpThreadName);
        run();
      });
    } catch (...) {
      thread = std::move(*previous);
      return false;
    }
    state = State::running;
    return true;
  }

  // With the lock held: the thread sees what came at its next turn.
  void wakeThread() {
    if (multi)
      curl().multi_wakeup(multi);
    else
      wake.notify_one();
  }

  // The host a transfer's name look-up is ours for: a name (not an address) of plain letters,
  // digits, dots and hyphens, which libcurl takes as it is written.
  std::optional<std::string> lookupHost(const Transfer& t) const {
    if (!ownLookups) return std::nullopt;
    std::optional<os::Url> url = os::Url::parse(t.request.url);
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return std::nullopt;
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, url->host.c_str(), bytes) == 1 ||
        inet_pton(AF_INET6, url->host.c_str(), bytes) == 1)
      return std::nullopt;
    for (char c : url->host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return std::nullopt;
    return url->host;
  }

  void lookUp(std::unique_ptr<Transfer> t, const std::string& host) {
    Transfer* key = t.get();
    key->lookupStart = monotonicSeconds();
    lookingUp.emplace(key, std::move(t));
    std::weak_ptr<Impl> self = weak_from_this();
    lookUpName(host, positive(key->request.connectTimeout, 10), [self, key](NameAnswer answer) {
      std::shared_ptr<Impl> impl = self.lock();
      if (!impl) return;
      std::lock_guard<std::mutex> lock(impl->mutex);
      if (impl->stopping) return;
      impl->answers.emplace_back(key, std::move(answer));
      impl->wakeThread();
    });
  }

  // A looked-up transfer goes on to libcurl with its addresses, or ends with the look-up's failure.
  std::unique_ptr<Transfer> looked(Transfer* key, NameAnswer answer) {
    auto it = lookingUp.find(key);
    if (it == lookingUp.end()) return nullptr;
    std::unique_ptr<Transfer> t = std::move(it->second);
    lookingUp.erase(it);
    if (answer.addresses.empty()) {
      complete(std::move(t->completion), failure(answer.error));
      return nullptr;
    }
    std::optional<os::Url> url = os::Url::parse(t->request.url);
    const int port = url->port.value_or(url->scheme == "https" ? 443 : 80);
    std::string entry = url->host + ":" + std::to_string(port) + ":";
    for (size_t i = 0; i < answer.addresses.size(); ++i) {
      const std::string& a = answer.addresses[i];
      entry += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
    }
    t->addresses = std::move(entry);
    t->lookupSeconds = monotonicSeconds() - t->lookupStart;
    return t;
  }

  void start(CURLM* handle, std::unique_ptr<Transfer> t) {
    if (auto problem = configure(*t)) {
      complete(std::move(t->completion), failure(*problem));
      return;
    }
    CURLMcode rc = curl().multi_add_handle(handle, t->easy);
    if (rc != CURLM_OK) {
      complete(std::move(t->completion), failure(curl().multi_strerror(rc)));
      return;
    }
    Transfer* key = t.get();
    active.emplace(key, std::move(t));
  }

  void finishDone(CURLM* handle) {
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(handle, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      char* priv = nullptr;
      curl().easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
      auto it = active.find(reinterpret_cast<Transfer*>(priv));
      curl().multi_remove_handle(handle, easy);
      if (it == active.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      active.erase(it);

      os::HttpResult result;
      if (code == CURLE_OK) {
        long status = 0;
        curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = static_cast<int>(status);
        result.response = std::move(t->response);
      } else if (t->tooLarge) {
        result.error = "response too large";
      } else {
        result.error = curl().easy_strerror(code);
      }
      complete(std::move(t->completion), std::move(result));
    }
  }

  // A multi handle, published for send() to wake; nullptr when libcurl is missing.
  CURLM* makeHandle() {
    CURLM* made = curl().ready ? curl().multi_init() : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    multi = made;
    if (!made) state = State::unavailable;
    return made;
  }

  // Serves until stopping, or until nothing was pending, looked up or running for the idle span.
  // libcurl is opened, and the multi handle made, only once a transfer needs them: a request
  // whose name is not found completes without either.
  void run() {
    CURLM* handle = nullptr;
    double idleSince = monotonicSeconds();
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> batch;
      std::deque<std::pair<Transfer*, NameAnswer>> looks;
      {
        std::unique_lock<std::mutex> lock(mutex);
        const bool idle = incoming.empty() && answers.empty() && active.empty() && lookingUp.empty() &&
                          monotonicSeconds() - idleSince >= idleSeconds;
        if (stopping || idle) {
          multi = nullptr;
          if (state != State::unavailable) state = State::stopped;
          break;
        }
        batch.swap(incoming);
        looks.swap(answers);
      }
      const bool busy = !batch.empty() || !looks.empty();
      std::deque<std::unique_ptr<Transfer>> ready;
      for (auto& t : batch) {
        if (std::optional<std::string> host = lookupHost(*t))
          lookUp(std::move(t), *host);
        else
          ready.push_back(std::move(t));
      }
      for (auto& [key, answer] : looks)
        if (std::unique_ptr<Transfer> t = looked(key, std::move(answer))) ready.push_back(std::move(t));
      if (!ready.empty() && !handle) handle = makeHandle();
      for (auto& t : ready) {
        if (handle)
          start(handle, std::move(t));
        else
          complete(std::move(t->completion), failure(kUnavailable));
      }
      if (handle) {
        int running = 0;
        curl().multi_perform(handle, &running);
        finishDone(handle);
      }
      if (busy || !active.empty() || !lookingUp.empty()) idleSince = monotonicSeconds();
      // Woken by send(), a look-up's answer and the destructor. With transfers curl shortens the
      // wait to its own next time-out; without, it lasts until the idle span is over.
      double wait = kIdleWaitMillis;
      if (active.empty() && lookingUp.empty())
        wait = std::ceil((idleSince + idleSeconds - monotonicSeconds()) * 1000);
      const int millis = static_cast<int>(std::clamp<double>(wait, 1, kIdleWaitMillis));
      if (handle) {
        curl().multi_poll(handle, nullptr, 0, millis, nullptr);
      } else {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(millis),
                      [this] { return stopping || !incoming.empty() || !answers.empty(); });
      }
    }
    lookingUp.clear();  // their answers are dropped
    if (!handle) return;
    for (auto& [t, owned] : active) curl().multi_remove_handle(handle, owned->easy);
    active.clear();  // cancelled: their completions are dropped
    // Its kept-alive connections and caches go with it; libcurl itself stays loaded.
    curl().multi_cleanup(handle);
  }

  static constexpr const char* kUnavailable = "network unavailable";
};

CurlNetwork::CurlNetwork() : CurlNetwork(kThreadIdleSeconds) {}

CurlNetwork::CurlNetwork(double idleSeconds) : impl_(std::make_shared<Impl>(idleSeconds)) {}

CurlNetwork::~CurlNetwork() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->incoming.clear();
    impl_->answers.clear();
    impl_->wakeThread();
    thread = std::move(impl_->thread);
  }
  if (thread.joinable()) thread.join();
}

void CurlNetwork::send(os::HttpRequest request, os::HttpCompletion completion) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->stopping) return;  // shutting down: dropped like the pending ones
    switch (impl_->state) {
      case Impl::State::unavailable:
        break;
      case Impl::State::stopped:
        impl_->incoming.push_back(std::make_unique<Transfer>(std::move(request), std::move(completion)));
        if (impl_->startThread()) return;
        completion = std::move(impl_->incoming.back()->completion);
        impl_->incoming.pop_back();
        break;
      case Impl::State::running:
        impl_->incoming.push_back(std::make_unique<Transfer>(std::move(request), std::move(completion)));
        // Under the lock: the thread cannot let its handle go meanwhile.
        impl_->wakeThread();
        return;
    }
  }
  complete(std::move(completion), failure(Impl::kUnavailable));
}

}  // namespace linuxhost
