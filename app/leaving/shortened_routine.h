#pragma once
// The shortened routine, the "too hard" reason's offer: every morning habit, evening habit and
// break activity lasts at most 30 seconds, and each routine keeps its first 10 habits (300 s).
//
// Promises:
//  - shortenDocument edits the document in place: a "durationSeconds" that is a whole number above
//    30 (45.0 too) becomes 30; 30 and less, 45.5, texts and missing members stay. Lists that are
//    not lists of objects stay as they are. Every other member is kept as it stands.
//  - shortenStoredRoutine reads the stored document (or the bundle's), shortens it, stores it
//    pretty-printed under kUserdefaultsSelectedJson and reads the routines again. A document that
//    cannot be read (no text, not JSON, not an object) or cannot be written (it does not serialise)
//    stores nothing and is reported in `error`; the stored text stays exactly as it was.
#include <nlohmann/json.hpp>
#include <string>

namespace app {

inline constexpr int64_t kShortenedHabitSeconds = 30;
inline constexpr int64_t kShortenedRoutineSeconds = 300;

// True when a morning or evening habit was removed (capping alone is no removal).
bool shortenDocument(nlohmann::json& document);

struct ShortenedRoutine {
  bool stored = false;
  bool anyHabitRemoved = false;
  std::string error;  // empty when stored
};
ShortenedRoutine shortenStoredRoutine();

}  // namespace app
