/*
 * Keeps the last request loaded and carries traffic between the program and the attached engine.
 * Loads and scripts go out to the engine; script messages, navigation questions and finish or
 * failure reports come back through callables that may be unset. A load with no engine attached is
 * just recorded.
 */
#include "platform/ui/web_view.h"

#include <utility>

#include "platform/os/runloop.h"

namespace ui {

WebView::~WebView() = default;

void WebView::load(UrlRequest request) {
  os::assertMainThread("WebView::load");
  request_ = std::move(request);
  ++loads_;
  stopped_ = false;
  // The engine is told last, so one that reads request() or pageStopped() inside viewDidLoad()
  // sees the new load.
  if (engine_) engine_->viewDidLoad();
}

bool WebView::isPlaying() const { return !request_.url.empty() && request_.url != kBlankPageAddress; }

void WebView::addScriptMessageHandler(const std::string& name,
                                      std::function<void(const ScriptMessage&)> handler) {
  os::assertMainThread("WebView::addScriptMessageHandler");
  handlers_[name] = std::move(handler);
}

// Erasing a name that was never added does nothing.
void WebView::removeScriptMessageHandler(const std::string& name) { handlers_.erase(name); }

std::vector<std::string> WebView::scriptMessageHandlerNames() const {
  std::vector<std::string> names;
  // The map is ordered, so the names come out sorted, not in the order they were added.
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(ScriptResult)> done) {
  os::assertMainThread("WebView::evaluateJavaScript");
  if (engine_) {
    engine_->evaluate(script, std::move(done));
    return;
  }
  if (!done) return;
  os::DispatchQueue::main().async([done = std::move(done)] {
    done(ScriptResult{std::nullopt, kNoPageError});
  });
}

void WebView::receiveScriptMessage(const ScriptMessage& message) {
  auto it = handlers_.find(message.name);
  // A name can be registered with an empty function; calling that would throw, so it counts as no
  // handler.
  if (it == handlers_.end() || !it->second) return;
  // A handler may remove itself.
  auto handler = it->second;
  handler(message);
}

NavigationPolicy WebView::decideNavigation(const NavigationAction& action) const {
  return navigationDecider ? navigationDecider(action) : NavigationPolicy::allow;
}

void WebView::pageDidFinish(const std::string& url) {
  if (didFinishNavigation) didFinishNavigation(url);
}

void WebView::pageDidFail(const std::string& url, const std::string& error) {
  if (didFailNavigation) didFailNavigation(url, error);
}

}  // namespace ui
