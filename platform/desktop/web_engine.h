#pragma once
// The web engine behind the presenter's web views. Qt WebEngine lives in a module of its own
// (quorvel-webengine.so), loaded the first time a web view is shown: linked into the program, its
// libraries alone would cost the idle program some 30 MB, and its helper processes more.
//
// Promises:
//  - prepareWebEngine(), before the QApplication is made, turns Chromium's sandbox off when
//    running as root (it refuses to start sandboxed as root), and nothing else. It loads and
//    starts nothing; pages are drawn without the GPU, so Qt needs no shared OpenGL context.
//  - webEngine() loads the module on its first call and returns its engine, or nullptr when it
//    cannot (the module, Qt WebEngine's libraries or its helper process missing); the reason is
//    written to stderr once, and later calls answer at once. The module stays loaded.
//  - The engine's own diagnostics stay off the terminal unless QUORVEL_WEB_DIAGNOSTICS is set
//    (to anything but "" or "0"): from the module's load on, pages' console lines (category
//    "js") and the engine's categories are dropped, and so is what Qt says in its default
//    category until the first page has loaded or failed (the engine's start: its parameters,
//    its graphics backend); Chromium's own log lines are cut to fatal ones. The rest of the
//    program's messages go on to the handler that was installed before.
//  - Pages share one off-the-record profile, made with the first page and released with the
//    last, so no page's renderer or cache outlives the pages. When Chromium runs unsandboxed
//    (as root) its renderers are started without a zygote: with the last page gone no helper
//    process is left. Sandboxed, Chromium's two zygote processes stay for the program's life
//    (Qt WebEngine cannot stop its engine and start it again in one process).
//  - The interface below passes only Qt and standard types, so the module needs none of the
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

// What the page tells its owner; called on the main thread from Qt's events. A load that fails
// (no answer, an HTTP error) is `failed` and leaves an empty page: never one of the engine's own.
struct WebPageEvents {
  std::function<void(const std::string& url)> committed;
  std::function<void(const std::string& url)> finished;
  std::function<void(const std::string& url, const std::string& error)> failed;
  // Asked before every navigation but a main frame's "about:blank"; false refuses it.
  std::function<bool(const std::string& url, bool isMainFrame, bool userInitiated)> decide;
  // One postMessage: the body as JSON text (at most kMaxScriptMessageBytes), the posting frame's
  // address (a sub-frame's origin only: that is all its poster can prove).
  std::function<void(const std::string& name, const std::string& bodyJson, const std::string& frameUrl,
                     bool isMainFrame)>
      message;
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

// Whether the engine's own diagnostics were asked for (read afresh at each call; the module reads
// it too).
inline bool webEngineDiagnosticsAsked() {
  const char* asked = std::getenv("QUORVEL_WEB_DIAGNOSTICS");
  return asked && *asked && std::string_view(asked) != "0";
}

void prepareWebEngine();
WebEngine* webEngine();
// A page has loaded or failed for the first time: the engine's start is over, Qt's messages of
// its default category reach the terminal again.
void webEngineStarted();
// The module file webEngine() loads from now on (tests: a missing one stands for an engine that
// cannot start). Empty: the default places.
void useWebEngineModule(const std::string& path);

}  // namespace desktop

// The module's one entry, by this name.
extern "C" desktop::WebEngine* quorvel_web_engine();
