// The program's entry on Linux: the real host, then the application on the main run loop.
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/build_settings.h"
#include "app/shell/program.h"
#include "platform/linux/command_line.h"
#include "platform/linux/crash_reporter.h"
#include "platform/linux/launch_agents.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/local_socket.h"
#include "platform/linux/signals.h"
#include "platform/linux/system_info.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"

#ifdef QUORVEL_DESKTOP
#include <QApplication>
#include <memory>

#include "platform/desktop/display.h"
#include "platform/desktop/fonts_ahead.h"
#include "platform/desktop/linux/desktop.h"
#endif

#ifdef QUORVEL_DESKTOP
// How long a relaunched instance waits for its X display to answer.
constexpr double kRelaunchDisplaySeconds = 30;
#endif

int main(int argc, char** argv) {
  // Before the crash reporter, the host or the lock: an option touches nothing.
  const linuxhost::CommandLine line = linuxhost::answerCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), app::build_settings::kProgramVersion);
  if (line.exitStatus) return *line.exitStatus;
  // Before any thread starts: a display server that closes the connection fails the next write
  // to it (libxcb writes without MSG_NOSIGNAL), and the end that follows is the program's own
  // rather than SIGPIPE's, which writes no row. Caught, not ignored: the applications it starts
  // get SIGPIPE at its default.
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &quiet, nullptr);
#ifdef QUORVEL_DESKTOP
  // Before any thread reads the environment: Qt reads the platform when it starts.
  const desktop::PlatformChoice platform = desktop::chooseSessionPlatform();
  if (!platform.platform.empty())
    std::fprintf(stderr, "quorvel: windows on X11 (Xwayland), where %s keeps the covering screens above\n",
                 platform.compositor.empty() ? "this desktop" : platform.compositor.c_str());
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string holds =
      desktop::coverHoldWarning(wayland && *wayland, qpa ? qpa : "", platform.compositor);
  if (!holds.empty()) std::fprintf(stderr, "quorvel: %s\n", holds.c_str());
#endif
  // Only an instance a relaunch started waits for the lock; any other second start hears at once.
  const bool relaunched = linuxhost::takeRelaunchMark();
#ifdef QUORVEL_DESKTOP
  // The display its windows were on, if it has gone (Xwayland started again by its compositor).
  if (relaunched && !desktop::awaitXDisplay(kRelaunchDisplaySeconds)) {
    std::fprintf(stderr, "quorvel: the X display %s did not answer within %g seconds: not started again\n",
                 std::getenv("DISPLAY"), kRelaunchDisplaySeconds);
    return 0;
  }
#endif
  // Before the host reads the defaults and the other files: a crash there is reported too.
  const std::string crashFolder = linuxhost::crashReportsFolder();
  if (!linuxhost::installCrashReporter(crashFolder, app::build_settings::kProgramVersion))
    std::fprintf(stderr, "crash reporter: cannot use %s\n", crashFolder.c_str());
  linuxhost::LinuxHost host(linuxhost::resourcesFolderFor(
      linuxhost::executablePath(), QUORVEL_INSTALLED_RESOURCES, QUORVEL_RESOURCES_DIR));
  if (!host.acquireInstanceLock(relaunched ? linuxhost::kRelaunchLockWaitSeconds : 0)) {
    // Only a lock another process holds fails here; the others fall back.
    const std::string socket = linuxhost::instanceSocketPath(host.bundle().identifier);
    // An option's row is the running one's to do.
    if (!line.request.empty()) {
      if (linuxhost::askLocal(socket, line.request)) return 0;
      std::fprintf(stderr, "Quorvel is already running and did not answer.\n");
      return linuxhost::kAlreadyRunningExitStatus;
    }
    // The running one brings its screen to the front, if it shows one.
    linuxhost::askLocal(socket, linuxhost::kFrontRequest);
    std::fprintf(stderr, "Quorvel is already running.\n");
    return linuxhost::kAlreadyRunningExitStatus;
  }
  if (!host.instanceLockNote().empty())
    std::fprintf(stderr, "quorvel: %s\n", host.instanceLockNote().c_str());
  host.configureUpdates(app::build_settings::kUpdateFeedUrl, app::build_settings::kProgramVersion);
  os::Host::install(&host);
  host.startBrowserBridge();
  // Declared after the host: its reader thread ends before the host goes.
  linuxhost::TerminationSignals signals;
  if (!signals.install()) std::fprintf(stderr, "quorvel: termination signals keep their default action\n");
