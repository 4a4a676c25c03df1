/*
 * Sorts the arguments into help, version, tray-menu rows and mistakes, then either answers them
 * here or hands back a request line for the running instance. The table of row options feeds the
 * parser, the request text and the usage alike, so a new row needs only an entry there. All
 * arguments are read before an answer is chosen, unless an unknown one ends the reading.
 */
#include "platform/linux/command_line.h"

#include <cstdio>

namespace linuxhost {

// The table is built once and lives until the process ends, so the pointers rowOption() takes into
// it stay valid.
const std::vector<MenuRowOption>& menuRowOptions() {
  static const std::vector<MenuRowOption> options = {
      {"start-focus", "open the focus start window"},
      {"preferences", "open the preferences"},
      {"export-statistics", "export the statistics to a folder"},
      {"quit", "start the quit count-down"},
      {"reactivate", "reactivate, while deactivated"},
  };
  return options;
}

std::string menuRowRequest(const MenuRowOption& option) { return std::string(option.name) + "\n"; }

std::string usageText() {
  std::string rows;
  for (const MenuRowOption& o : menuRowOptions()) {
    std::string option = std::string("      --") + o.name;
    // Pads the option to the column where the help starts: "      --quit" has 12 characters and
    // gets 15 spaces. A name longer than 19 characters would be cut off here.
    option.resize(27, ' ');
    rows += option + o.help + "\n";
  }
  return "Usage: quorvel [OPTION]\n"
         "A habit-and-focus coach for the desktop. From the start time it covers the\n"
         "screens until the morning routine is done, through the day it interrupts work\n"
         "with breaks, and from the shut-off time it shows the day's summary, the evening\n"
         "routine and the shut-off screen. It stays in the system tray; one instance\n"
         "runs at a time. A second start brings its screen to the front; one with an\n"
         "option below does what that row of the tray menu does (starting it first).\n"
         "\n"
         "Options:\n"
         "  -h, --help               print this help and exit\n"
         "      --version            print the version and exit\n" +
         rows +
         "\n"
         "Exit status: 0 ended, or answered; 2 a wrong option or argument; 3 another\n"
         "instance is already running (asked with an option: it did not answer).\n"
         "\n"
         "The way out of a covered screen is Control-Shift-Super-Escape. Settings are\n"
         "in $XDG_CONFIG_HOME/quorvel, statistics and the debug log in\n"
         "$XDG_DATA_HOME/app.quorvel.Quorvel.\n";
}

namespace {

const MenuRowOption* rowOption(const std::string& argument) {
  for (const MenuRowOption& o : menuRowOptions())
    if (argument == std::string("--") + o.name) return &o;
  return nullptr;
}

int usageError(const std::string& argument) {
  // An empty argument has no first character to look at, so it is reported as an unexpected
  // argument; a lone "-" counts as an option.
  const bool option = !argument.empty() && argument[0] == '-';
  std::fprintf(stderr, "quorvel: %s '%s'\n%s", option ? "unknown option" : "unexpected argument",
               argument.c_str(), usageText().c_str());
  return kUsageExitStatus;
}

}  // namespace

CommandLine answerCommandLine(const std::vector<std::string>& arguments, const std::string& version) {
  if (arguments.empty()) return {};
  bool help = false;
  std::vector<const MenuRowOption*> rows;
  size_t versions = 0;
  for (const std::string& a : arguments) {
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (const MenuRowOption* o = rowOption(a)) {
      rows.push_back(o);
    } else if (a == "--version") {
      ++versions;
    } else {
      // Ends at once, so "--help --bogus" prints no help on the standard output and gives status
      // 2.
      return {usageError(a), ""};
    }
  }
  if (help) {
    std::fputs(usageText().c_str(), stdout);
    return {0, ""};
  }
  // The same row given twice also counts as two rows and is refused, while a repeated "--version"
  // is simply answered once.
  if (rows.size() > 1 || (!rows.empty() && versions > 0)) {
    std::fprintf(stderr, "quorvel: --%s goes alone\n%s", rows.front()->name, usageText().c_str());
    return {kUsageExitStatus, ""};
  }
  if (!rows.empty()) return {std::nullopt, menuRowRequest(*rows.front())};
  // Only "--version" can lead here: the list was not empty, and help, rows and unknown arguments
  // have all returned.
  std::printf("quorvel %s\n", version.c_str());
  return {0, ""};
}

}  // namespace linuxhost
