#include "platform/desktop/web_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/desktop/web_channel.h"
#include "platform/desktop/web_protocol.h"
#include "platform/desktop/x_connection.h"
#include "platform/desktop/x_window_owner.h"

extern char** environ;

namespace desktop {
namespace {

using nlohmann::json;

constexpr double kGraceSeconds = 60;
// A helper told to end that has not within this is killed.
constexpr int kEndingMilliseconds = 10000;
constexpr int kReapPollMilliseconds = 100;

double graceSeconds() {
  const char* text = std::getenv("QUORVEL_WEB_HELPER_GRACE");
  if (!text || !*text) return kGraceSeconds;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (*end || !(seconds >= 0 && seconds <= kGraceSeconds)) return kGraceSeconds;
  return seconds;
}

std::string originOf(const std::string& url) {
  return QUrl(QString::fromStdString(url))
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString()
      .toStdString();
}

std::string statusText(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

// How pages show on this display: in the program's windows (X11), drawn nowhere (off screen), or
// not at all.
enum class Display { embedded, offscreen, none };

Display displayKind() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QStringLiteral("xcb")) return Display::embedded;
  if (platform.startsWith(QStringLiteral("offscreen"))) return Display::offscreen;
  return Display::none;
}

class ProxyPage;
class Helper;

struct EngineState {
  std::string path;  // empty: the default places
  bool checked = false;
  bool unavailable = false;
  std::shared_ptr<Helper> current;
  // Told to end, not yet reaped.
  std::vector<std::shared_ptr<Helper>> ending;
  int64_t nextPage = 0;
};

EngineState& state() {
  // Never destroyed: helpers outlive no program, and Qt's objects must not go after Qt.
  static EngineState* s = new EngineState;
  return *s;
}

void sayUnavailable(const std::string& reason) {
  std::fprintf(stderr, "quorvel: web views show their addresses only: %s\n", reason.c_str());
}

std::vector<std::string> helperPlaces() {
  if (!state().path.empty()) return {state().path};
  std::vector<std::string> places;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    places.push_back((exe.parent_path() / "quorvel-web").string());
#ifdef QUORVEL_INSTALLED_WEB_HELPER
    places.push_back((exe.parent_path() / QUORVEL_INSTALLED_WEB_HELPER).lexically_normal().string());
#endif
  }
#ifdef QUORVEL_BUILT_WEB_HELPER
  places.push_back(QUORVEL_BUILT_WEB_HELPER);
#endif
  return places;
}

std::string helperProgram() {
  for (const std::string& place : helperPlaces()) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error) && access(place.c_str(), X_OK) == 0) return place;
  }
  return {};
}

// The helper's environment: this process's, on the same display platform.
std::vector<std::string> helperEnvironment(Display display) {
  std::string platform = "xcb";
  if (display == Display::offscreen) {
    const char* own = std::getenv("QT_QPA_PLATFORM");
    platform = own && std::string_view(own).rfind("offscreen", 0) == 0 ? own : "offscreen";
  }
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) out.emplace_back(*e);
  out.push_back("QT_QPA_PLATFORM=" + platform);
  return out;
}

// Starts `program` with `childEnd` as its channel; the child's pid, or -1 with errno set.
pid_t spawnHelper(const std::string& program, int childEnd, const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, childEnd, kWebHelperChannelFd);
  // Nothing else of this process's reaches the helper.
  posix_spawn_file_actions_addclosefrom_np(&files, kWebHelperChannelFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string channelOption = "--channel";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), channelOption.data(), nullptr};
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) return pid;
  errno = error;
  return -1;
}

