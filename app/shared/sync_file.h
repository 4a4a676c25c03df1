#pragma once
// The routine sync file "timestamp.plist" in the folder chosen in the preferences (the path under
// kUserdefaultsSelectedFolder, read at every use): an XML property list 1.0 holding one dictionary
// of strings, "lastMorningRoutine" and "lastEveningRoutine", each a local wall-clock time
// "yyyy-MM-dd HH:mm:ss" without a zone (read back as this computer's local time).
//
// No folder chosen (or an empty path): every read gives no date, every write does nothing and
// prints nothing. A read gives no date for a missing folder or file, a file that cannot be read
// or is not a dictionary, a value that is not a string or not exactly in the pattern. A write keeps
// the other keys, replaces the file atomically and prints "file has been created!" or "unable to
// create the file" on the console. A file that is there but does not read as a dictionary (a
// FIFO, a folder, a corrupt or half-synced file) is never written over: it is left as it is, and
// that is logged once. Nothing waits on a file that is not a regular one. Main queue only.
#include <optional>

#include "platform/os/date.h"

namespace app {

inline constexpr const char* kSyncFileName = "timestamp.plist";
inline constexpr const char* kSyncLastMorningRoutineKey = "lastMorningRoutine";
inline constexpr const char* kSyncLastEveningRoutineKey = "lastEveningRoutine";

std::optional<os::Date> getMorningRoutineDate();
std::optional<os::Date> getEveningRoutineDate();
// Record the current moment under the key.
void writeMorningRoutineDate();
void writeEveningRoutineDate();
// A file is there in the chosen folder that does not read as a dictionary: nothing syncs through
// it until it is mended or removed (said in the log once, as a read says it).
bool syncFileUnusable();

}  // namespace app
