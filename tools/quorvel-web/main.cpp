// Quorvel's web helper: the program's web pages in a process of their own, so that the program
// never maps the web engine (tools/quorvel-web/web_helper.h). Only the program starts
// it, with its channel on descriptor 3.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/desktop/web_channel.h"
#include "tools/quorvel-web/qt_web_engine.h"
#include "tools/quorvel-web/web_helper.h"

int main(int argc, char** argv) {
  struct stat channel {};
  if (argc != 2 || std::strcmp(argv[1], "--channel") != 0 ||
      fstat(desktop::kWebHelperChannelFd, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
    std::fprintf(stderr, "quorvel-web shows Quorvel's web pages; Quorvel starts it itself.\n");
    return 2;
  }
  // Never outlives the program, whatever ends it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;
  std::signal(SIGPIPE, SIG_IGN);
  // Not a client of the desktop's session of its own.
  unsetenv("SESSION_MANAGER");
  desktop::prepareQtWebEngine();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  std::string reason;
  desktop::WebEngine* engine = desktop::qtWebEngine(&reason);
  desktop::WebHelper helper(desktop::kWebHelperChannelFd, engine, reason,
                            QGuiApplication::platformName() == QStringLiteral("xcb"));
  return app.exec();
}