// One helper process and its channel.
class Helper : public QObject, public std::enable_shared_from_this<Helper> {
 public:
  // The helper started, or nullptr, said on the standard error.
  static std::shared_ptr<Helper> start(const std::string& program, Display display) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      std::fprintf(stderr, "quorvel: the web helper cannot be started: %s\n", std::strerror(errno));
      return nullptr;
    }
    // dup2 onto itself would keep close-on-exec.
    if (fds[1] == kWebHelperChannelFd) {
      int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kWebHelperChannelFd + 1);
      ::close(fds[1]);
      fds[1] = moved;
    }
    pid_t pid = fds[1] >= 0 ? spawnHelper(program, fds[1], helperEnvironment(display)) : -1;
    const int error = errno;
    if (fds[1] >= 0) ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      std::fprintf(stderr, "quorvel: the web helper cannot be started (%s): %s\n", program.c_str(),
                   std::strerror(error));
      return nullptr;
    }
    auto helper = std::shared_ptr<Helper>(new Helper(pid, fds[0], display));
    helper->channel_->onMessage = [weak = std::weak_ptr<Helper>(helper)](const json& m) {
      auto h = weak.lock();
      if (!h) return;
      if (std::optional<web::ToProgram> message = web::readToProgram(m)) h->received(*message);
    };
    helper->channel_->onClosed = [weak = std::weak_ptr<Helper>(helper)] {
      if (auto h = weak.lock()) h->closed();
    };
    return helper;
  }

  bool embeds() const { return display_ == Display::embedded; }
  pid_t pid() const { return pid_; }
  bool takesPages() const { return !ending_ && !retired_ && channel_->isOpen(); }
  // Takes no new page; ends once its own have gone.
  void retire() {
    retired_ = true;
    if (pages_.empty() && !ending_) end();
  }
  void send(const web::ToHelper& message) { channel_->send(web::write(message)); }

  void add(int64_t id, ProxyPage* page) {
    pages_[id] = page;
    grace_.stop();
  }
  void remove(int64_t id) {
    pages_.erase(id);
    if (pages_.empty() && retired_ && !ending_) {
      end();
      return;
    }
    if (pages_.empty() && takesPages()) {
      grace_.setInterval(static_cast<int>(graceSeconds() * 1000));
      grace_.start();
    }
  }

 private:
  Helper(pid_t pid, int fd, Display display)
      : pid_(pid), display_(display), channel_(std::make_unique<WebChannel>(fd)) {
    grace_.setSingleShot(true);
    QObject::connect(&grace_, &QTimer::timeout, this, [this] {
      if (pages_.empty()) end();
    });
    reaper_.setInterval(kReapPollMilliseconds);
    QObject::connect(&reaper_, &QTimer::timeout, this, [this] { reap(); });
  }

  void received(const web::ToProgram& message);
  void closed();

  // Told to end; killed should it not.
  void end() {
    EngineState& s = state();
    ending_ = true;
    send(web::Quit{});
    if (s.current.get() == this) {
      s.ending.push_back(s.current);
      s.current.reset();
    }
    endBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndingMilliseconds);
    reaper_.start();
  }

  void reap() {
    if (reaped_) return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) {
      if (std::chrono::steady_clock::now() < endBy_) {
        if (!reaper_.isActive()) reaper_.start();
        return;
      }
      kill(pid_, SIGKILL);
      r = waitpid(pid_, &status, 0);
    }
    reaper_.stop();
    reaped_ = true;
    if (unexpected_)
      std::fprintf(stderr, "quorvel: the web helper ended (%s): its pages show their addresses\n",
                   r == pid_ ? statusText(status).c_str() : "gone");
    EngineState& s = state();
    std::shared_ptr<Helper> self = shared_from_this();
    if (s.current == self) s.current.reset();
    std::erase(s.ending, self);
    // Let go from the event loop: this may run inside one of its own timers' signals.
    QTimer::singleShot(0, qApp, [self] {});
  }

  pid_t pid_;
  Display display_;
  std::unique_ptr<WebChannel> channel_;
  std::map<int64_t, ProxyPage*> pages_;
  bool ending_ = false;
  bool retired_ = false;
  bool reaped_ = false;
  // It ended with pages open, not told to.
  bool unexpected_ = false;
  QTimer grace_;
  QTimer reaper_;
  std::chrono::steady_clock::time_point endBy_ = std::chrono::steady_clock::now();
};

// Fills the view's widget: an empty page until the helper's window is taken in (X11), or for good
// (off screen).
class Surface : public QWidget {
 public:
  explicit Surface(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  std::function<void()> resized;
  // The page's place on the screen may have changed (its window moved, it was shown).
  std::function<void()> placed;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (resized) resized();
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Show) watchWindow();
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) placedSoon();
    return QWidget::event(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == top_ && event->type() == QEvent::Move) placedSoon();
    return false;
  }

 private:
  void watchWindow() {
    QWidget* top = window();
    if (top == this || top == top_) return;
    if (top_) top_->removeEventFilter(this);
    top_ = top;
    top_->installEventFilter(this);
  }
  void placedSoon() {
    QTimer::singleShot(0, this, [this] {
      if (placed) placed();
    });
  }
  QPointer<QWidget> top_;
};

class ProxyPage : public WebPage {
 public:
  ProxyPage(std::shared_ptr<Helper> helper, int64_t id, QWidget* parent, WebPageEvents events)
      : helper_(helper), id_(id), events_(std::move(events)), surface_(new Surface(parent)) {
    surface_->resized = [this] { sendSize(); };
    surface_->placed = [this] { tellPlace(); };
    if (!helper) {
      // No helper could be started: the page is lost as soon as its owner listens.
      QTimer::singleShot(0, surface_.data(), [this] { lost(); });
      return;
    }
    helper->add(id_, this);
    const QSize size = parent ? parent->size() : QSize(1, 1);
    sent_ = size;
    helper->send(web::Page{.page = id_, .width = size.width(), .height = size.height()});
    configure(WebPageSettings{});
  }

