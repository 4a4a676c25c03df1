#pragma once
// The debug log "Debug_Logs.txt" at DebugLogsURL: append-only, one line per addLog call,
// "yyyy-MM-dd HH:mm:ss  -  text\n" in the user's local time, the text as given (neither escaped
// nor trimmed), UTF-8, no header. Callable from any thread: each line is one append under a
// process-wide lock, so lines never mix, and it is in the file when the call returns. Nothing is
// written while DebugLogsURL is unset. A line that cannot be appended (a full disk, a log that is
// no regular file) is dropped and the file is left as it was; the first of a run of such failures
// is said on the standard error.
#include <string>
#include <string_view>

namespace app {

// A text output stream onto the log file, holding nothing between calls.
class Log {
 public:
  // The one shared sink, made on first use.
  static Log& log();
  // Appends the piece's bytes to the log, creating the file when it is missing.
  void write(std::string_view piece);
};

void addLog(const std::string& text);
// Logs `text` unless it is what `lastSaid` holds, and remembers it: a problem that lasts is said
// once. The caller clears `lastSaid` once the problem is gone.
void addLogOnce(std::string& lastSaid, const std::string& text);

}  // namespace app
