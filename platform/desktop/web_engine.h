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
//  - The interface below passes only Qt and standard types, so the module needs none of the
//    program's own code.
//  Main thread only.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

void prepareWebEngine();
WebEngine* webEngine();
// The module file webEngine() loads from now on (tests: a missing one stands for an engine that
// cannot start). Empty: the default places.
void useWebEngineModule(const std::string& path);

}  // namespace desktop

// The module's one entry, by this name.
extern "C" desktop::WebEngine* quorvel_web_engine();