  ~ProxyPage() override {
    // Out of the view's window before the helper hears of it: that window may go at once, and the
    // X server would take the helper's window with it.
    giveBackWindow();
    if (auto helper = helper_.lock()) {
      helper->remove(id_);
      helper->send(web::Close{.page = id_});
    }
    if (container_) {
      container_->hide();
      delete container_.data();
    }
    delete surface_.data();
  }

  QWidget* widget() override { return surface_; }

  void configure(const WebPageSettings& s) override {
    if (configured_ && s == settings_) return;
    configured_ = true;
    settings_ = s;
    send(web::Configure{.page = id_,
                        .fileAccess = s.fileAccess,
                        .mediaWithoutUserAction = s.mediaWithoutUserAction,
                        .handlers = s.handlerNames});
  }

  void load(const std::string& url, bool bypassCache) override {
    send(web::Load{.page = id_, .url = url, .bypassCache = bypassCache});
  }

  void setPlaying(bool playing) override { send(web::Playing{.page = id_, .playing = playing}); }

  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
    if (lost_) return;
    const int64_t question = ++nextQuestion_;
    pending_[question] = std::move(done);
    send(web::Evaluate{.page = id_, .id = question, .script = script});
  }

  // A message of the helper's about this page.
  void received(const web::ToProgram& message) {
    if (!lost_) std::visit([this](const auto& m) { take(m); }, message);
  }

  // The helper has gone with this page. The owner hears it last: it may let the page go then.
  void lost() {
    if (lost_) return;
    lost_ = true;
    pending_.clear();
    helper_.reset();
    if (container_) delete container_.data();
    if (events_.gone) events_.gone();
  }

 private:
  void take(const web::Window& m) { embed(static_cast<WId>(std::max<int64_t>(0, m.window))); }
  void take(const web::Committed& m) {
    committedOrigin_ = originOf(m.url);
    if (events_.committed) events_.committed(m.url);
  }
  void take(const web::Finished& m) {
    if (events_.finished) events_.finished(m.url);
  }
  void take(const web::Failed& m) {
    if (events_.failed) events_.failed(m.url, m.error);
  }
  void take(const web::Decide& m) {
    const bool allow = !events_.decide || events_.decide(m.url, m.mainFrame);
    if (auto helper = helper_.lock()) helper->send(web::Decided{.id = m.id, .allow = allow});
  }
  void take(const web::Message& m) {
    // A main frame speaks only for the document this page last committed.
    if (m.body.size() > kMaxScriptMessageBytes || (m.mainFrame && originOf(m.frameUrl) != committedOrigin_))
      return;
    if (events_.message) events_.message(m.name, m.body, m.frameUrl, m.mainFrame);
  }
  void take(const web::Evaluated& m) {
    auto it = pending_.find(m.id);
    if (it == pending_.end()) return;
    auto done = std::move(it->second);
    pending_.erase(it);
    if (done) done(m.json);
  }
  // Ready and Unavailable are the helper's, not a page's.
  void take(const auto&) {}

  void send(const web::ToHelper& message) {
    auto helper = helper_.lock();
    if (!helper || lost_) return;
    helper->send(message);
  }

  void sendSize() {
    const QSize size = surface_->size();
    if (size == sent_ || lost_) return;
    sent_ = size;
    send(web::Resize{.page = id_, .width = size.width(), .height = size.height()});
  }

  void embed(WId id) {
    auto helper = helper_.lock();
    if (!helper || !helper->embeds() || container_ || !id) return;
    // A helper replaced, or taken over by its page, may name any window: the program's own cover,
    // another application's. Only one its own X client made is taken in.
    if (!madeByHelper(static_cast<xcb_window_t>(id))) {
      static bool said = false;
      if (!std::exchange(said, true))
        std::fprintf(stderr, "quorvel: the web helper named a window not its own (0x%lx): it is left alone\n",
                     static_cast<unsigned long>(id));
      return;
    }
    window_ = id;
    QWindow* foreign = QWindow::fromWinId(id);
    if (!foreign) return;
    container_ = QWidget::createWindowContainer(foreign, surface_);
    surface_->layout()->addWidget(container_);
    container_->show();
    tellPlace();
  }

  bool madeByHelper(xcb_window_t w) const {
    auto helper = helper_.lock();
    return helper && helper->pid() > 0 &&
           xWindowOwnerProcess(qtXConnection(), w) == static_cast<uint32_t>(helper->pid());
  }

  // The helper's window, unmapped, goes to the root window: the helper destroys it there. Asked
  // again as it goes: an id the helper let go may name another client's window by then.
  void giveBackWindow() {
    xcb_connection_t* c = container_ && window_ && !lost_ ? qtXConnection() : nullptr;
    if (!c) return;
    const xcb_window_t w = static_cast<xcb_window_t>(window_);
    if (!madeByHelper(w)) return;
    xcb_unmap_window(c, w);
    xcb_reparent_window(c, w, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0);
    xcb_flush(c);
  }

  // The helper's window knows its place on the screen only relative to its parent: it is told
  // where that is as a window manager tells a moved window, by a synthetic ConfigureNotify.
  void tellPlace() {
    xcb_connection_t* c = container_ && window_ ? qtXConnection() : nullptr;
    if (!c) return;
    const xcb_window_t w = static_cast<xcb_window_t>(window_);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    if (geometry && at) {
      xcb_configure_notify_event_t event{};
      event.response_type = XCB_CONFIGURE_NOTIFY;
      event.event = w;
      event.window = w;
      event.above_sibling = XCB_WINDOW_NONE;
      event.x = at->dst_x;
      event.y = at->dst_y;
      event.width = geometry->width;
      event.height = geometry->height;
      event.border_width = 0;
      event.override_redirect = 0;
      xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
      xcb_flush(c);
    }
    free(geometry);
    free(at);
  }

  std::weak_ptr<Helper> helper_;
  int64_t id_;
  WebPageEvents events_;
  QPointer<Surface> surface_;
  QPointer<QWidget> container_;
  WId window_ = 0;
  QSize sent_;
  WebPageSettings settings_;
  bool configured_ = false;
  bool lost_ = false;
  std::string committedOrigin_;
  int64_t nextQuestion_ = 0;
  std::map<int64_t, std::function<void(std::optional<std::string>)>> pending_;
};

