#include "tools/quorvel-web/qt_web_engine.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdlib>
#include <string_view>
#include <utility>

// Qt's own, exported for Qt WebEngine, declared in no public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace desktop {
namespace {

std::string text(const QString& s) { return s.toStdString(); }
std::string text(const QUrl& u) { return u.toString(QUrl::FullyEncoded).toStdString(); }

QString jsonText(const QJsonValue& v) {
  // An array around the value, so a bare string or number is a document too.
  QByteArray doc = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

// The page's side of window.webkit.messageHandlers: the page's own world only ever sees the
// functions; they post to the main frame's window, where a script in a world of ours (out of
// the page's reach) takes them up and hands them over the web channel. A sub-frame's post names
// its origin as the browser gave it, not as the frame says.
constexpr const char* kMarker = "quorvelScriptMessage";

QString handlerScript(const std::vector<std::string>& names) {
  QJsonArray list;
  for (const auto& n : names) list.append(QString::fromStdString(n));
  return QStringLiteral(R"JS((function () {
  var names = %1, limit = %2, marker = '%3', handlers = {};
  names.forEach(function (name) {
    handlers[name] = Object.freeze({ postMessage: function (body) {
      var json = JSON.stringify(body === undefined ? null : body);
      if (typeof json !== 'string' || json.length > limit) return;
      var message = {};
      message[marker] = { name: name, body: json };
      window.top.postMessage(message, '*');
    } });
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze(handlers) }), configurable: false });
})();)JS")
      .arg(jsonText(list))
      .arg(kMaxScriptMessageBytes)
      .arg(QLatin1String(kMarker));
}

QString relayScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString channel = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  return channel + QStringLiteral(R"JS(
(function () {
  var waiting = [], bridge = null, marker = '%1';
  function send(m) { bridge.postMessage(m.name, m.body, m.frameUrl, m.main); }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.bridge;
    waiting.forEach(send);
    waiting = [];
  });
  window.addEventListener('message', function (event) {
    var data = event.data, m = data && typeof data === 'object' ? data[marker] : null;
    if (!m || typeof m.name !== 'string' || typeof m.body !== 'string') return;
    var main = event.source === window;
    var item = { name: m.name, body: m.body, frameUrl: main ? location.href : event.origin, main: main };
    if (bridge) send(item); else waiting.push(item);
  });
})();)JS")
                       .arg(QLatin1String(kMarker));
}

// Pauses what the document plays, and plays on what it paused; run in our own world.
constexpr const char* kPauseScript =
    "(function () { var paused = []; document.querySelectorAll('video, audio').forEach(function (m) {"
    " if (!m.paused) { m.pause(); paused.push(m); } }); window.quorvelPaused = paused; })();";
constexpr const char* kResumeScript =
    "(function () { (window.quorvelPaused || []).forEach(function (m) { m.play().catch(function () {}); });"
    " window.quorvelPaused = []; })();";

QString originOf(const QUrl& url) {
  return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString();
}

class Bridge : public QObject {
  Q_OBJECT
 public:
  std::function<void(const QString&, const QString&, const QString&, bool)> post;
  Q_INVOKABLE void postMessage(const QString& name, const QString& body, const QString& frameUrl,
                               bool isMainFrame) {
    if (post) post(name, body, frameUrl, isMainFrame);
  }
};

class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent, const WebPageEvents& events)
      : QWebEnginePage(profile, parent), events_(events) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && url == QUrl(QStringLiteral("about:blank"))) return true;
    if (!events_.decide) return true;
    return events_.decide(text(url), isMainFrame);
  }
  // A dialog runs a loop of its own that the page's close would pull the dialog from under, and
  // no page of ours asks the person anything: each is answered at once, an alert as read, a
  // confirmation as given (beforeunload's among them, so a page left is left), a prompt as
  // cancelled.
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return true; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

 private:
  const WebPageEvents& events_;
};

