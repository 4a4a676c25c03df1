/*
 * Turns the JSON text of a scenario into a Scenario value, or into one line of error text. The
 * text passes a nesting check and the JSON parser, then `scenario` walks the top-level members and
 * hands the nested ones to readers for their shape. Readers receive a value together with its
 * dotted position in the document, so a message can point at "steps[2].key.code". The first
 * problem throws and ends the read; parseScenario turns the throw into nullopt and a message. The
 * readers share no state, but the time zone has to be read before "start" and "steps", whose wall
 * times depend on it.
 */
#include "tools/quorvel-sim/scenario.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>

#include "platform/os/calendar.h"
#include "platform/os/value.h"
#include "platform/ui/event.h"

namespace simtool {

namespace {

// Ordered, so a settings object is stored in the file's key order.
using json = nlohmann::ordered_json;

// Thrown inside this file only; parseScenario turns it into the error text.
struct Malformed {
  // The finished message, position prefix included; parseScenario hands it on unchanged.
  std::string text;
};

// An empty path stands for the document itself and adds no prefix, while fail("locale", "must not
// be empty") gives "locale: must not be empty". Because it does not return, callers use the
// checked value right after the test without an else branch.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw Malformed{path.empty() ? what : path + ": " + what};
}

// At the top level the path is empty and no dot is written: ("", "start") gives "start",
// ("steps[0]", "key") gives "steps[0].key". Keys are not escaped, so a file key shows up as
// "files.~/a.txt".
std::string member(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}
// Counts from zero: "steps[2]" is the third step.
std::string item(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Catches misspelt optional keys, which `find` would report as absent and which would then
// silently leave a default in place. The value must already be known to be an object, since
// it.key() throws for a list.
void onlyKeys(const json& object, const std::string& path, std::initializer_list<const char*> keys) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) fail(path, "unknown key \"" + it.key() + "\"");
  }
}

// Hands back the same reference, so the check can wrap an expression, as in object((*v)[i], ip),
// without copying the value.
const json& object(const json& j, const std::string& path) {
  if (!j.is_object()) fail(path, "must be an object");
  return j;
}

const json& array(const json& j, const std::string& path) {
  if (!j.is_array()) fail(path, "must be a list");
  return j;
}

// An empty string passes; a caller that needs more, such as "locale", checks for it itself.
std::string text(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "must be a string");
  return j.get<std::string>();
}

bool boolean(const json& j, const std::string& path) {
  if (!j.is_boolean()) fail(path, "must be true or false");
  return j.get<bool>();
}

// Whole numbers and fractions both pass. JSON text cannot spell infinity or NaN, but parseScenario
// also accepts documents built in code, which can hold them.
double number(const json& j, const std::string& path) {
  if (!j.is_number()) fail(path, "must be a number");
  double v = j.get<double>();
  if (!std::isfinite(v)) fail(path, "must be a finite number");
  return v;
}

