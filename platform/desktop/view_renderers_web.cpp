// Web views: a page of the web engine while the view shows one (made when it first shows, released
// when it has nothing to show), a quiet panel before that, wherever the engine cannot start, and
// once a page is lost (its helper ended) until the view loads again or is shown afresh. A lost
// page's panel says so in words above its address, and a click on it loads the page again.
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/desktop/renderer.h"
#include "platform/desktop/web_engine.h"
#include "platform/desktop/widget_support.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

std::optional<os::Value> parseJson(const std::string& json, std::string* why = nullptr) {
  if (json.size() > kMaxScriptMessageBytes || !os::jsonNestingWithinLimit(json)) {
    if (why) *why = os::kTooDeepText;
    return std::nullopt;
  }
  try {
    return os::valueFromJson(nlohmann::json::parse(json));
  } catch (const nlohmann::json::exception& e) {
    if (why) *why = e.what();
    return std::nullopt;
  }
}

bool isBlank(const std::string& url) { return url.empty() || url == ui::kBlankPageAddress; }

// What the quiet panel says above the address of a page that stopped.
constexpr const char* kStoppedText = "The page stopped. Click here to load it again.";

// The quiet panel: a press on it is the person's, forwarded while it offers one.
class Panel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> pressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    if (pressed) pressed();
  }
};

// What the model's callbacks need of the widget, kept apart so a callback that comes after the
// widget has gone finds it gone.
struct WebViewState {
  std::weak_ptr<ui::WebView> model;
  int nextScript = 0;
  std::map<int, std::function<void(ui::ScriptResult)>> pending;
};

class WebViewWidget : public QWidget, public ui::WebPageEngine {
 public:
  explicit WebViewWidget(QWidget* parent) : QWidget(parent), state_(std::make_shared<WebViewState>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new Panel(this);
    panel_->pressed = [this] { panelPressed(); };
    panel_->setTextFormat(Qt::PlainText);
    panel_->setAlignment(Qt::AlignCenter);
    panel_->setWordWrap(false);
    layout->addWidget(panel_);
    setAttribute(Qt::WA_StyledBackground, true);
  }

  ~WebViewWidget() override {
    if (auto model = state_->model.lock()) model->detachEngine(this);
    releasePage();
  }

  void update(ui::WebView& model) {
    if (state_->model.expired())
      state_->model = std::static_pointer_cast<ui::WebView>(model.weakSelf().lock());
    const std::string& url = model.url();
    ui::Window* window = model.window();
    bool shown = !model.isHiddenOrHasHiddenAncestor() && window && window->isVisible();
    bool blank = isBlank(url);
    bool refused = !blank && !webPageMayShow(url, model.allowsFileAccess);
    if (refused && refusedLogged_.insert(url).second)
      std::fprintf(stderr, "quorvel: a web view does not load \"%s\" addresses\n",
                   url.substr(0, url.find(':')).c_str());
    bool page = !blank && !refused;
    // Out of sight with nothing to come back to (a blank page, a closed window): the page goes,
    // and with the last one the engine's profile and renderer. A view merely hidden in a shown
    // window keeps its page paused.
    if (page_ && !shown && (!page || !window || !window->isVisible())) releasePage();
    // A lost page is not made again for the same load while the view stays in sight.
    if (!shown) lostLoad_ = -1;
    if (!page_ && shown && page && model.loadCount() != lostLoad_) startPage(model);

    if (page_) {
      page_->configure(settingsOf(model));
      bool newLoad = model.loadCount() != loaded_;
      // A hidden view takes its next page when it shows; a blank one at once, as that stops it.
      if (newLoad && (shown || !page)) {
        loaded_ = model.loadCount();
        page_->load(page ? url : ui::kBlankPageAddress,
                    model.request().cachePolicy == ui::UrlRequest::CachePolicy::reloadIgnoringLocalCacheData);
      }
      if (playing_ != shown) {
        playing_ = shown;
        page_->setPlaying(shown);
      }
    }
    bool showPage = page_ && page;
    if (page_ && page_->widget()->isHidden() == showPage) page_->widget()->setVisible(showPage);
    if (panel_->isHidden() != showPage) panel_->setVisible(!showPage);
    updatePanel(model, (page_ || blank || refused) ? QString() : qText(url), !page_ && model.pageStopped());
  }

  void evaluate(const std::string& script, std::function<void(ui::ScriptResult)> done) override {
    if (!page_) {
      if (done)
        os::DispatchQueue::main().async([done = std::move(done)] {
          done(ui::ScriptResult{std::nullopt, ui::kNoPageError});
        });
      return;
    }
    int id = ++state_->nextScript;
    state_->pending[id] = std::move(done);
    page_->evaluate(script,
                    [weak = std::weak_ptr<WebViewState>(state_), id](std::optional<std::string> json) {
                      auto state = weak.lock();
                      if (!state) return;
                      auto it = state->pending.find(id);
                      if (it == state->pending.end()) return;
                      auto finish = std::move(it->second);
                      state->pending.erase(it);
                      if (!finish) return;
                      ui::ScriptResult result;
                      if (json) result.value = parseJson(*json);
                      os::DispatchQueue::main().async(
                          [finish = std::move(finish), result = std::move(result)] { finish(result); });
                    });
  }

