#include "tools/quorvel-sim/expect.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/os/value.h"

namespace simtool {

namespace {

using nlohmann::json;

bool has(const json& line, const json& members) {
  for (const auto& [key, value] : members.items()) {
    auto it = line.find(key);
    if (it == line.end() || *it != value) return false;
  }
  return true;
}

json eventOf(const json& line) { return line.is_object() ? line.value("event", json()) : json(); }

std::size_t sameMembers(const json& line, const json& members) {
  std::size_t n = 0;
  for (const auto& [key, value] : members.items()) {
    auto it = line.find(key);
    if (it != line.end() && *it == value) ++n;
  }
  return n;
}

// Snapshots run to kilobytes: enough to recognise the line.
std::string shown(std::string s) {
  constexpr std::size_t kMost = 240;
  if (s.size() > kMost) s = s.substr(0, kMost) + "...";
  return s;
}
std::string shown(const json& value) {
  return shown(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string written(const Expectation& e) { return shown(e.written.empty() ? e.members.dump() : e.written); }

std::string entry(std::size_t i) { return "expect[" + std::to_string(i) + "]"; }
std::string lineNo(std::size_t j) { return "transcript line " + std::to_string(j + 1); }

// The named members that `found` lacks or holds otherwise, as `"row" is "r1", "t" is not there`.
std::string differing(const json& found, const json& members) {
  std::string out;
  for (const auto& [key, value] : members.items()) {
    auto it = found.find(key);
    if (it != found.end() && *it == value) continue;
    if (!out.empty()) out += ", ";
    out += it == found.end() ? "\"" + key + "\" is not there" : "\"" + key + "\" is " + shown(*it);
  }
  return out;
}

// The line after `from` of the same event with the most of the members, and how it differs.
std::string closest(const json& members, const std::vector<json>& transcript, std::size_t from) {
  const json* event = members.contains("event") ? &members["event"] : nullptr;
  std::optional<std::size_t> best;
  std::size_t bestScore = 0;
  for (std::size_t j = from; j < transcript.size(); ++j) {
    if (event && eventOf(transcript[j]) != *event) continue;
    std::size_t score = sameMembers(transcript[j], members);
    if (!best || score > bestScore) {
      best = j;
      bestScore = score;
    }
  }
  if (!best) return event ? "no " + event->dump() + " line follows" : "no line follows";
  return "closest: " + lineNo(*best) + ", where " + differing(transcript[*best], members);
}

bool isSnapshot(const json& line) {
  return eventOf(line) == "snapshot" && line.contains("windows") && line["windows"].is_array();
}

// Calls f(window, view) for each view of the probe's identifier, whatever its window.
template <class F>
void eachViewOfId(const json& snapshot, const Expectation& e, F f) {
  for (const json& window : snapshot["windows"]) {
    if (!window.is_object() || !window.contains("views") || !window["views"].is_array()) continue;
    for (const json& view : window["views"])
      if (view.is_object() && view.value("id", json()) == e.members["id"]) f(window, view);
  }
}

bool holds(const Expectation& e, const json& snapshot) {
  bool found = false;
  eachViewOfId(snapshot, e, [&](const json& window, const json& view) {
    found = found || (has(window, e.windowMembers) && has(view, e.members));
  });
  return found != e.absent;
}

std::string viewName(const Expectation& e, const json& window) {
  return "view " + e.members["id"].dump() + " in window " + shown(window.value("window", json()));
}

// What the snapshot shows against a probe that does not hold in it: the view it is absent for, else
// the view of its identifier with the most of its members and how that one differs.
std::string howItDiffers(const Expectation& e, const json& snapshot) {
  const json* bestWindow = nullptr;
  const json* bestView = nullptr;
  std::size_t bestScore = 0;
  eachViewOfId(snapshot, e, [&](const json& window, const json& view) {
    if (e.absent) {
      if (!bestView && has(window, e.windowMembers) && has(view, e.members)) {
        bestWindow = &window;
        bestView = &view;
      }
      return;
    }
    std::size_t score = sameMembers(view, e.members) + sameMembers(window, e.windowMembers);
    if (!bestView || score > bestScore) {
      bestWindow = &window;
      bestView = &view;
      bestScore = score;
    }
  });
  if (!bestView) return "no view " + e.members["id"].dump();
  if (e.absent) return "it, " + viewName(e, *bestWindow) + ": " + shown(*bestView);
  std::string window = differing(*bestWindow, e.windowMembers);
  std::string view = differing(*bestView, e.members);
  return viewName(e, *bestWindow) + ", where " + window + (window.empty() || view.empty() ? "" : ", ") + view;
}

// How near the snapshot comes to the probe: past every partial view once it holds.
std::size_t nearness(const Expectation& e, const json& snapshot) {
  std::size_t whole = e.members.size() + e.windowMembers.size();
  if (holds(e, snapshot)) return whole + 1;
  std::size_t best = 0;
  if (!e.absent)
    eachViewOfId(snapshot, e, [&](const json& window, const json& view) {
      best = std::max(best, sameMembers(view, e.members) + sameMembers(window, e.windowMembers));
    });
  return best;
}

std::string failure(const Expectation& e) { return e.absent ? " present though absent: " : " missing: "; }

}  // namespace

std::vector<std::string> unmetExpectations(const std::vector<Expectation>& expect,
                                           const std::vector<std::string>& lines) {
  std::vector<json> transcript;
  for (const std::string& line : lines) {
    transcript.push_back(os::jsonNestingWithinLimit(line) ? json::parse(line, nullptr, false)
                                                          : json(json::value_t::discarded));
  }
  std::vector<std::pair<std::size_t, std::string>> problems;  // by entry
  std::vector<std::optional<std::size_t>> at(expect.size());

  std::size_t from = 0;               // where the next line entry's search begins
  std::optional<std::size_t> before;  // the last line entry found

  // View entries [first, end): on the snapshot line of the entry before them, or on the first
  // snapshot line after `from` where all of them hold.
  auto probeRun = [&](std::size_t first, std::size_t end) {
    auto allHold = [&](std::size_t j) {
      if (!isSnapshot(transcript[j])) return false;
      for (std::size_t k = first; k < end; ++k)
        if (!holds(expect[k], transcript[j])) return false;
      return true;
    };
    const Expectation* previous = first > 0 ? &expect[first - 1] : nullptr;
    if (previous && previous->kind == Expectation::Kind::Line &&
        previous->members.value("event", json()) == "snapshot") {
      std::size_t line = first - 1;
      for (std::size_t k = first; k < end; ++k) {
        if (!at[line]) {
          problems.emplace_back(k, entry(k) + " not probed: " + written(expect[k]) + ": " + entry(line) +
                                       " found no snapshot line");
        } else if (holds(expect[k], transcript[*at[line]])) {
          at[k] = at[line];
        } else {
          problems.emplace_back(k, entry(k) + failure(expect[k]) + written(expect[k]) + ": the snapshot at " +
                                       lineNo(*at[line]) + " (" + entry(line) + ") has " +
                                       howItDiffers(expect[k], transcript[*at[line]]));
        }
      }
      return;
    }
    for (std::size_t j = from; j < transcript.size(); ++j) {
      if (!allHold(j)) continue;
      for (std::size_t k = first; k < end; ++k) at[k] = j;
      from = j + 1;
      before = end - 1;
      return;
    }
    std::string after = before ? " after " + lineNo(*at[*before]) + " (" + entry(*before) + ")" : "";
    std::string which = end - first == 1 ? "it" : entry(first) + " to " + entry(end - 1) + " together";
    std::string head = ": no snapshot" + after + " has " + which;
    std::optional<std::size_t> earlier;
    for (std::size_t j = 0; j < from && !earlier; ++j)
      if (allHold(j)) earlier = j;
    // The snapshot that comes nearest to the run.
    std::optional<std::size_t> closest;
    std::size_t closestScore = 0;
    for (std::size_t j = from; j < transcript.size(); ++j) {
      if (!isSnapshot(transcript[j])) continue;
      std::size_t score = 0;
      for (std::size_t k = first; k < end; ++k) score += nearness(expect[k], transcript[j]);
      if (!closest || score > closestScore) {
        closest = j;
        closestScore = score;
      }
    }
    for (std::size_t k = first; k < end; ++k) {
      if (closest && holds(expect[k], transcript[*closest])) continue;
      const Expectation& e = expect[k];
      if (earlier) {
        problems.emplace_back(k, entry(k) + " out of order: " + written(e) + head + ", but " +
                                     lineNo(*earlier) + " before it does");
      } else if (!closest) {
        problems.emplace_back(k,
                              entry(k) + failure(e) + written(e) + head + "; no \"snapshot\" line follows");
      } else {
        problems.emplace_back(k, entry(k) + failure(e) + written(e) + head +
                                     "; closest: " + lineNo(*closest) + ", which has " +
                                     howItDiffers(e, transcript[*closest]));
      }
    }
  };
  for (std::size_t i = 0; i < expect.size(); ++i) {
    const Expectation& e = expect[i];
    if (e.kind == Expectation::Kind::View) {
      std::size_t end = i;
      while (end < expect.size() && expect[end].kind == Expectation::Kind::View) ++end;
      probeRun(i, end);
      i = end - 1;
      continue;
    }
    if (e.kind != Expectation::Kind::Line) continue;
    for (std::size_t j = from; j < transcript.size() && !at[i]; ++j)
      if (has(transcript[j], e.members)) at[i] = j;
    if (at[i]) {
      from = *at[i] + 1;
      before = i;
      continue;
    }
    std::string after = before ? " after " + lineNo(*at[*before]) + " (" + entry(*before) + ")" : "";
    std::optional<std::size_t> earlier;
    for (std::size_t j = 0; j < from && !earlier; ++j)
      if (has(transcript[j], e.members)) earlier = j;
    if (earlier) {
      problems.emplace_back(i, entry(i) + " out of order: " + written(e) + ": no line" + after +
                                   " has it, but " + lineNo(*earlier) + " before it does");
    } else {
      problems.emplace_back(i, entry(i) + " missing: " + written(e) + ": no line" + after + " has it; " +
                                   closest(e.members, transcript, from));
    }
  }

  for (std::size_t i = 0; i < expect.size(); ++i) {
    const Expectation& e = expect[i];
    if (e.kind != Expectation::Kind::Absent) continue;
    std::size_t lo = 0, hi = transcript.size();
    if (!e.anywhere) {
      for (std::size_t k = i; k-- > 0;)
        if (at[k]) {
          lo = *at[k] + 1;
          break;
        }
      for (std::size_t k = i + 1; k < expect.size(); ++k)
        if (at[k]) {
          hi = *at[k];
          break;
        }
    }
    for (std::size_t j = lo; j < hi; ++j)
      if (has(transcript[j], e.members))
        problems.emplace_back(i, entry(i) + " present though absent: " + written(e) + ": " + lineNo(j) +
                                     " has it: " + shown(lines[j]));
  }

  if (!transcript.empty() && eventOf(transcript.back()) == "error") {
    bool named = false;
    for (const auto& found : at) named = named || (found && *found + 1 == transcript.size());
    if (!named)
      problems.emplace_back(expect.size(), "the run stopped at an error no entry names: " +
                                               lineNo(transcript.size() - 1) + ": " + shown(lines.back()));
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [i, text] : problems) out.push_back(std::move(text));
  return out;
}

}  // namespace simtool
