/*
 * Asks logind and the GNOME session manager who is holding idle or sleep off, and merges both
 * answers into one dictionary keyed by the pid as text. byProcess runs the two listings one after
 * the other on the same dictionary, so a process found by both has its entries side by side.
 * logind tells everything in one call. The session manager gives only object paths, and each is
 * then asked for its flags, client, pid and application id out of one shared time budget.
 */
#include "platform/linux/idle_inhibitors.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace linuxhost {

namespace {
constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionManagerPath = "/org/gnome/SessionManager";
constexpr const char* kInhibitorInterface = "org.gnome.SessionManager.Inhibitor";
constexpr const char* kClientInterface = "org.gnome.SessionManager.Client";
constexpr unsigned kGnomeSuspendFlag = 4;
constexpr unsigned kGnomeIdleFlag = 8;

// Compares whole items of a colon-separated list, so a longer word that merely contains `one` does
// not match. For "idle" in "sleep:idle" the first pass compares "sleep", start moves to 6, and the
// second compares "idle". The last item ends at the text's size, which puts start past it and ends
// the loop.
bool takes(const std::string& what, const std::string& one) {
  size_t start = 0;
  while (start <= what.size()) {
    size_t end = what.find(':', start);
    if (end == std::string::npos) end = what.size();
    if (what.compare(start, end - start, one) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Empty when the process has ended or the file cannot be read; the caller then falls back on
// another name. The kernel cuts this name to 15 characters.
std::string processName(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Appends and never replaces: the first entry for a pid makes the array, and a process with two
// inhibitors ends up with two dictionaries in it.
void add(os::Value::Dict& out, const std::string& pid, const char* trueType, const std::string& name) {
  os::Value& entry = out[pid];
  if (!entry.asArray()) entry = os::Value::array();
  entry.asArray()->push_back(os::Value::dict(
      {{"AssertionTrueType", os::Value::string(trueType)}, {"Process Name", os::Value::string(name)}}));
}

// The time a list has left for its next call, at most one call's time-out; a connection's making
// gets the same, so a list at most twice that (kInhibitorListMs allows it).
class Budget {
 public:
  // The steady clock keeps a change of the system's time from stretching or cutting the span.
  Budget() : until_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kInhibitorListMs)) {}
  // With 500 ms for the list and 380 gone, the next call gets 120 ms, or kBusCallTimeoutMs if that
  // is less. Past the end it is 0, not a negative number.
  int next() const {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kBusCallTimeoutMs));
  }

 private:
  std::chrono::steady_clock::time_point until_;
};

std::optional<VariantRef> ask(BusLink& bus, const Budget& budget, const char* path, const char* interface,
                              const char* method, const char* replyType) {
  // Read anew for each question, so a slow answer shortens the time of those after it.
  const int left = budget.next();
  return bus.call(kSessionManager, path, interface, method, nullptr, replyType, nullptr, nullptr, left, left);
}

// nullopt means no answer; an empty string is an answer. The text points into the reply, so it is
// copied before the reply goes.
std::optional<std::string> stringReply(BusLink& bus, const Budget& budget, const char* path,
                                       const char* method) {
  auto reply = ask(bus, budget, path, kInhibitorInterface, method, "(s)");
  if (!reply) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(reply->get(), "(&s)", &text);
  return std::string(text ? text : "");
}
}  // namespace

std::optional<os::Value> IdleInhibitors::byProcess() {
  os::Value::Dict out;
  // Both run before either result is tested; joined in one || expression, a logind answer would
  // skip the session manager. An empty dictionary thus means that nobody inhibits, nullopt that
  // nobody could be asked.
  bool logind = addLogind(out);
  bool session = addSessionManager(out);
  if (!logind && !session) return std::nullopt;
  return os::Value::dict(std::move(out));
}

bool IdleInhibitors::addLogind(os::Value::Dict& out) {
  const int left = Budget().next();
  auto reply = system_.call(kLogindService, kLogindPath, kLogindManager, "ListInhibitors", nullptr,
                            "(a(ssssuu))", nullptr, nullptr, left, left);
  if (!reply) return false;
  GVariantIter* list = nullptr;
  g_variant_get(reply->get(), "(a(ssssuu))", &list);
  const gchar *what, *who, *why, *mode;
  guint32 uid, pid;
  // The "&s" strings are borrowed from the reply, which outlives the loop, so leaving a round
  // early with `continue` leaks nothing.
  while (g_variant_iter_loop(list, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
    if (std::string(mode) != "block") continue;
    // Idle is tested first, so "sleep:idle" counts for the display, and "shutdown" gets no type
    // and is skipped.
    const char* type = takes(what, "idle")    ? kDisplaySleepTrueType
                       : takes(what, "sleep") ? kSystemSleepTrueType
                                              : nullptr;
    if (!type) continue;
    std::string name = processName(pid);
    add(out, std::to_string(pid), type, name.empty() ? std::string(who) : name);
  }
  g_variant_iter_free(list);
  return true;
}

bool IdleInhibitors::addSessionManager(os::Value::Dict& out) {
  const Budget budget;
  auto reply = ask(session_, budget, kSessionManagerPath, kSessionManager, "GetInhibitors", "(ao)");
  if (!reply) return false;
  GVariantIter* list = nullptr;
  g_variant_get(reply->get(), "(ao)", &list);
  const gchar* path = nullptr;
  while (g_variant_iter_loop(list, "&o", &path)) {
    auto flagsReply = ask(session_, budget, path, kInhibitorInterface, "GetFlags", "(u)");
    // An inhibitor that does not answer is passed over, and what was gathered so far is kept.
    if (!flagsReply) continue;
    guint32 flags = 0;
    g_variant_get(flagsReply->get(), "(u)", &flags);
    // Flags 12 (8 + 4) count for the display, 4 alone for the system, and 1 for neither.
    const char* type = (flags & kGnomeIdleFlag)      ? kDisplaySleepTrueType
                       : (flags & kGnomeSuspendFlag) ? kSystemSleepTrueType
                                                     : nullptr;
    if (!type) continue;
    // Stays "0" also when the client or its pid cannot be had, so all such inhibitors share one
    // array.
    std::string pid = "0";
    if (auto client = ask(session_, budget, path, kInhibitorInterface, "GetClientId", "(o)")) {
      const gchar* clientPath = nullptr;
      g_variant_get(client->get(), "(&o)", &clientPath);
      if (clientPath && std::string(clientPath) != "/") {
        if (auto process = ask(session_, budget, clientPath, kClientInterface, "GetUnixProcessId", "(u)")) {
          guint32 number = 0;
          g_variant_get(process->get(), "(u)", &number);
          if (number) pid = std::to_string(number);
        }
      }
    }
    // A missing application id costs only the name; the entry is still added.
    add(out, pid, type, stringReply(session_, budget, path, "GetAppId").value_or(""));
  }
  g_variant_iter_free(list);
  return true;
}

}  // namespace linuxhost