void Helper::received(const web::ToProgram& message) {
  if (const auto* m = std::get_if<web::Unavailable>(&message)) {
    EngineState& s = state();
    if (!s.unavailable) sayUnavailable(m->reason);
    s.unavailable = true;
    return;
  }
  const int64_t page = std::visit(
      [](const auto& m) {
        if constexpr (requires { m.page; })
          return m.page;
        else
          return int64_t{-1};
      },
      message);
  auto it = pages_.find(page);
  if (it != pages_.end()) it->second->received(message);
}

void Helper::closed() {
  std::shared_ptr<Helper> self = shared_from_this();
  // One that floods would flood on: it is ended as a dead one is, at once.
  if (channel_->flooded() && !reaped_) {
    std::fprintf(stderr, "quorvel: the web helper wrote more than its pages could say: it is ended\n");
    kill(pid_, SIGKILL);
  }
  unexpected_ = !ending_ && !pages_.empty() && !state().unavailable;
  ending_ = true;
  EngineState& s = state();
  if (s.current == self) {
    s.ending.push_back(s.current);
    s.current.reset();
  }
  // By number: an owner may let another page go while it hears of its own.
  std::vector<int64_t> ids;
  for (const auto& [id, page] : pages_) ids.push_back(id);
  for (int64_t id : ids)
    if (auto it = pages_.find(id); it != pages_.end()) {
      ProxyPage* page = it->second;
      pages_.erase(it);
      page->lost();
    }
  if (!reaped_) {
    endBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndingMilliseconds);
    reap();
  }
}

class ProxyEngine : public WebEngine {
 public:
  std::unique_ptr<WebPage> makePage(QWidget* parent, WebPageEvents events) override {
    EngineState& s = state();
    if (!s.current || !s.current->takesPages()) {
      if (s.current) s.ending.push_back(s.current);
      s.current = Helper::start(program_, displayKind());
    }
    return std::make_unique<ProxyPage>(s.current, ++s.nextPage, parent, std::move(events));
  }
  std::string program_;
};

ProxyEngine& proxyEngine() {
  static ProxyEngine* engine = new ProxyEngine;
  return *engine;
}

}  // namespace

bool webPageMayShow(const std::string& url, bool fileAccess) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https")
    return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
  if (scheme == "file") return fileAccess;
  return url == "about:blank";
}

WebEngine* webEngine() {
  EngineState& s = state();
  if (!s.checked) {
    s.checked = true;
    std::string reason;
    if (displayKind() == Display::none) {
      reason =
          "web pages are shown on X11 only, not on \"" + QGuiApplication::platformName().toStdString() + "\"";
    } else {
      proxyEngine().program_ = helperProgram();
      if (proxyEngine().program_.empty()) reason = "the web helper (quorvel-web) is missing";
    }
    if (!reason.empty()) {
      s.unavailable = true;
      sayUnavailable(reason);
    }
  }
  return s.unavailable ? nullptr : &proxyEngine();
}

void useWebHelper(const std::string& path) {
  EngineState& s = state();
  // The next page is the new program's.
  if (s.current) s.current->retire();
  s.path = path;
  s.checked = false;
  s.unavailable = false;
}

}  // namespace desktop
