/*
 * Looks through the host's power assertions for a meeting application that keeps the display
 * awake, and takes or releases the program's own assertion. The query walks processes, then their
 * assertions, and stops at the first match. Taking and releasing share one stored id, where 0
 * means none is held; the query does not use it.
 */
#include "app/shared/power_assertions.h"

#include <nlohmann/json.hpp>
#include <string>

#include "app/shared/AVMonitor.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

namespace {
constexpr const char* kLogPrefix = "is Prevent UserIdle Display SleepOn ";
constexpr const char* kTrueType = "PreventUserIdleDisplaySleep";

std::string dump(const std::optional<os::Value>& v) {
  if (!v) return "nil";
  // Invalid UTF-8 in a process name would make the JSON library throw by default; the replace
  // handler substitutes U+FFFD instead.
  return os::valueToJson(*v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ASCII is enough: only names that lower-case to an ASCII meeting name can count.
std::string lowerCased(std::string s) {
  // Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters are not broken:
  // "Zoom.US" becomes "zoom.us".
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void print(const std::string& line) {
  if (os::Host::isInstalled()) os::Host::current().console().print(line);
}

bool isMeetingApplication(const std::string& lowerName) {
  for (const char* name : kMeetingApplications)
    if (lowerName == name) return true;
  return false;
}
}  // namespace

bool isPreventUserIdleDisplaySleepOn() {
  addLog(std::string(kLogPrefix) + "Called");
  const std::optional<os::Value> dic = avmonitor()->getSystemAssertionDic();
  const std::string text = dump(dic);
  addLog(std::string(kLogPrefix) + "return " + text);
  print(text);
  // Points into `dic`, which must live until the loops end. Null covers both a missing answer and
  // one that is not a dictionary.
  const os::Value::Dict* byProcess = dic ? dic->asDict() : nullptr;
  if (!byProcess) {
    addLog(std::string(kLogPrefix) + "return false because dic is nil");
    return false;
  }
  const std::string self = lowerCased(selfAppName());
  for (const auto& [pid, entry] : *byProcess) {
    const os::Value::Array* assertions = entry.asArray();
    // Entries of an unexpected shape are skipped, so one odd process does not end the search.
    if (!assertions) continue;
    addLog(std::string(kLogPrefix) + "success :- arr = dic?[key] as? NSArray");
    for (const os::Value& assertion : *assertions) {
      if (!assertion.asDict()) continue;
      print(dump(assertion));
      const os::Value* typeValue = assertion.find("AssertionTrueType");
      const std::string* type = typeValue ? typeValue->asString() : nullptr;
      // A missing or non-text type becomes an empty string, which fails the comparison below.
      const std::string trueType = type ? *type : std::string();
      print(trueType);
      if (trueType != kTrueType) continue;
      const os::Value* nameValue = assertion.find("Process Name");
      const std::string* processName = nameValue ? nameValue->asString() : nullptr;
      if (!processName) continue;
      print(*processName);
      const std::string name = lowerCased(*processName);
      if (name == self) continue;  // our own assertion while a timer runs
      if (isMeetingApplication(name)) {
        addLog(std::string(kLogPrefix) + "return true");
        return true;
      }
    }
  }
  addLog(std::string(kLogPrefix) + "return false");
  return false;
}

void createDisplaySleepAssertion() {
  if (!os::Host::isInstalled()) return;
  // Without this the new id would overwrite the held one, which could then no longer be released.
  releaseDisplaySleepAssertion();
  assertionIDDisableSleep = os::Host::current().power().createAssertion(
      kDisplaySleepAssertionType, kDisplaySleepAssertionLevel, kDisplaySleepAssertionName);
}

void releaseDisplaySleepAssertion() {
  // With no host installed the id is kept, not zeroed.
  if (assertionIDDisableSleep == 0 || !os::Host::isInstalled()) return;
  os::Host::current().power().releaseAssertion(assertionIDDisableSleep);
  // Zeroed so that a second call does not release the same id again.
  assertionIDDisableSleep = 0;
}

}  // namespace app
