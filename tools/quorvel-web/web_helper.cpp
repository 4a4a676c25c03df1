/*
 * Turns the program's channel messages into calls on web pages, and what the pages report back
 * into messages. Incoming JSON goes through handle(), which picks the take() overload for its
 * record; most overloads look the page up by number in pages_ and drive it. The other way, the
 * callbacks built by eventsFor() carry that number and send records through tell(). Most of this
 * is fire and forget, but a navigation blocks inside its callback until the program answers or
 * time runs out. Closing the channel and a Quit record both finish in end().
 */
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
  // Always returns false, so the press still goes on to the page after the window has asked for
  // activation.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    // The press may land on a child widget, so the check and the request are made on its top-level
    // window.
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
    tell(web::Unavailable{.reason = reason});
    channel_.flush(5);
    // The constructor runs before app.exec(), where a direct quit() would have no effect; the zero
    // timer fires once the loop runs.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    return;
  }
  if (embeds_) {
    pressWatch_ = std::make_unique<PressTakesKeyboard>();
    // Installed on the application, the filter sees the presses of every page's widgets, including
    // children created later.
    qApp->installEventFilter(pressWatch_.get());
  }
  tell(web::Ready{});
}

WebHelper::~WebHelper() {
  // The pages before the engine's profile and the application go.
  pages_.clear();
}

void WebHelper::handle(const json& message) {
  // A message that reads as no known record is dropped without a reply.
  if (std::optional<web::ToHelper> m = web::readToHelper(message))
    std::visit([this](const auto& record) { take(record); }, *m);
}

void WebHelper::tell(const web::ToProgram& message) { channel_.send(web::write(message)); }

// Gives nullptr for a number not in the map, so a command for a closed page does nothing.
WebPage* WebHelper::pageOf(int64_t page) {
  auto it = pages_.find(page);
  return it == pages_.end() ? nullptr : it->second.get();
}

void WebHelper::take(const web::Quit&) { end(); }

void WebHelper::take(const web::Page& m) {
  // A negative number or one already in use is ignored, and the existing page stays as it is.
  if (engine_ && m.page >= 0 && !pages_.count(m.page)) makePage(m);
}

void WebHelper::take(const web::Configure& m) {
  if (WebPage* page = pageOf(m.page))
    page->configure(WebPageSettings{.fileAccess = m.fileAccess,
                                    .mediaWithoutUserAction = m.mediaWithoutUserAction,
                                    .handlerNames = m.handlers});
}

void WebHelper::take(const web::Load& m) {
  if (WebPage* page = pageOf(m.page)) page->load(m.url, m.bypassCache);
}

void WebHelper::take(const web::Resize& m) {
  // Embedded, the program sizes the window itself.
  WebPage* page = pageOf(m.page);
  if (page && !embeds_) page->widget()->resize(int(m.width), int(m.height));
}

void WebHelper::take(const web::Playing& m) {
  if (WebPage* page = pageOf(m.page)) page->setPlaying(m.playing);
}

void WebHelper::take(const web::Evaluate& m) {
  WebPage* shown = pageOf(m.page);
  if (!shown) return;
  // The result may arrive after this call returns, so the lambda copies the page number and
  // question id instead of keeping the record.
  shown->evaluate(m.script, [this, page = m.page, question = m.id](std::optional<std::string> result) {
    // A result the channel cannot carry is no value.
    if (result && result->size() > kMaxWebChannelMessageBytes / 2) result.reset();
    tell(web::Evaluated{.page = page, .id = question, .json = std::move(result)});
  });
}

void WebHelper::take(const web::Close& m) { pages_.erase(m.page); }

// An answer that comes after its navigation was refused for want of it.
void WebHelper::take(const web::Decided&) {}

WebPageEvents WebHelper::eventsFor(int64_t page) {
  WebPageEvents events;
  events.committed = [this, page](const std::string& url) {
    tell(web::Committed{.page = page, .url = toldAddress(url)});
  };
  events.finished = [this, page](const std::string& url) {
    // A first load that fails also counts as the engine having started; later calls change
    // nothing.
    qtWebEngineStarted();
    tell(web::Finished{.page = page, .url = toldAddress(url)});
  };
  events.failed = [this, page](const std::string& url, const std::string& error) {
    qtWebEngineStarted();
    tell(web::Failed{.page = page, .url = toldAddress(url), .error = error});
  };
  events.decide = [this, page](const std::string& url, bool isMainFrame) {
    // Refused without asking, since toldAddress() would cut the address and the program would
    // decide on a different one.
    if (url.size() > kMaxPageAddressBytes) return false;
    // One counter serves all pages, so an id names a single question: the first is 1, whichever
    // page asks.
    const int64_t question = ++nextQuestion_;
    tell(web::Decide{.page = page, .id = question, .url = url, .mainFrame = isMainFrame});
    // Matching on the id keeps a late answer to question 4 from settling question 5.
    std::optional<json> answer = channel_.waitFor(
        [question](const json& m) {
          std::optional<web::Decided> decided = web::read<web::Decided>(m);
          return decided && decided->id == question;
        },
        kDecisionSeconds);
    // No answer refuses the navigation. The predicate accepted only a message that reads as
    // Decided, so the second read has a value.
    return answer && web::read<web::Decided>(*answer)->allow;
  };
  events.message = [this, page](const std::string& name, const std::string& body, const std::string& frameUrl,
                                bool isMainFrame) {
    tell(web::Message{.page = page,
                      .name = name,
                      .body = body,
                      .frameUrl = toldAddress(frameUrl),
                      .mainFrame = isMainFrame});
  };
  return events;
}

void WebHelper::makePage(const web::Page& m) {
  std::unique_ptr<WebPage> page = engine_->makePage(nullptr, eventsFor(m.page));
  QWidget* window = page->widget();
  // Each side is at least 1, so a requested 0 by 600 becomes 1 by 600.
  const QSize size(static_cast<int>(std::max<int64_t>(1, m.width)),
                   static_cast<int>(std::max<int64_t>(1, m.height)));
  if (embeds_) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(QRect(QPoint(kAwayFromScreens, kAwayFromScreens), size));
  } else {
    window->resize(size);
  }
  window->show();
  // Stored before its window is named, so the number already resolves when the program hears of
  // it.
  pages_[m.page] = std::move(page);
  if (embeds_) tell(web::Window{.page = m.page, .window = static_cast<int64_t>(window->winId())});
}

void WebHelper::end() {
  // Pages go first, then what is still queued gets a bounded time to leave, and only then does the
  // loop stop.
  pages_.clear();
  channel_.flush(2);
  QCoreApplication::quit();
}

}  // namespace desktop
