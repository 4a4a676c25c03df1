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
  std::string out = "closest: " + lineNo(*best) + ", where";
  const json& line = transcript[*best];
  const char* sep = " ";
  for (const auto& [key, value] : members.items()) {
    auto it = line.find(key);
    if (it != line.end() && *it == value) continue;
    out += sep;
    out += it == line.end() ? "\"" + key + "\" is not there" : "\"" + key + "\" is " + shown(*it);
    sep = ", ";
  }
  return out;
}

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
  for (std::size_t i = 0; i < expect.size(); ++i) {
    const Expectation& e = expect[i];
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
