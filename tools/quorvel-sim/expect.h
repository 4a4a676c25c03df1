#pragma once
// The lines a scenario exists to check (its "expect" list): an ordered subsequence of the
// transcript, and lines that must not be in it.
//
// An entry names only the members it checks; a transcript line has them when each named member
// is there and equal (numbers by value, objects whatever their key order). A "line" entry takes
// the first transcript line after the previous one's that has its members. An "absent" entry
// must have no line between its neighbouring "line" entries' lines (the start and the end of
// the recording where it has no neighbour), or none in the whole recording with "anywhere".
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace simtool {

struct Expectation {
  enum class Kind { Line, Absent };
  Kind kind = Kind::Line;
  nlohmann::json members;  // an object
  std::string written;     // the members as the scenario wrote them, for messages
  bool anywhere = false;   // absent entries only
};

// The problems with the transcript's lines (JSON text, one object each), one text each, naming the
// entry ("expect[3]") and transcript lines (1-based, as printed); empty when the transcript meets
// every entry. A run that stopped at an "error" line that no entry names is a problem too.
std::vector<std::string> unmetExpectations(const std::vector<Expectation>& expect,
                                           const std::vector<std::string>& transcript);

}  // namespace simtool