long long integer(const json& j, const std::string& path, long long lo, long long hi) {
  if (!j.is_number_integer() && !j.is_number_unsigned()) fail(path, "must be an integer");
  // Has to come before the signed read: 18446744073709551615 would become -1 there, which a range
  // with a negative `lo`, like that of "level", would let through. The cast needs `hi` to be zero
  // or more, as it is in the calls here.
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(hi))
    fail(path, "must be at most " + std::to_string(hi));
  long long v = j.get<long long>();
  if (v < lo || v > hi) fail(path, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// nullptr means the key is missing. A key written with null is present and is returned, so
// "locale": null fails the string check instead of counting as left out. The pointer refers into
// the document.
const json* find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The message carries the position of the enclosing object, since the member has none:
// `steps[0].key: "code" is required`.
const json& required(const json& object, const std::string& path, const char* key) {
  const json* j = find(object, key);
  if (!j) fail(path, "\"" + std::string(key) + "\" is required");
  return *j;
}

// Reads the text as local time in `zone`, so the same text names a different instant under another
// "timeZone".
os::Date wallTime(const json& j, const std::string& path, const std::string& zone) {
  std::string s = text(j, path);
  auto d = parseWallTime(s, zone);
  if (!d) fail(path, "\"" + s + "\" is not a local time \"yyyy-MM-dd HH:mm:ss\"");
  return *d;
}

// The origin may be negative or fractional; only the size has to be above zero. A bad element is
// reported by its index: [0, 0, "a", 5] at "screens[0]" fails at "screens[0][2]".
ui::Rect rect(const json& j, const std::string& path) {
  if (!j.is_array() || j.size() != 4) fail(path, "must be [x, y, width, height]");
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = number(j[i], item(path, i));
  if (v[2] <= 0 || v[3] <= 0) fail(path, "width and height must be positive");
  return ui::Rect(v[0], v[1], v[2], v[3]);
}

// Leaving "screens" out is allowed by the callers, but a list that is written must hold a screen.
std::vector<ui::Rect> screens(const json& j, const std::string& path) {
  array(j, path);
  if (j.empty()) fail(path, "needs at least one screen");
  std::vector<ui::Rect> out;
  for (std::size_t i = 0; i < j.size(); ++i) out.push_back(rect(j[i], item(path, i)));
  return out;
}

// Assigns just the members that the JSON names; the rest of the patch keeps its defaults.
// `withScreens` is true for a "machine" step and false for the top-level "machine", because there
// the screens are a separate member of the scenario.
MachinePatch machine(const json& j, const std::string& path, bool withScreens) {
  object(j, path);
  if (withScreens) {
    onlyKeys(j, path,
             {"frontApplication", "runningApplications", "installedApplications", "microphoneInUse",
              "cameraInUse", "assertions", "browsers", "screens"});
  } else {
    onlyKeys(j, path,
             {"frontApplication", "runningApplications", "installedApplications", "microphoneInUse",
              "cameraInUse", "assertions", "browsers"});
  }
  MachinePatch m;
  // Finds nothing when `withScreens` is false, as onlyKeys has already refused the key.
  if (const json* v = find(j, "screens")) m.screens = screens(*v, member(path, "screens"));
  if (const json* v = find(j, "frontApplication"))
    m.frontApplication = text(*v, member(path, "frontApplication"));
  if (const json* v = find(j, "runningApplications")) {
    std::string p = member(path, "runningApplications");
    array(*v, p);
    // Collected locally and assigned as a whole, so an empty list in the JSON is still an
    // assignment and not the same as a missing key.
    std::vector<sim::MachineApplication> apps;
    for (std::size_t i = 0; i < v->size(); ++i) {
      std::string ip = item(p, i);
      const json& a = object((*v)[i], ip);
      onlyKeys(a, ip, {"name", "path", "pid", "bundleIdentifier", "windowClass", "executable"});
      sim::MachineApplication app;
      app.path = text(required(a, ip, "path"), member(ip, "path"));
      if (const json* n = find(a, "name")) app.name = text(*n, member(ip, "name"));
      // The upper bound fits in an int, so the cast keeps the value. The pid and the path are
      // required; the other members may be left out.
      app.pid = static_cast<int>(integer(required(a, ip, "pid"), member(ip, "pid"), 1, 99999999));
      if (const json* b = find(a, "bundleIdentifier"))
        app.bundleIdentifier = text(*b, member(ip, "bundleIdentifier"));
      if (const json* c = find(a, "windowClass")) app.windowClass = text(*c, member(ip, "windowClass"));
      if (const json* e = find(a, "executable")) app.executable = text(*e, member(ip, "executable"));
      apps.push_back(std::move(app));
    }
    m.runningApplications = std::move(apps);
  }
  if (const json* v = find(j, "installedApplications")) {
    std::string p = member(path, "installedApplications");
    array(*v, p);
    std::vector<os::InstalledApplication> apps;
    for (std::size_t i = 0; i < v->size(); ++i) {
      std::string ip = item(p, i);
      const json& a = object((*v)[i], ip);
      onlyKeys(a, ip, {"name", "path"});
      // The path comes first in the initializer although the key list names it second. Braces
      // evaluate left to right, so an entry lacking both is reported for "path".
      apps.push_back({text(required(a, ip, "path"), member(ip, "path")),
                      text(required(a, ip, "name"), member(ip, "name"))});
    }
    m.installedApplications = std::move(apps);
  }
  if (const json* v = find(j, "microphoneInUse"))
    m.microphoneInUse = boolean(*v, member(path, "microphoneInUse"));
  if (const json* v = find(j, "cameraInUse")) m.cameraInUse = boolean(*v, member(path, "cameraInUse"));
  if (const json* v = find(j, "assertions")) {
    std::string p = member(path, "assertions");
    array(*v, p);
    std::vector<sim::MachineAssertion> list;
    for (std::size_t i = 0; i < v->size(); ++i) {
      std::string ip = item(p, i);
      const json& a = object((*v)[i], ip);
      onlyKeys(a, ip, {"process", "type", "pid"});
      sim::MachineAssertion as;
      as.process = text(required(a, ip, "process"), member(ip, "process"));
      as.type = text(required(a, ip, "type"), member(ip, "type"));
      if (const json* pid = find(a, "pid"))
        as.pid = static_cast<int>(integer(*pid, member(ip, "pid"), 1, 99999999));
      list.push_back(std::move(as));
    }
    m.assertions = std::move(list);
  }
  if (const json* v = find(j, "browsers")) {
    std::string p = member(path, "browsers");
    object(*v, p);
    std::map<std::string, std::string> browsers;
    // The keys here are data, not a fixed set, so there is no onlyKeys call; a non-string value is
    // reported under its own key.
    for (auto it = v->begin(); it != v->end(); ++it)
      browsers[it.key()] = text(it.value(), member(p, it.key()));
    m.browsers = std::move(browsers);
  }
  return m;
}

sim::Route route(const json& j, const std::string& path) {
  object(j, path);
  onlyKeys(j, path, {"method", "url", "status", "body", "error", "delay"});
  sim::Route r;
  if (const json* v = find(j, "method")) r.method = text(*v, member(path, "method"));
  r.url = text(required(j, path, "url"), member(path, "url"));
  // A route either fails or responds, so "error" next to "status" or "body" is refused, whatever
  // their values. "delay" may accompany either form.
  if (const json* v = find(j, "error")) {
    if (find(j, "status") || find(j, "body"))
      fail(path, "a route with \"error\" has no \"status\" or \"body\"");
    r.error = text(*v, member(path, "error"));
  }
  if (const json* v = find(j, "status"))
    r.status = static_cast<int>(integer(*v, member(path, "status"), 100, 599));
  if (const json* v = find(j, "body")) r.body = text(*v, member(path, "body"));
  // Zero is accepted; -0.5 fails with "network[0].delay: must not be negative".
  if (const json* v = find(j, "delay")) {
    r.delay = number(*v, member(path, "delay"));
    if (r.delay < 0) fail(member(path, "delay"), "must not be negative");
  }
  return r;
}

// "result" and "error" exclude each other, but both may be left out, in which case the answer
// keeps its defaults for them.
sim::ScriptAnswer scriptAnswer(const json& j, const std::string& path) {
  object(j, path);
  onlyKeys(j, path, {"startsWith", "result", "error"});
  sim::ScriptAnswer a;
  a.startsWith = text(required(j, path, "startsWith"), member(path, "startsWith"));
  const json* result = find(j, "result");
  const json* error = find(j, "error");
  if (result && error) fail(path, "an answer has at most one of \"result\" and \"error\"");
  // Going through text carries the value from the ordered JSON type to plain nlohmann::json, whose
  // objects sort their keys, so the file's key order is dropped here.
  if (result) a.result = nlohmann::json::parse(result->dump());
  if (error) a.error = text(*error, member(path, "error"));
  return a;
}

// "~/rest" or "<appSupport>/rest"; with `allowBase`, an empty rest names the base folder itself.
MachinePath machinePath(const std::string& text, const std::string& path, bool allowBase) {
  MachinePath m;
  std::string rest;
  // rfind with position 0 tests for a prefix: it can match nowhere but at the start.
  if (text.rfind("~/", 0) == 0) {
    m.base = MachinePath::Base::Home;
    rest = text.substr(2);
  } else if (text.rfind("<appSupport>/", 0) == 0) {
    m.base = MachinePath::Base::AppSupport;
    // 13 is the length of "<appSupport>/", slash included, so `rest` has no leading slash.
    rest = text.substr(13);
  } else {
    fail(path, "a path begins with \"~/\" or \"<appSupport>/\"");
  }
  // Lets an "answerPanel" step choose the base folder: "~/" gives Home with an empty relative
  // path. Without `allowBase` the empty rest goes on to the loop, which refuses its empty first
  // component.
  if (allowBase && rest.empty()) return m;
  // Each component must name something below the base.
  std::size_t at = 0;
  // Takes one component per turn: "a/b" yields "a", then "b", which has no slash after it and ends
  // the loop. "a//b", "/a" and "a/" each produce an empty component and fail, and refusing ".."
  // keeps the path from climbing out of its base.
  while (true) {
    std::size_t slash = rest.find('/', at);
    std::string part = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part.empty() || part == "." || part == "..") fail(path, "the path must name a file below its folder");
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  m.relative = rest;
  return m;
}

FileEntry file(const std::string& key, const json& value, const std::string& path) {
  FileEntry f;
  // FileEntry derives from MachinePath; the cast assigns that base part alone and leaves `text`
  // for the next line. The base folder itself is not allowed, since a file needs a name.
  static_cast<MachinePath&>(f) = machinePath(key, path, false);
  f.text = text(value, path);
  return f;
}

// Combines the names as bits, so their order and repeats make no difference: ["shift", "command",
// "shift"] equals ["command", "shift"]. An empty list gives 0.
uint64_t modifiers(const json& j, const std::string& path) {
  array(j, path);
  uint64_t flags = 0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    std::string name = text(j[i], item(path, i));
    if (name == "command") {
      flags |= ui::ModifierFlags::command;
    } else if (name == "shift") {
      flags |= ui::ModifierFlags::shift;
    } else if (name == "control") {
      flags |= ui::ModifierFlags::control;
    } else if (name == "option") {
      flags |= ui::ModifierFlags::option;
    } else {
      fail(item(path, i), "\"" + name + "\" is not one of command, shift, control, option");
    }
  }
  return flags;
}

