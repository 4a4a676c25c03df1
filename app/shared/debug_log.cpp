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
  os::FileSystem& files = os::Host::current().files();
  if (files.appendToExistingFile(*path, piece)) return;
  files.writeFile(*path, piece);  // a piece that cannot be written either is lost
}

void addLog(const std::string& text) {
  if (!os::Host::isInstalled()) return;
  const std::string time = localTimeText(os::Host::current().clock().now());
  // One write per line, so lines from several threads never tear.
  Log::log().write(time + "  -  " + text + "\n");
}

}  // namespace app
