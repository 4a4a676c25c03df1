#pragma once
// The web engine behind the presenter's web views. The pages live in a helper process of the
// program's own (quorvel-web, tools/quorvel-web/web_helper.h), reached over a channel
// of their own (platform/desktop/web_channel.h): the program itself never maps Qt WebEngine, so
// its memory after a page is what it was before.
//
// Promises:
//  - webEngine() is the engine, or nullptr where pages cannot be shown: on a display that is
//    neither X11 nor off screen (Wayland), without the helper program, or once a helper said Qt
//    WebEngine cannot start there; the reason is written to stderr once.
//  - The helper is started with the first page and ended a minute after the last page went
//    (QUORVEL_WEB_HELPER_GRACE, in seconds from 0 to 60, shortens the minute); a page made within
//    the minute is the same helper's. A helper that ends with pages still open (a crash, a kill)
//    costs those pages: each one's owner hears `gone`, and the next page starts a fresh helper.
//    One that floods its channel (web_channel.h) is killed and costs its pages the same way.
//  - On X11 a page is the helper's own window inside the view's widget: the X server gives the
//    page its clicks, keys and wheel straight, and the page moves, resizes, hides and stacks
//    with its window. Off screen the page runs drawn nowhere and the widget shows an empty page.
//  - A page shows no JavaScript dialog: alert() returns at once, confirm() is true (so a page
//    that asks to stay when left, beforeunload, is left) and prompt() is null.
//  - A main frame's message reaches the owner only when it comes from the document the page
//    last committed (by its origin), and only from the page it names.
//  - The interface below passes only Qt and standard types, so the helper needs none of the
//    program's own code.
//  Main thread only.
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A JSON text's largest size the page may post in one message.
inline constexpr size_t kMaxScriptMessageBytes = 1024 * 1024;
// A page's address the helper tells at most: far past any real page's, while a script can make
// one of megabytes at every step of its history. A longer one is cut there, and a navigation to
// it refused.
inline constexpr size_t kMaxPageAddressBytes = 64 * 1024;

// What the page tells its owner; called on the main thread from Qt's events. A load that fails
// (no answer, an HTTP error) is `failed` and leaves an empty page: never one of the engine's own.
struct WebPageEvents {
  std::function<void(const std::string& url)> committed;
  std::function<void(const std::string& url)> finished;
  std::function<void(const std::string& url, const std::string& error)> failed;
  // Asked before every navigation but a main frame's "about:blank"; false refuses it.
  std::function<bool(const std::string& url, bool isMainFrame)> decide;
  // One postMessage: the body as JSON text (at most kMaxScriptMessageBytes), the posting frame's
  // address (a sub-frame's origin only: that is all its poster can prove).
  std::function<void(const std::string& name, const std::string& bodyJson, const std::string& frameUrl,
                     bool isMainFrame)>
      message;
  // The page is lost (its helper ended or could not start): nothing more comes from it, and no
  // evaluation still running is answered.
  std::function<void()> gone;
};

struct WebPageSettings {
  // file: addresses may be loaded and read; remote content is never reachable from local pages.
  bool fileAccess = false;
  bool mediaWithoutUserAction = true;
  // The names under window.webkit.messageHandlers; none: the page gets no bridge at all.
  std::vector<std::string> handlerNames;
  bool operator==(const WebPageSettings&) const = default;
};

// Whether a main frame may show `url` under `settings`: http and https, file: only with file
// access, and "about:blank".
bool webPageMayShow(const std::string& url, bool fileAccess);

// One page in its own widget.
class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual QWidget* widget() = 0;
  // Takes effect from the next document on.
  virtual void configure(const WebPageSettings& settings) = 0;
  virtual void load(const std::string& url, bool bypassCache) = 0;
  // Off: muted and the document's media paused; on again: what was paused plays on.
  virtual void setPlaying(bool playing) = 0;
  // Runs `script` in the main frame; `done` once with the result as JSON text (nullopt: no value,
  // as for undefined or an exception), unless the page goes first.
  virtual void evaluate(const std::string& script,
                        std::function<void(std::optional<std::string> json)> done) = 0;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual std::unique_ptr<WebPage> makePage(QWidget* parent, WebPageEvents events) = 0;
};

// Whether the engine's own diagnostics were asked for (read afresh at each call, by the helper).
inline bool webEngineDiagnosticsAsked() {
  const char* asked = std::getenv("QUORVEL_WEB_DIAGNOSTICS");
  return asked && *asked && std::string_view(asked) != "0";
}

WebEngine* webEngine();
// The helper program webEngine() starts from now on (tests: a missing one stands for pages that
// cannot be shown). Empty: the default places.
void useWebHelper(const std::string& path);

}  // namespace desktop
