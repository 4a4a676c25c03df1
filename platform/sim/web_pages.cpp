/*
 * Stands in for the browser engine behind the program's web views: it settles loads, answers
 * scripts from a prepared list and plays the posts and navigations a page makes. attach and pageOf
 * keep one Page per view in pages_, keyed by the view's address. Page::look compares the view's
 * load count with the last one seen and queues the outcome on the main queue, while post and
 * navigate act on the view directly. Loads and navigations share loadFailure, so both fail for the
 * same reasons.
 */
#include "platform/sim/web_pages.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/runloop.h"
#include "platform/os/url.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/web_view.h"

namespace sim {

namespace {

// Why the page at `url` does not load, as a desktop's engine reports it; nullopt when it loads. A
// page from the network needs a route that answers it: without one the machine is offline. Other
// pages (about:, data:, the bundle's own files) load.
std::optional<std::string> loadFailure(const SimHost& host, const std::string& url) {
  // An address that does not parse counts as loading. For http and https a missing route comes
  // first, then the route's own error, then its status, so 404 gives "HTTP 404" and 302 loads.
  std::optional<os::Url> parsed = os::Url::parse(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
  const Route* route = host.route("GET", url);
  if (!route) return std::string(kNoRouteError);
  if (route->error) return route->error;
  if (route->status >= 400) return "HTTP " + std::to_string(route->status);
  return std::nullopt;
}

}  // namespace

// Holds its view weakly, so a page does not keep a closed view alive and detaches only from a view
// that still exists.
class WebPages::Page final : public ui::WebPageEngine {
 public:
  Page(WebPages& pages, const std::shared_ptr<ui::WebView>& view) : pages_(pages), view_(view) {
    view->attachEngine(this);
    look();
  }
  ~Page() override {
    if (auto v = view_.lock()) v->detachEngine(this);
  }

  bool isFor(const ui::WebView& view) const { return view_.lock().get() == &view; }

  void viewDidLoad() override { look(); }

  // A load not yet seen commits and finishes on the main queue.
  void look() {
    auto view = view_.lock();
    if (!view || view->loadCount() == seenLoads_) return;
    // Noted before queueing, so further calls for the same load queue nothing more. The closure
    // holds the host and the weak view but not the Page, which may be gone by then; if load 1 is
    // overtaken by load 2, its closure finds 2 and does nothing.
    seenLoads_ = view->loadCount();
    os::DispatchQueue::main().async([host = &pages_.host_, weak = view_, loads = seenLoads_] {
      auto v = weak.lock();
      if (!v || v->loadCount() != loads) return;
      const std::string url = v->url();
      if (std::optional<std::string> error = loadFailure(*host, url)) {
        v->pageDidFail(url, *error);
        return;
      }
      v->pageDidCommit(url);
      v->pageDidFinish(url);
    });
  }

  void evaluate(const std::string& script, std::function<void(ui::ScriptResult)> done) override {
    look();
    auto view = view_.lock();
    ui::ScriptResult result;
    for (const ScriptAnswer& a : pages_.answers_) {
      // A prefix test where the first match wins, so an answer for "get" hides a later one for
      // "getName". A set error takes precedence over a result.
      if (script.rfind(a.startsWith, 0) != 0) continue;
      if (a.error) {
        result.error = *a.error;
      } else if (a.result) {
        result.value = os::valueFromJson(*a.result);
      }
      break;
    }
    Event fields{{"view", view ? view->identifier() : std::string()},
                 {"url", view ? view->committedUrl() : std::string()},
                 {"script", script}};
    if (!result.ok()) {
      fields["error"] = result.error;
    } else {
      fields["result"] = result.value ? Event(os::valueToJson(*result.value)) : Event(nullptr);
    }
    pages_.host_.record("script", fields);
    if (!done) return;
    os::DispatchQueue::main().async([done = std::move(done), result = std::move(result)] { done(result); });
  }

 private:
  WebPages& pages_;
  std::weak_ptr<ui::WebView> view_;
  int seenLoads_ = 0;
};

WebPages::WebPages(SimHost& host) : host_(host) {}

WebPages::~WebPages() { clear(); }

void WebPages::clear() { pages_.clear(); }

WebPages::Page& WebPages::pageOf(ui::WebView& view) {
  auto it = pages_.find(&view);
  if (it != pages_.end() && it->second->isFor(view)) return *it->second;
  auto shared = std::static_pointer_cast<ui::WebView>(view.weakSelf().lock());
  auto page = std::make_unique<Page>(*this, shared);
  Page& ref = *page;
  // A stale page at this address is destroyed here; its view is gone, so its destructor does not
  // detach the new engine.
  pages_[&view] = std::move(page);
  return ref;
}

void WebPages::attach(ui::View& root) {
  // Views gone since leave their entries; a new view may reuse an address.
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (!it->second->isFor(*it->first)) {
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  std::function<void(ui::View&)> walk = [&](ui::View& v) {
    if (auto* web = dynamic_cast<ui::WebView*>(&v)) {
      // A view that has an engine from elsewhere is left alone.
      if (!web->engine() || pages_.count(web)) pageOf(*web).look();
    }
    for (const auto& s : v.subviews()) walk(*s);
  };
  walk(root);
}

std::string WebPages::post(ui::WebView& view, const PagePost& message) {
  Page& page = pageOf(view);
  // This only queues an unseen load, so the message arrives before that load commits and its frame
  // address defaults to the one committed until then.
  page.look();
  ui::ScriptMessage m;
  m.name = message.name;
  m.body = os::valueFromJson(message.body);
  m.frameUrl = message.frameUrl.value_or(view.committedUrl());
  m.isMainFrame = message.isMainFrame;
  host_.record("pagePost", Event{{"view", view.identifier()},
                                 {"name", m.name},
                                 {"frameUrl", m.frameUrl},
                                 {"isMainFrame", m.isMainFrame}});
  view.receiveScriptMessage(m);
  return "";
}

std::string WebPages::navigate(ui::WebView& view, const PageNavigation& action) {
  Page& page = pageOf(view);
  page.look();
  ui::NavigationAction a{action.url, action.isMainFrame, action.userInitiated};
  const ui::NavigationPolicy policy = view.decideNavigation(a);
  const bool allowed = policy == ui::NavigationPolicy::allow;
  host_.record("navigation", Event{{"view", view.identifier()},
                                   {"url", action.url},
                                   {"isMainFrame", action.isMainFrame},
                                   {"policy", allowed ? "allow" : "cancel"}});
  // An allowed subframe navigation is only recorded; the view's own page stays as it is.
  if (allowed && action.isMainFrame) {
    if (std::optional<std::string> error = loadFailure(host_, action.url)) {
      view.pageDidFail(action.url, *error);
    } else {
      view.pageDidCommit(action.url);
      view.pageDidFinish(action.url);
    }
  }
  return "";
}

}  // namespace sim
