#include "platform/desktop/web_engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QtGlobal>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace desktop {
namespace {

struct ModuleState {
  std::string path;  // empty: the default places
  bool tried = false;
  WebEngine* engine = nullptr;
  // The engine's messages are being held back; until the first page, Qt's default ones too.
  bool filtering = false;
  bool starting = false;
  QtMessageHandler next = nullptr;
};

ModuleState& state() {
  static ModuleState s;
  return s;
}

bool engineMessage(const QMessageLogContext& context) {
  std::string_view category = context.category ? context.category : "default";
  if (category == "js" || category.rfind("qt.webengine", 0) == 0) return true;
  return category == "default" && state().starting;
}

void filterEngineMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (engineMessage(context) && type != QtFatalMsg) return;
  state().next(type, context, message);
}

std::vector<std::string> modulePlaces() {
  if (!state().path.empty()) return {state().path};
  std::vector<std::string> places;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    places.push_back((exe.parent_path() / "quorvel-webengine.so").string());
#ifdef QUORVEL_INSTALLED_WEBENGINE_MODULE
    places.push_back((exe.parent_path() / QUORVEL_INSTALLED_WEBENGINE_MODULE).lexically_normal().string());
#endif
  }
#ifdef QUORVEL_BUILT_WEBENGINE_MODULE
  places.push_back(QUORVEL_BUILT_WEBENGINE_MODULE);
#endif
  return places;
}

WebEngine* loadModule() {
  ModuleState& s = state();
  // Before the load: Qt WebEngine speaks as soon as its library is in.
  if (!s.filtering && !webEngineDiagnosticsAsked()) {
    s.filtering = true;
    s.starting = true;
    s.next = qInstallMessageHandler(filterEngineMessages);
  }
  std::string reason = "no module file";
  for (const std::string& place : modulePlaces()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(place, error)) continue;
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* text = dlerror();
      reason = text ? text : "cannot load " + place;
      continue;
    }
    auto entry = reinterpret_cast<WebEngine* (*)()>(dlsym(handle, "quorvel_web_engine"));
    if (WebEngine* engine = entry ? entry() : nullptr) return engine;
    reason = "Qt WebEngine cannot start (its helper process is missing)";
  }
  s.starting = false;
  std::fprintf(stderr, "quorvel: web views show their addresses only: %s\n", reason.c_str());
  return nullptr;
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

void prepareWebEngine() {
  // Not Qt::AA_ShareOpenGLContexts: with it Qt makes its shared OpenGL context at start-up, which
  // loads the OpenGL driver (some 60 MB under Xvfb's) into every idle program. The engine draws
  // its pages without the GPU instead (the module says so when it starts).
  // Chromium will not run sandboxed as root; an explicit choice of the caller's stands.
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

WebEngine* webEngine() {
  ModuleState& s = state();
  if (!s.tried) {
    s.tried = true;
    s.engine = loadModule();
  }
  return s.engine;
}

void webEngineStarted() { state().starting = false; }

void useWebEngineModule(const std::string& path) {
  ModuleState& s = state();
  s.path = path;
  s.tried = false;
  s.engine = nullptr;
}

}  // namespace desktop
