/*
 * Checks a recorded transcript against a scenario's expectations and words each miss for a reader.
 * Check parses the lines up front, then walks the entries in order: line entries and runs of view
 * entries search forward from from_, and a match stores its line index in at_ and moves from_ past
 * it. Absent entries wait for a second pass, because matches on both sides of them bound their
 * range. Problems carry their entry's index and are sorted by it at the end. The free functions
 * compare members and choose the nearest miss to quote.
 */
#include "tools/quorvel-sim/expect.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/os/value.h"

namespace simtool {

namespace {

using nlohmann::json;

// Members that `members` does not name are ignored. find() on a value that is not an object gives
// end(), so a line that did not parse fails at the first named member.
bool has(const json& line, const json& members) {
  for (const auto& [key, value] : members.items()) {
    auto it = line.find(key);
    if (it == line.end() || *it != value) return false;
  }
  return true;
}

// Null stands for a line without an event; value() would throw on anything but an object, hence
// the test first.
json eventOf(const json& line) { return line.is_object() ? line.value("event", json()) : json(); }

// The score for near misses: line {"a":1,"b":2} against members {"a":1,"b":3,"c":4} gives 1.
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
  // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default handler
  // would make dump() throw.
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
  // When the entry names an event, lines of other events are not candidates, however many other
  // members they share.
  const json* event = members.contains("event") ? &members["event"] : nullptr;
  std::optional<std::size_t> best;
  std::size_t bestScore = 0;
  for (std::size_t j = from; j < transcript.size(); ++j) {
    if (event && eventOf(transcript[j]) != *event) continue;
    std::size_t score = sameMembers(transcript[j], members);
    // The strict comparison keeps the earliest of equals: scores 1, 2, 2 choose the second line.
    // The first candidate is taken even with score 0.
    if (!best || score > bestScore) {
      best = j;
      bestScore = score;
    }
  }
  if (!best) return event ? "no " + event->dump() + " line follows" : "no line follows";
  return "closest: " + lineNo(*best) + ", where " + differing(transcript[*best], members);
}

bool isSnapshot(const json& line) {
  // The event test must come first: it is false for lines that are not objects, and the const []
  // needs a key that is there, which contains() ensures.
  return eventOf(line) == "snapshot" && line.contains("windows") && line["windows"].is_array();
}

// Calls f(window, view) for each view of the probe's identifier, whatever its window.
template <class F>
void eachViewOfId(const json& snapshot, const Expectation& e, F f) {
  // A view entry must name "id", since at() throws without it. Windows and views of the wrong
  // shape are passed over silently.
  auto windows = snapshot.find("windows");
  if (windows == snapshot.end() || !windows->is_array()) return;
  for (const json& window : *windows) {
    if (!window.is_object() || !window.contains("views") || !window["views"].is_array()) continue;
    for (const json& view : window["views"])
      if (view.is_object() && view.value("id", json()) == e.members.at("id")) f(window, view);
  }
}

// Window members and view members must be met by one window and a view inside it, not by two
// different windows. An absent entry also holds in a line that has no windows at all, so allHold
// tests isSnapshot before calling this.
bool holds(const Expectation& e, const json& snapshot) {
  bool found = false;
  eachViewOfId(snapshot, e, [&](const json& window, const json& view) {
    found = found || (has(window, e.windowMembers) && has(view, e.members));
  });
  return found != e.absent;
}

std::string viewName(const Expectation& e, const json& window) {
  return "view " + e.members.at("id").dump() + " in window " + shown(window.value("window", json()));
}

// What the snapshot shows against a probe that does not hold in it: the view it is absent for, else
// the view of its identifier with the most of its members and how that one differs.
std::string howItDiffers(const Expectation& e, const json& snapshot) {
  // These point into the caller's snapshot, which outlives them; no view is copied while
  // searching.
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
  // Called for an entry that does not hold, so an absent one has found its view by now and this
  // line concerns wanted views.
  if (!bestView) return "no view " + e.members.at("id").dump();
  if (e.absent) return "it, " + viewName(e, *bestWindow) + ": " + shown(*bestView);
  std::string window = differing(*bestWindow, e.windowMembers);
  std::string view = differing(*bestView, e.members);
  return viewName(e, *bestWindow) + ", where " + window + (window.empty() || view.empty() ? "" : ", ") + view;
}

// How near the snapshot comes to the probe: past every partial view once it holds.
std::size_t nearness(const Expectation& e, const json& snapshot) {
  // With two view members and one window member, a failing snapshot scores at most 2, since 3
  // would mean it holds, and a holding one scores 4. A failing absent entry scores 0.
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

// One pass over the list: the line each entry matched, and the problems by entry.
class Check {
 public:
  // Keeps references to both lists, so they must outlive the object. at_ starts with one empty
  // slot for each entry.
  Check(const std::vector<Expectation>& expect, const std::vector<std::string>& lines)
      : expect_(expect), lines_(lines), at_(expect.size()) {
    // A line that nests too deep or does not parse still takes a place, as a discarded value, so
    // that one index serves both transcript_ and lines_.
    for (const std::string& line : lines)
      transcript_.push_back(os::jsonNestingWithinLimit(line) ? json::parse(line, nullptr, false)
                                                             : json(json::value_t::discarded));
  }

  std::vector<std::string> problems() {
    for (std::size_t i = 0; i < expect_.size(); ++i) {
      if (expect_[i].kind == Expectation::Kind::View) {
        std::size_t end = i;
        while (end < expect_.size() && expect_[end].kind == Expectation::Kind::View) ++end;
        viewRun(i, end);
        // The loop's own increment then lands on the entry after the run: views at 2, 3 and 4 give
        // end 5, i becomes 4, and the next entry is 5.
        i = end - 1;
      } else if (expect_[i].kind == Expectation::Kind::Line) {
        lineEntry(i);
      }
    }
    // at_ must be final before this pass, because an absent entry looks at matches after it as
    // well as before it.
    for (std::size_t i = 0; i < expect_.size(); ++i)
      if (expect_[i].kind == Expectation::Kind::Absent) absentEntry(i);
    stoppedAtAnError();
    // Stable, because one absent entry can raise several problems, which should stay in transcript
    // order. The error problem uses the index past the last entry and so comes last.
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    // The texts are moved out, so a Check serves one call.
    for (auto& [i, text] : problems_) out.push_back(std::move(text));
    return out;
  }

 private:
  void problem(std::size_t i, std::string text) { problems_.emplace_back(i, std::move(text)); }

  // Empty until something has matched. Whoever sets before_ has filled that entry's at_ slot
  // first, so the inner dereference has a value.
  std::string after() const {
    return before_ ? " after " + lineNo(*at_[*before_]) + " (" + entry(*before_) + ")" : "";
  }

  // A miss leaves from_ and before_ alone, so later entries are still judged from the last match
  // and one miss does not drag the rest along.
  void lineEntry(std::size_t i) {
    const Expectation& e = expect_[i];
    for (std::size_t j = from_; j < transcript_.size() && !at_[i]; ++j)
      if (has(transcript_[j], e.members)) at_[i] = j;
    if (at_[i]) {
      from_ = *at_[i] + 1;
      before_ = i;
      return;
    }
    // The lines before from_ are searched just for the message, to tell an entry in the wrong
    // place from one that is nowhere.
    std::optional<std::size_t> earlier;
    for (std::size_t j = 0; j < from_ && !earlier; ++j)
      if (has(transcript_[j], e.members)) earlier = j;
    if (earlier) {
      problem(i, entry(i) + " out of order: " + written(e) + ": no line" + after() + " has it, but " +
                     lineNo(*earlier) + " before it does");
    } else {
      problem(i, entry(i) + " missing: " + written(e) + ": no line" + after() + " has it; " +
                     closest(e.members, transcript_, from_));
    }
  }

  bool allHold(std::size_t first, std::size_t end, std::size_t j) const {
    if (!isSnapshot(transcript_[j])) return false;
    for (std::size_t k = first; k < end; ++k)
      if (!holds(expect_[k], transcript_[j])) return false;
    return true;
  }

  // View entries [first, end): on the line of the snapshot line entry just before them, else on
  // the first snapshot line after the previous matched one where all of them hold.
  void viewRun(std::size_t first, std::size_t end) {
    const Expectation* previous = first > 0 ? &expect_[first - 1] : nullptr;
    // Decided by what the line entry asks for, not by whether it matched: if it found nothing,
    // probeLine reports the views as not probed.
    if (previous && previous->kind == Expectation::Kind::Line &&
        previous->members.value("event", json()) == "snapshot") {
      probeLine(first, end, first - 1);
      return;
    }
    for (std::size_t j = from_; j < transcript_.size(); ++j) {
      if (!allHold(first, end, j)) continue;
      // The whole run gets the same line or none of it does, so a run that fails gives
      // neighbouring absent entries no bound.
      for (std::size_t k = first; k < end; ++k) at_[k] = j;
      from_ = j + 1;
      before_ = end - 1;
      return;
    }
    std::string which = end - first == 1 ? "it" : entry(first) + " to " + entry(end - 1) + " together";
    std::string head = ": no snapshot" + after() + " has " + which;
    std::optional<std::size_t> earlier;
    for (std::size_t j = 0; j < from_ && !earlier; ++j)
      if (allHold(first, end, j)) earlier = j;
    std::optional<std::size_t> nearest;
    std::size_t nearestScore = 0;
    for (std::size_t j = from_; j < transcript_.size(); ++j) {
      if (!isSnapshot(transcript_[j])) continue;
      std::size_t score = 0;
      // The run's scores are added up, so the quoted snapshot is the one nearest to all its
      // entries together, the earliest on a tie.
      for (std::size_t k = first; k < end; ++k) score += nearness(expect_[k], transcript_[j]);
      if (!nearest || score > nearestScore) {
        nearest = j;
        nearestScore = score;
      }
    }
    for (std::size_t k = first; k < end; ++k) {
      const Expectation& e = expect_[k];
      // Entries that the nearest snapshot satisfies are not reported. At least one remains, since
      // no snapshot from from_ on held them all.
      if (nearest && holds(e, transcript_[*nearest])) continue;
      if (earlier) {
        problem(k, entry(k) + " out of order: " + written(e) + head + ", but " + lineNo(*earlier) +
                       " before it does");
      } else if (!nearest) {
        problem(k, entry(k) + failure(e) + written(e) + head + "; no \"snapshot\" line follows");
      } else {
        problem(k, entry(k) + failure(e) + written(e) + head + "; closest: " + lineNo(*nearest) +
                       ", which has " + howItDiffers(e, transcript_[*nearest]));
      }
    }
  }

  // `line` is the index of the line entry, not of a transcript line. Views are judged one by one
  // here: a failing one does not keep the others from being matched, and from_ stays where the
  // line entry put it.
  void probeLine(std::size_t first, std::size_t end, std::size_t line) {
    for (std::size_t k = first; k < end; ++k) {
      const Expectation& e = expect_[k];
      if (!at_[line]) {
        problem(k, entry(k) + " not probed: " + written(e) + ": " + entry(line) + " found no snapshot line");
      } else if (holds(e, transcript_[*at_[line]])) {
        at_[k] = at_[line];
      } else {
        problem(k, entry(k) + failure(e) + written(e) + ": the snapshot at " + lineNo(*at_[line]) + " (" +
                       entry(line) + ") has " + howItDiffers(e, transcript_[*at_[line]]));
      }
    }
  }

  void absentEntry(std::size_t i) {
    const Expectation& e = expect_[i];
    std::size_t lo = 0, hi = transcript_.size();
    if (!e.anywhere) {
      for (std::size_t k = i; k-- > 0;)
        if (at_[k]) {
          lo = *at_[k] + 1;
          break;
        }
      for (std::size_t k = i + 1; k < expect_.size(); ++k)
        if (at_[k]) {
          hi = *at_[k];
          break;
        }
    }
    for (std::size_t j = lo; j < hi; ++j)
      if (has(transcript_[j], e.members))
        problem(i, entry(i) + " present though absent: " + written(e) + ": " + lineNo(j) +
                       " has it: " + shown(lines_[j]));
  }

  void stoppedAtAnError() {
    if (transcript_.empty() || eventOf(transcript_.back()) != "error") return;
    bool named = false;
    // Looking at the last line is enough, because Runner::print lets nothing through after an
    // error. An absent entry never fills at_, so it cannot name the error.
    for (const auto& found : at_) named = named || (found && *found + 1 == transcript_.size());
    if (!named)
      problem(expect_.size(), "the run stopped at an error no entry names: " +
                                  lineNo(transcript_.size() - 1) + ": " + shown(lines_.back()));
  }

  const std::vector<Expectation>& expect_;
  const std::vector<std::string>& lines_;
  std::vector<json> transcript_;
  std::vector<std::optional<std::size_t>> at_;                 // the line each entry matched
  std::size_t from_ = 0;                                       // where the next search begins
  std::optional<std::size_t> before_;                          // the last entry that matched a line
  std::vector<std::pair<std::size_t, std::string>> problems_;  // by entry
};

}  // namespace

std::vector<std::string> unmetExpectations(const std::vector<Expectation>& expect,
                                           const std::vector<std::string>& lines) {
  return Check(expect, lines).problems();
}

}  // namespace simtool