Step step(const json& j, const std::string& path, const std::string& zone) {
  object(j, path);
  // The single key picks the kind of step, and the reads from begin() just below depend on there
  // being one.
  if (j.size() != 1) fail(path, "a step is an object with one key");
  Step s;
  s.name = j.begin().key();
  const json& v = j.begin().value();
  std::string p = member(path, s.name);
  // These three differ in kind alone and share `seconds`; zero is accepted.
  if (s.name == "advance" || s.name == "sleep" || s.name == "reboot") {
    s.kind = s.name == "advance" ? Step::Kind::Advance
             : s.name == "sleep" ? Step::Kind::Sleep
                                 : Step::Kind::Reboot;
    s.seconds = number(v, p);
    if (s.seconds < 0) fail(p, "must not be negative");
  } else if (s.name == "advanceTo" || s.name == "setClock") {
    s.kind = s.name == "advanceTo" ? Step::Kind::AdvanceTo : Step::Kind::SetClock;
    // Both kinds keep their target in `until`, an instant already resolved with the scenario's
    // zone.
    s.until = wallTime(v, p, zone);
  } else if (s.name == "click") {
    s.kind = Step::Kind::Click;
    s.text = text(v, p);
  } else if (s.name == "close") {
    s.kind = Step::Kind::Close;
    s.text = text(v, p);
  } else if (s.name == "type") {
    s.kind = Step::Kind::Type;
    object(v, p);
    onlyKeys(v, p, {"into", "text"});
    s.into = text(required(v, p, "into"), member(p, "into"));
    s.text = text(required(v, p, "text"), member(p, "text"));
  } else if (s.name == "choose") {
    s.kind = Step::Kind::Choose;
    object(v, p);
    onlyKeys(v, p, {"popup", "title"});
    // Reuses the fields of "type": `into` holds the popup and `text` the title to pick.
    s.into = text(required(v, p, "popup"), member(p, "popup"));
    s.text = text(required(v, p, "title"), member(p, "title"));
  } else if (s.name == "key") {
    s.kind = Step::Kind::Key;
    object(v, p);
    onlyKeys(v, p, {"code", "modifiers"});
    // The range matches uint16_t exactly, so the cast loses nothing.
    s.keyCode = static_cast<uint16_t>(integer(required(v, p, "code"), member(p, "code"), 0, 0xFFFF));
    if (const json* m = find(v, "modifiers")) s.modifierFlags = modifiers(*m, member(p, "modifiers"));
  } else if (s.name == "answerAlert") {
    s.kind = Step::Kind::AnswerAlert;
    s.answer = static_cast<int>(integer(v, p, 0, 1000));
  } else if (s.name == "answerPanel") {
    s.kind = Step::Kind::AnswerPanel;
    object(v, p);
    onlyKeys(v, p, {"path", "cancel"});
    const json* answer = find(v, "path");
    const json* cancel = find(v, "cancel");
    // The two negations are equal when both keys are there or both are missing, so exactly one key
    // gets past this line.
    if (!answer == !cancel) fail(p, "an answer has one of \"path\" and \"cancel\"");
    if (answer) {
      s.panelPath = machinePath(text(*answer, member(p, "path")), member(p, "path"), true);
    } else if (!boolean(*cancel, member(p, "cancel"))) {
      fail(member(p, "cancel"), "must be true");
    }
  } else if (s.name == "machine") {
    s.kind = Step::Kind::Machine;
    s.machine = machine(v, p, true);
  } else if (s.name == "statusItem") {
    s.kind = Step::Kind::StatusItemClick;
    if (text(v, p) != "click") fail(p, "must be \"click\"");
  } else if (s.name == "snapshot") {
    s.kind = Step::Kind::Snapshot;
    if (!boolean(v, p)) fail(p, "must be true");
  } else if (s.name == "pagePosts") {
    s.kind = Step::Kind::PagePosts;
    object(v, p);
    onlyKeys(v, p, {"view", "name", "body", "frameUrl", "isMainFrame"});
    if (const json* w = find(v, "view")) s.view = text(*w, member(p, "view"));
    s.post.name = text(required(v, p, "name"), member(p, "name"));
    // "body" must be present but may be any JSON value, null included, because `required` looks at
    // the key alone.
    s.post.body = nlohmann::json::parse(required(v, p, "body").dump());
    if (const json* f = find(v, "frameUrl")) s.post.frameUrl = text(*f, member(p, "frameUrl"));
    if (const json* m = find(v, "isMainFrame")) s.post.isMainFrame = boolean(*m, member(p, "isMainFrame"));
  } else if (s.name == "pageNavigates") {
    s.kind = Step::Kind::PageNavigates;
    object(v, p);
    onlyKeys(v, p, {"view", "url", "isMainFrame", "userInitiated"});
    if (const json* w = find(v, "view")) s.view = text(*w, member(p, "view"));
    s.navigation.url = text(required(v, p, "url"), member(p, "url"));
    if (const json* m = find(v, "isMainFrame"))
      s.navigation.isMainFrame = boolean(*m, member(p, "isMainFrame"));
    if (const json* u = find(v, "userInitiated"))
      s.navigation.userInitiated = boolean(*u, member(p, "userInitiated"));
  } else if (s.name == "terminate") {
    s.kind = Step::Kind::Terminate;
    // Two spellings are accepted: true for a plain terminate, and the string "endSession", which
    // also sets the flag. false is refused, as a step that does nothing.
    if (v.is_string()) {
      if (v.get<std::string>() != "endSession") fail(p, "must be true or \"endSession\"");
      s.endSession = true;
    } else if (!v.is_boolean() || !v.get<bool>()) {
      fail(p, "must be true or \"endSession\"");
    }
  } else {
    fail(path, "unknown step \"" + s.name + "\"");
  }
  return s;
}