#ifdef QUORVEL_DESKTOP
  // Windows only on a display: the main loop then rests in Qt's event loop.
  int qtArgc = 1;
  char qtName[] = "quorvel";
  char* qtArgv[] = {qtName, nullptr};
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<desktop::Desktop> desk;  // goes before Qt
  desktop::DisplayCheck display = desktop::checkDisplay();
  if (display.available) {
    desktop::readFontConfigurationAhead();
    qt = std::make_unique<QApplication>(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    desk = std::make_unique<desktop::Desktop>(*qt, host);
    // A log-out that takes the X server or the compositor away ends the program as its signal
    // would. Xwayland ended under a session that goes on is started again by its compositor: the
    // program comes back there, as its own relaunch does.
    desk->whenDisplayEnds([](bool sessionGoesOn) {
      if (sessionGoesOn) {
        std::fprintf(stderr,
                     "quorvel: the X display has gone while the Wayland session goes on: "
                     "starting again once it answers\n");
        if (app::relaunch()) return;
      }
      std::fprintf(stderr, "quorvel: the display has gone\n");
      linuxhost::TerminationSignals::endApplication(SIGHUP);
    });
  } else {
    std::fprintf(stderr, "quorvel: running without windows: %s\n", display.reason.c_str());
  }
#endif
  // A second start asks here for the windows to come to the front, or, when none shows, what
  // answerSecondStart() gives (answered on the main queue).
  std::function<void()> raiseWindows = [] {};
#ifdef QUORVEL_DESKTOP
  raiseWindows = [&desk] {
    if (desk && desk->raiseWindows() == 0) app::answerSecondStart();
  };
#endif
  // The lines the socket takes: a second start's, and each option's row of the status menu.
  const std::vector<std::pair<std::string, app::MenuRow>> rows = {
      {"start-focus\n", app::MenuRow::startFocus},
      {"preferences\n", app::MenuRow::preferences},
      {"export-statistics\n", app::MenuRow::exportStatistics},
      {"quit\n", app::MenuRow::quit},
      {"reactivate\n", app::MenuRow::reactivate}};
  std::vector<std::string> accepted = {linuxhost::kFrontRequest};
  for (const linuxhost::MenuRowOption& option : linuxhost::menuRowOptions())
    accepted.push_back(linuxhost::menuRowRequest(option));
  auto answer = [&rows, raiseWindows](const std::string& request) {
    if (request == linuxhost::kFrontRequest) return raiseWindows();
    for (const auto& [asked, row] : rows)
      if (asked == request) return app::chooseMenuRow(row);
  };
  linuxhost::LocalRequests requests;
  const std::string socketPath = linuxhost::instanceSocketPath(host.bundle().identifier);
  bool listening = requests.listen(socketPath, accepted, answer, [](std::function<void()> work) {
    os::DispatchQueue::main().async(std::move(work));
  });
  if (!listening && !socketPath.empty())
    std::fprintf(stderr, "quorvel: a second start cannot reach this one (%s)\n", socketPath.c_str());
  ui::Application::launch(app::quorvelProgram());
  // Started for an option's row: done once start-up is over, as if asked then.
  if (!line.request.empty()) answer(line.request);
  os::RunLoop::main().run();
  requests.stop();
  ui::Application::end();
#ifdef QUORVEL_DESKTOP
  desk.reset();
#endif
  signals.uninstall();
  return 0;
}
