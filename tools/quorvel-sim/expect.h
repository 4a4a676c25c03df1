#pragma once
// The lines a scenario exists to check (its "expect" list): an ordered subsequence of the
// transcript, lines that must not be in it, and what snapshots show of single views.
//
// An entry names only the members it checks; a transcript line has them when each named member
// is there and equal (numbers by value, objects whatever their key order). A "line" entry takes
// the first transcript line after the previous matched one that has its members. An "absent"
// entry must have no line between its neighbouring entries' matched lines (the start and the end
// of the recording where it has no neighbour), or none in the whole recording with "anywhere".
//
// A "view" entry holds in a snapshot line when one of its windows (with the window members it
// names) holds a view of that identifier with the view members it names; with "absent", when none
// does. View entries in a row probe one snapshot line together: the line of the "line" entry just
// before them when that entry names "event": "snapshot", else the first snapshot line after the
// previous matched line in which all of them hold, which then counts as matched (a neighbour, and
// where the next entry's search begins).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace simtool {

struct Expectation {
  enum class Kind { Line, Absent, View };
  Kind kind = Kind::Line;
  nlohmann::json members;        // an object; for a view entry the view's ("id", "class", ...)
  nlohmann::json windowMembers;  // view entries only: its window's ("window", "frame", "level")
  std::string written;           // the members (a view entry: itself) as written, for messages
  bool anywhere = false;         // absent entries only
  bool absent = false;           // view entries only: the snapshot holds no such view
};

// The problems with the transcript's lines (JSON text, one object each), one text each, naming the
// entry ("expect[3]") and transcript lines (1-based, as printed); empty when the transcript meets
// every entry. A run that stopped at an "error" line that no entry names is a problem too.
std::vector<std::string> unmetExpectations(const std::vector<Expectation>& expect,
                                           const std::vector<std::string>& transcript);

}  // namespace simtool
