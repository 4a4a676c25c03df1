#include "tools/quorvel-web/web_helper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <string>
#include <utility>
#include <vector>

#include "tools/quorvel-web/qt_web_engine.h"

namespace desktop {
namespace {

using nlohmann::json;

// The page's address as told to the program (web_engine.h).
std::string toldAddress(const std::string& url) { return url.substr(0, kMaxPageAddressBytes); }

// Where a page's window waits, mapped, until the program takes it in: off every screen.
constexpr int kAwayFromScreens = -30000;

// A press in a page's window takes the keyboard there: an override-redirect window is never
// given it by a window manager, and Qt asks for it only for managed ones.
class PressTakesKeyboard : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    if (top && top->windowType() == Qt::Window && !top->isActiveWindow() && top->windowHandle())
      top->windowHandle()->requestActivate();
    return false;
  }
};

}  // namespace

WebHelper::WebHelper(int channelFd, WebEngine* engine, const std::string& reason, bool embedsWindows)
    : channel_(channelFd), engine_(engine), embeds_(embedsWindows) {
  channel_.onMessage = [this](const json& m) { handle(m); };
  channel_.onClosed = [this] { end(); };
  if (!engine_) {
    channel_.send({{"type", "unavailable"}, {"reason", reason}});
    channel_.flush(5);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    return;
  }
  if (embeds_) {
    pressWatch_ = std::make_unique<PressTakesKeyboard>();
    qApp->installEventFilter(pressWatch_.get());
  }
  channel_.send({{"type", "ready"}});
}

WebHelper::~WebHelper() {
  // The pages before the engine's profile and the application go.
  pages_.clear();
}

void WebHelper::handle(const json& m) {
  const std::string type = textIn(m, "type");
  if (type == "quit") {
    end();
    return;
  }
  const int64_t id = numberIn(m, "page");
  if (type == "page") {
    if (engine_ && id >= 0 && !pages_.count(id)) makePage(id, m);
    return;
  }
  auto it = pages_.find(id);
  if (it == pages_.end()) return;
  WebPage& page = *it->second;
  if (type == "configure") {
    WebPageSettings settings;
    settings.fileAccess = flagIn(m, "fileAccess");
    settings.mediaWithoutUserAction = flagIn(m, "mediaWithoutUserAction", true);
    if (auto names = m.find("handlers"); names != m.end() && names->is_array())
      for (const json& n : *names)
        if (n.is_string()) settings.handlerNames.push_back(n.get<std::string>());
    page.configure(settings);
  } else if (type == "load") {
    page.load(textIn(m, "url"), flagIn(m, "bypassCache"));
  } else if (type == "resize") {
    // Embedded, the program sizes the window itself.
    if (!embeds_) page.widget()->resize(int(numberIn(m, "width")), int(numberIn(m, "height")));
  } else if (type == "playing") {
    page.setPlaying(flagIn(m, "playing"));
  } else if (type == "evaluate") {
    const int64_t question = numberIn(m, "id");
    page.evaluate(textIn(m, "script"), [this, id, question](std::optional<std::string> result) {
      // A result the channel cannot carry is no value.
      if (result && result->size() > kMaxWebChannelMessageBytes / 2) result.reset();
      channel_.send({{"type", "evaluated"},
                     {"page", id},
                     {"id", question},
                     {"json", result ? json(*result) : json(nullptr)}});
    });
  } else if (type == "close") {
    pages_.erase(it);
  }
}

WebPageEvents WebHelper::eventsFor(int64_t id) {
  WebPageEvents events;
  events.committed = [this, id](const std::string& url) {
    channel_.send({{"type", "committed"}, {"page", id}, {"url", toldAddress(url)}});
  };
  events.finished = [this, id](const std::string& url) {
    qtWebEngineStarted();
    channel_.send({{"type", "finished"}, {"page", id}, {"url", toldAddress(url)}});
  };
  events.failed = [this, id](const std::string& url, const std::string& error) {
    qtWebEngineStarted();
    channel_.send({{"type", "failed"}, {"page", id}, {"url", toldAddress(url)}, {"error", error}});
  };
  events.decide = [this, id](const std::string& url, bool isMainFrame, bool userInitiated) {
    if (url.size() > kMaxPageAddressBytes) return false;
    const int64_t question = ++nextQuestion_;
    channel_.send({{"type", "decide"},
                   {"page", id},
                   {"id", question},
                   {"url", url},
                   {"mainFrame", isMainFrame},
                   {"userInitiated", userInitiated}});
    std::optional<json> answer = channel_.waitFor(
        [question](const json& m) { return textIn(m, "type") == "decided" && numberIn(m, "id") == question; },
        kDecisionSeconds);
    return answer && flagIn(*answer, "allow");
  };
  events.message = [this, id](const std::string& name, const std::string& body, const std::string& frameUrl,
                              bool isMainFrame) {
    channel_.send({{"type", "message"},
                   {"page", id},
                   {"name", name},
                   {"body", body},
                   {"frameUrl", toldAddress(frameUrl)},
                   {"mainFrame", isMainFrame}});
  };
  return events;
}

void WebHelper::makePage(int64_t id, const json& m) {
  std::unique_ptr<WebPage> page = engine_->makePage(nullptr, eventsFor(id));
  QWidget* window = page->widget();
  const QSize size(std::max<int64_t>(1, numberIn(m, "width")), std::max<int64_t>(1, numberIn(m, "height")));
  if (embeds_) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(QRect(QPoint(kAwayFromScreens, kAwayFromScreens), size));
  } else {
    window->resize(size);
  }
  window->show();
  pages_[id] = std::move(page);
  if (embeds_)
    channel_.send({{"type", "window"}, {"page", id}, {"window", static_cast<uint64_t>(window->winId())}});
}

void WebHelper::end() {
  pages_.clear();
  channel_.flush(2);
  QCoreApplication::quit();
}

}  // namespace desktop
