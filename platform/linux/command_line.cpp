#include "platform/linux/command_line.h"

#include <cstdio>

namespace linuxhost {

std::string usageText() {
  return "Usage: quorvel [OPTION]\n"
         "A habit-and-focus coach for the desktop.\n"
         "\n"
         "Started without an option, quorvel stays in the system tray: from the start\n"
         "time it covers the screens until the morning routine is done, through the\n"
         "day it interrupts work with breaks, and from the shut-off time to the next\n"
         "start time it shows the day's summary, the evening routine and the shut-off\n"
         "screen. One instance runs at a time; a second start brings the running\n"
         "one's screen to the front.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0  ended, or printed the help or the version\n"
         "  2  a wrong option or argument\n"
         "  3  another instance is already running\n"
         "\n"
         "The way out of a covered screen is Control-Shift-Super-Escape. Settings are\n"
         "in $XDG_CONFIG_HOME/quorvel, statistics and the debug log in\n"
         "$XDG_DATA_HOME/app.quorvel.Quorvel.\n";
}

std::optional<int> answerCommandLine(const std::vector<std::string>& arguments, const std::string& version) {
  if (arguments.empty()) return std::nullopt;
  bool help = false;
  for (const std::string& a : arguments) {
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a != "--version") {
      const bool option = !a.empty() && a[0] == '-';
      std::fprintf(stderr, "quorvel: %s '%s'\n%s", option ? "unknown option" : "unexpected argument",
                   a.c_str(), usageText().c_str());
      return kUsageExitStatus;
    }
  }
  if (help)
    std::fputs(usageText().c_str(), stdout);
  else
    std::printf("quorvel %s\n", version.c_str());
  return 0;
}

}  // namespace linuxhost