// A member list compares as a plain object: the order of keys does not matter.
nlohmann::json members(const json& j, const std::string& path) {
  object(j, path);
  // An empty object would state nothing to compare.
  if (j.empty()) fail(path, "names no member");
  return nlohmann::json::parse(j.dump());
}

// The members are the snapshot's own: the view's ("id" as "view") and its window's.
Expectation viewProbe(const json& j, const std::string& path) {
  onlyKeys(j, path, {"view", "class", "text", "hidden", "enabled", "window", "frame", "level", "absent"});
  Expectation e;
  e.kind = Expectation::Kind::View;
  // Keeps the entry as it was written, in the scenario's key order. The `replace` handler
  // substitutes invalid UTF-8, where the default handler would throw.
  e.written = j.dump(-1, ' ', false, json::error_handler_t::replace);
  e.members = nlohmann::json::object();
  e.windowMembers = nlohmann::json::object();
  // Dereferenced without a test: `expectation` calls this function after it has found "view".
  e.members["id"] = text(*find(j, "view"), member(path, "view"));
  for (const char* key : {"class", "text"})
    if (const json* v = find(j, key)) e.members[key] = text(*v, member(path, key));
  for (const char* key : {"hidden", "enabled"})
    if (const json* v = find(j, key)) e.members[key] = boolean(*v, member(path, key));
  if (const json* v = find(j, "window")) e.windowMembers["window"] = text(*v, member(path, "window"));
  if (const json* v = find(j, "frame")) {
    std::string p = member(path, "frame");
    if (!v->is_array() || v->size() != 4) fail(p, "must be [x, y, width, height]");
    // The numbers are checked and their results dropped. Unlike `rect`, a probe may name a zero or
    // negative size, and the stored list is the JSON as written, so whole numbers stay whole
    // numbers.
    for (std::size_t i = 0; i < 4; ++i) number((*v)[i], item(p, i));
    e.windowMembers["frame"] = nlohmann::json::parse(v->dump());
  }
  if (const json* v = find(j, "level"))
    e.windowMembers["level"] =
        integer(*v, member(path, "level"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // Here "absent" is a boolean; in an entry without "view" it is an object of members.
  if (const json* v = find(j, "absent")) e.absent = boolean(*v, member(path, "absent"));
  return e;
}

Expectation expectation(const json& j, const std::string& path) {
  object(j, path);
  // "view" decides the form before anything else, so an entry with both "view" and "line" is
  // reported as having the unknown key "line".
  if (find(j, "view")) return viewProbe(j, path);
  onlyKeys(j, path, {"line", "absent", "anywhere"});
  const json* line = find(j, "line");
  const json* absent = find(j, "absent");
  // Passes when exactly one of the two is there, by the same comparison of negations as in an
  // "answerPanel" step.
  if (!line == !absent) fail(path, "an entry has one of \"line\", \"absent\" and \"view\"");
  Expectation e;
  // Holds just the member object, without the "line" or "absent" around it, whereas a view probe
  // keeps its whole entry.
  e.written = (line ? *line : *absent).dump(-1, ' ', false, json::error_handler_t::replace);
  if (line) {
    e.members = members(*line, member(path, "line"));
    // Refused for a "line" entry even when its value is false.
    if (find(j, "anywhere")) fail(path, "\"anywhere\" goes with \"absent\"");
  } else {
    e.kind = Expectation::Kind::Absent;
    e.members = members(*absent, member(path, "absent"));
    if (const json* v = find(j, "anywhere")) e.anywhere = boolean(*v, member(path, "anywhere"));
  }
  return e;
}

Scenario scenario(const json& doc) {
  if (!doc.is_object()) fail("", "a scenario is a JSON object");
  onlyKeys(doc, "",
           {"timeZone", "locale", "start", "screens", "settings", "defaults", "files", "network", "machine",
            "scriptResults", "steps", "record", "expect"});
  Scenario s;
  if (const json* v = find(doc, "timeZone")) {
    s.timeZone = text(*v, "timeZone");
    // Checked here so that a bad zone is reported as such, before `start` is read with it.
    if (!os::isKnownTimeZone(s.timeZone)) fail("timeZone", "\"" + s.timeZone + "\" is not a known time zone");
  }
  if (const json* v = find(doc, "locale")) {
    s.locale = text(*v, "locale");
    if (s.locale.empty()) fail("locale", "must not be empty");
  }
  // The one top-level member that must be written.
  s.start = wallTime(required(doc, "", "start"), "start", s.timeZone);
  if (const json* v = find(doc, "screens")) s.screens = screens(*v, "screens");
  if (const json* v = find(doc, "settings")) {
    if (v->is_object()) {
      // An object becomes compact text with its keys in the file's order.
      s.settings = v->dump(-1, ' ', false, json::error_handler_t::replace);
    } else if (v->is_string()) {
      // A string is taken as it stands, without checking that it holds JSON, so a scenario can
      // supply settings text that does not parse.
      s.settings = v->get<std::string>();
    } else {
      fail("settings", "must be an object or a string");
    }
  }
  if (const json* v = find(doc, "defaults")) {
    object(*v, "defaults");
    // Appending keeps the defaults in the order in which the scenario lists them.
    for (auto it = v->begin(); it != v->end(); ++it)
      s.defaults.emplace_back(it.key(), nlohmann::json::parse(it.value().dump()));
  }
  if (const json* v = find(doc, "files")) {
    object(*v, "files");
    for (auto it = v->begin(); it != v->end(); ++it)
      s.files.push_back(file(it.key(), it.value(), member("files", it.key())));
  }
  if (const json* v = find(doc, "network")) {
    array(*v, "network");
    for (std::size_t i = 0; i < v->size(); ++i) s.routes.push_back(route((*v)[i], item("network", i)));
  }
  if (const json* v = find(doc, "scriptResults")) {
    array(*v, "scriptResults");
    for (std::size_t i = 0; i < v->size(); ++i)
      s.scriptResults.push_back(scriptAnswer((*v)[i], item("scriptResults", i)));
  }
  if (const json* v = find(doc, "machine")) s.machine = machine(*v, "machine", false);
  if (const json* v = find(doc, "steps")) {
    array(*v, "steps");
    for (std::size_t i = 0; i < v->size(); ++i)
      s.steps.push_back(step((*v)[i], item("steps", i), s.timeZone));
  }
  // "afterStartUp" is accepted but assigns nothing, so it means the same as leaving "record" out.
  if (const json* v = find(doc, "record")) {
    std::string r = text(*v, "record");
    if (r == "fromLaunch") {
      s.record = Scenario::Record::FromLaunch;
    } else if (r != "afterStartUp") {
      fail("record", "must be \"fromLaunch\" or \"afterStartUp\"");
    }
  }
  if (const json* v = find(doc, "expect")) {
    array(*v, "expect");
    // Makes the list exist before it is filled, so "expect": [] stays distinguishable from a
    // scenario without "expect".
    s.expect.emplace();
    for (std::size_t i = 0; i < v->size(); ++i) s.expect->push_back(expectation((*v)[i], item("expect", i)));
  }
  return s;
}

}  // namespace

// The fixed en_US_POSIX locale keeps the reading independent of the scenario's own "locale".
// nullopt when the formatter cannot read the text.
std::optional<os::Date> parseWallTime(const std::string& text, const std::string& zone) {
  return os::DateFormatter("yyyy-MM-dd HH:mm:ss", zone, "en_US_POSIX").date(text);
}

// `error` may be null, and is left untouched on success. Malformed does not derive from
// std::exception, so it needs its own handler; the second one covers what the libraries throw,
// such as dump() on invalid UTF-8 in a document built in code.
std::optional<Scenario> parseScenario(const nlohmann::ordered_json& document, std::string* error) {
  try {
    return scenario(document);
  } catch (const Malformed& m) {
    if (error) *error = m.text;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return std::nullopt;
}

std::optional<Scenario> parseScenarioText(std::string_view text, std::string* error) {
  // Comes before the parse because the readers later call dump(), which recurses once per nesting
  // level.
  if (!os::jsonNestingWithinLimit(text)) {
    if (error) *error = std::string("not JSON: ") + os::kTooDeepText;
    return std::nullopt;
  }
  json doc;
  try {
    // Passing the two ends means the view need not be null-terminated. A syntax error gets the
    // prefix "not JSON: ", which sets it apart from well-formed JSON of the wrong shape.
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    if (error) *error = std::string("not JSON: ") + e.what();
    return std::nullopt;
  }
  return parseScenario(doc, error);
}

}  // namespace simtool