 private:
  static WebPageSettings settingsOf(const ui::WebView& model) {
    return WebPageSettings{.fileAccess = model.allowsFileAccess,
                           .mediaWithoutUserAction = model.mediaPlaysWithoutUserAction,
                           .handlerNames = model.scriptMessageHandlerNames()};
  }

  void releasePage() {
    // Every script still running is answered, once, as having no page.
    for (auto& [id, done] : state_->pending)
      if (done)
        os::DispatchQueue::main().async([done = std::move(done)] {
          done(ui::ScriptResult{std::nullopt, ui::kNoPageError});
        });
    state_->pending.clear();
    page_.reset();
    // Shown again, the view loads its page afresh.
    loaded_ = -1;
    playing_ = false;
  }

  void startPage(ui::WebView& model) {
    WebEngine* engine = webEngine();
    if (!engine) return;
    auto weak = state_->model;
    WebPageEvents events;
    // Each report reaches the model on the main queue, never inside Qt's handler.
    auto later = [weak](std::function<void(ui::WebView&)> work) {
      os::DispatchQueue::main().async([weak, work = std::move(work)] {
        if (auto view = weak.lock()) work(*view);
      });
    };
    events.committed = [later](const std::string& url) {
      later([url](ui::WebView& m) { m.pageDidCommit(url); });
    };
    events.finished = [later](const std::string& url) {
      later([url](ui::WebView& m) { m.pageDidFinish(url); });
    };
    events.failed = [later](const std::string& url, const std::string& error) {
      later([url, error](ui::WebView& m) { m.pageDidFail(url, error); });
    };
    events.decide = [weak](const std::string& url, bool isMainFrame) {
      auto view = weak.lock();
      if (!view) return false;
      if (isMainFrame && !webPageMayShow(url, view->allowsFileAccess)) return false;
      return view->decideNavigation(ui::NavigationAction{url, isMainFrame}) == ui::NavigationPolicy::allow;
    };
    events.message = [later](const std::string& name, const std::string& body, const std::string& frameUrl,
                             bool isMainFrame) {
      // A body that cannot be read (a lone surrogate, too deep) still reaches the owner, to be answered.
      std::string why;
      std::optional<os::Value> value = parseJson(body, &why);
      ui::ScriptMessage message{name, value ? std::move(*value) : os::Value(), frameUrl, isMainFrame,
                                value ? std::string() : why};
      later([message = std::move(message)](ui::WebView& m) { m.receiveScriptMessage(message); });
    };
    // Out of the engine's call first: the page goes with it.
    events.gone = [self = QPointer<WebViewWidget>(this)] {
      if (!self) return;
      QTimer::singleShot(0, self.data(), [self] {
        if (self) self->pageLost();
      });
    };
    page_ = engine->makePage(this, std::move(events));
    page_->configure(settingsOf(model));
    layout()->addWidget(page_->widget());
    model.attachEngine(this);
  }

  void pageLost() {
    auto model = state_->model.lock();
    if (!page_ || !model) return;
    model->detachEngine(this);
    releasePage();
    lostLoad_ = model->loadCount();
    model->pageDidStop();
    update(*model);
  }

  // A page that stopped loads afresh: its view's request again.
  void panelPressed() {
    auto model = state_->model.lock();
    if (!model || page_ || !model->pageStopped()) return;
    model->load(model->request());
    update(*model);
  }

  void updatePanel(const ui::WebView& model, const QString& address, bool stopped) {
    const Style& style = houseStyle();
    int width = std::max(0, px(model.frame().width()) - 2 * style.spacing);
    QString key = QStringLiteral("%1|%2|%3").arg(width).arg(stopped).arg(address);
    if (panelKey_ == key) return;
    panelKey_ = key;
    QFont f = style.font(ui::Font::system(style.bodySize));
    setFontIfChanged(*panel_, f);
    const QString shown = QFontMetrics(f).elidedText(address, Qt::ElideMiddle, width);
    panel_->setText(stopped ? QString::fromUtf8(kStoppedText) + QLatin1Char('\n') + shown : shown);
    panel_->setCursor(stopped ? Qt::PointingHandCursor : Qt::ArrowCursor);
    desktop::setStyle(
        *panel_,
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(style.webText)));
  }

  std::shared_ptr<WebViewState> state_;
  Panel* panel_ = nullptr;
  QString panelKey_;
  std::unique_ptr<WebPage> page_;
  int loaded_ = -1;
  // The load whose page was lost, while the view stays in sight.
  int lostLoad_ = -1;
  bool playing_ = false;
  std::set<std::string> refusedLogged_;
};

}  // namespace

ViewRenderer webViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) -> QWidget* { return new WebViewWidget(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* web = dynamic_cast<WebViewWidget*>(&w);
    if (!web) return false;
    web->update(static_cast<ui::WebView&>(v));
    const Style& style = houseStyle();
    Css css;
    css.set(QStringLiteral("background-color"), cssColor(style.webPanel))
        .set(QStringLiteral("color"), cssColor(style.webText))
        .set(QStringLiteral("border-radius"), QStringLiteral("%1px").arg(style.panelRadius));
    applyLook(w, v, std::move(css));
    return true;
  };
  return r;
}

}  // namespace desktop
