#include "app/shared/debug_log.h"

#include <mutex>
#include <optional>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

Log& Log::log() {
  static Log instance;
  return instance;
}

void Log::write(std::string_view piece) {
  std::lock_guard<std::mutex> lock(logMutex());
  const std::optional<std::string> path = DebugLogsURL;
  if (!path || !os::Host::isInstalled()) return;
  os::Host& host = os::Host::current();
  std::string error;
  if (host.files().appendToFile(*path, piece, &error)) {
    debugLogFailing = false;
    return;
  }
  // The piece is lost and the file stays as it was; a log that cannot take lines is said once.
  if (!debugLogFailing)
    host.console().printError("Debug log: " + error +
                              "; its lines are dropped until it can be written again");
  debugLogFailing = true;
}

void addLog(const std::string& text) {
  if (!os::Host::isInstalled()) return;
  const std::string time = localTimeText(os::Host::current().clock().now());
  // One write per line, so lines from several threads never tear.
  Log::log().write(time + "  -  " + text + "\n");
}

void addLogOnce(std::string& lastSaid, const std::string& text) {
  if (lastSaid == text) return;
  lastSaid = text;
  addLog(text);
}

}  // namespace app