class QtWebPage : public WebPage {
 public:
  QtWebPage(QWebEngineProfile* profile, QWidget* parent, WebPageEvents events, std::function<void()> gone)
      : events_(std::move(events)), gone_(std::move(gone)) {
    view_ = new QWebEngineView(parent);
    page_ = new Page(profile, view_, events_);
    view_->setPage(page_);
    view_->setFocusPolicy(Qt::NoFocus);
    auto* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A page that fails is reported to the owner, who decides what shows; the engine's own page
    // (with its Details and Reload) would cover a screen the person cannot use it on.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    QObject::connect(page_, &QWebEnginePage::urlChanged, view_, [this](const QUrl& url) {
      if (events_.committed) events_.committed(text(url));
    });
    QObject::connect(page_, &QWebEnginePage::loadingChanged, view_,
                     [this](const QWebEngineLoadingInfo& info) {
                       if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && events_.finished)
                         events_.finished(text(info.url()));
                       if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && events_.failed)
                         events_.failed(text(info.url()), text(info.errorString()));
                     });
    bridge_.post = [this](const QString& name, const QString& body, const QString& frameUrl,
                          bool isMainFrame) {
      // A main frame speaks only for the document it shows now; a post from one it has left is
      // dropped.
      if (isMainFrame && originOf(QUrl(frameUrl)) != originOf(page_->url())) return;
      QByteArray json = body.toUtf8();
      if (static_cast<size_t>(json.size()) > kMaxScriptMessageBytes || !events_.message) return;
      events_.message(text(name), json.toStdString(), text(frameUrl), isMainFrame);
    };
    configure(WebPageSettings{});
  }
  ~QtWebPage() override {
    // The page before its view, and before the profile it was made in.
    delete page_;
    delete view_;
    if (gone_) gone_();
  }

  QWidget* widget() override { return view_; }

  void configure(const WebPageSettings& s) override {
    if (configured_ && s == settings_) return;
    configured_ = true;
    settings_ = s;
    auto* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, s.fileAccess);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !s.mediaWithoutUserAction);
    QWebEngineScriptCollection& scripts = page_->scripts();
    scripts.clear();
    if (s.handlerNames.empty()) {
      page_->setWebChannel(nullptr);
      return;
    }
    if (!channel_) {
      channel_ = new QWebChannel(page_);
      channel_->registerObject(QStringLiteral("bridge"), &bridge_);
    }
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    QWebEngineScript handlers;
    handlers.setName(QStringLiteral("quorvel-handlers"));
    handlers.setSourceCode(handlerScript(s.handlerNames));
    handlers.setInjectionPoint(QWebEngineScript::DocumentCreation);
    handlers.setWorldId(QWebEngineScript::MainWorld);
    handlers.setRunsOnSubFrames(true);
    scripts.insert(handlers);
    QWebEngineScript relay;
    relay.setName(QStringLiteral("quorvel-relay"));
    relay.setSourceCode(relayScript());
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    relay.setWorldId(QWebEngineScript::ApplicationWorld);
    relay.setRunsOnSubFrames(false);
    scripts.insert(relay);
  }

  void load(const std::string& url, bool bypassCache) override {
    QUrl address(QString::fromStdString(url));
    if (bypassCache && address == page_->url()) {
      page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
      return;
    }
    page_->load(address);
  }

  void setPlaying(bool playing) override {
    page_->setAudioMuted(!playing);
    page_->runJavaScript(QString::fromLatin1(playing ? kResumeScript : kPauseScript),
                         QWebEngineScript::ApplicationWorld);
  }

  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
    page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                         [done = std::move(done)](const QVariant& result) {
                           if (!done) return;
                           if (!result.isValid()) {
                             done(std::nullopt);
                             return;
                           }
                           done(jsonText(QJsonValue::fromVariant(result)).toStdString());
                         });
  }

 private:
  WebPageEvents events_;
  std::function<void()> gone_;
  QWebEngineView* view_ = nullptr;
  Page* page_ = nullptr;
  Bridge bridge_;
  QWebChannel* channel_ = nullptr;
  WebPageSettings settings_;
  bool configured_ = false;
};

// Pages share one profile of their own, made with the first page and released with the last, so
// that no page's renderer or cache outlives the pages.
class QtWebEngine : public WebEngine {
 public:
  std::unique_ptr<WebPage> makePage(QWidget* parent, WebPageEvents events) override {
    // No storage name: off the record, nothing written to disk.
    if (!profile_) profile_ = new QWebEngineProfile();
    ++pages_;
    return std::make_unique<QtWebPage>(profile_, parent, std::move(events), [this] {
      if (--pages_ > 0) return;
      delete profile_;
      profile_ = nullptr;
    });
  }

 private:
  QWebEngineProfile* profile_ = nullptr;
  int pages_ = 0;
};

// Qt WebEngine ends the process when its helper or its resources are missing: looked for first.
bool engineFilesPresent() {
  QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (helper.isEmpty())
    helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
  QString resources = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
  if (resources.isEmpty())
    resources = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
  return QFileInfo(helper).isExecutable() &&
         QFileInfo::exists(resources + QStringLiteral("/qtwebengine_resources.pak"));
}

struct Messages {
  bool starting = true;
  QtMessageHandler next = nullptr;
};

Messages& messages() {
  static Messages m;
  return m;
}

bool engineMessage(const QMessageLogContext& context) {
  std::string_view category = context.category ? context.category : "default";
  if (category == "js" || category.rfind("qt.webengine", 0) == 0) return true;
  return category == "default" && messages().starting;
}

void filterEngineMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (engineMessage(context) && type != QtFatalMsg) return;
  messages().next(type, context, message);
}

}  // namespace

void prepareQtWebEngine() {
  // Chromium will not run sandboxed as root; an explicit choice of the caller's stands.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Drawn in software: the GPU path needs a shared OpenGL context made at start-up, which loads
  // the OpenGL driver.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    QByteArray flags = "--disable-gpu";
    if (!webEngineDiagnosticsAsked()) flags += " --log-level=3";
    // Unsandboxed, the renderers need no zygote: started on their own, they end with their
    // pages. Sandboxed, Chromium keeps its zygotes while the helper lives.
    if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QStringLiteral("1")) flags += " --no-zygote";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (!webEngineDiagnosticsAsked()) messages().next = qInstallMessageHandler(filterEngineMessages);
}

WebEngine* qtWebEngine(std::string* reason) {
  static QtWebEngine* engine = []() -> QtWebEngine* {
    if (!engineFilesPresent()) return nullptr;
    // The engine reads the shared context's format even when it uses none: one never made (so no
    // driver is loaded) stands in.
    if (!qt_gl_global_share_context()) qt_gl_set_global_share_context(new QOpenGLContext(qApp));
    return new QtWebEngine();
  }();
  if (!engine && reason) *reason = "Qt WebEngine cannot start (its helper process or resources are missing)";
  return engine;
}

void qtWebEngineStarted() { messages().starting = false; }

}  // namespace desktop

#include "qt_web_engine.moc"
