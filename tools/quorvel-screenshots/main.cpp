// quorvel-screenshots [--size WIDTHxHEIGHT] OUTDIR [NAME...]: draws the program's main screens
// into OUTDIR/NAME.png (every screen when no name is given).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/desktop/style.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

int usage() {
  // Returns 2 so that main can end with it directly; 1 is kept for output that could not be made.
  std::cerr << "usage: quorvel-screenshots [--size WIDTHxHEIGHT] OUTDIR [NAME...]\n"
               "Runs the program on the simulated machine and saves its main screens as PNG files.\n"
               "Names:";
  for (const auto& name : screenshots::shotNames()) std::cerr << ' ' << name;
  std::cerr << '\n';
  return 2;
}

// Qt's off-screen platform with one screen of the machine's size; false when the file cannot be
// written (Qt's default screen is used then).
bool offscreenOfSize(QSize size, const QTemporaryDir& dir) {
  // Equal logical DPI values and a dpr of 1.0 leave the picture unscaled: a 1280x800 screen gives
  // 1280x800 pixels.
  QJsonObject screen{{"name", "screen"},
                     {"x", 0},
                     {"y", 0},
                     {"width", size.width()},
                     {"height", size.height()},
                     {"logicalDpi", 96},
                     {"logicalBaseDpi", 96},
                     {"dpr", 1.0}};
  QJsonObject config{{"windowFrameMargins", false}, {"screens", QJsonArray{screen}}};
  QFile file(dir.filePath(QStringLiteral("offscreen.json")));
  if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) return false;
  QByteArray text = QJsonDocument(config).toJson();
  // A short write counts as a failure, and the file is closed before its name is handed on, so Qt
  // reads the whole text.
  if (file.write(text) != text.size()) return false;
  file.close();
  // Takes effect only if set before the QApplication is constructed, because Qt picks its platform
  // there.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.fileName()).toLocal8Bit());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  screenshots::Options options;
  std::string outDir;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A trailing "--size" without a value fails this test, falls into the next branch and ends in
    // usage.
    if (args[i] == "--size" && i + 1 < args.size()) {
      int w = 0, h = 0;
      // Both sides must lie between 200 and 8000 inclusive, so "199x800" is refused.
      if (std::sscanf(args[++i].c_str(), "%dx%d", &w, &h) != 2 || w < 200 || h < 200 || w > 8000 || h > 8000)
        return usage();
      options.screenSize = QSize(w, h);
    } else if (args[i].rfind("--", 0) == 0) {
      return usage();
    } else if (outDir.empty()) {
      outDir = args[i];
    } else {
      options.only.push_back(args[i]);
    }
  }
  if (outDir.empty()) return usage();
  auto names = screenshots::shotNames();
  // One unknown name ends the run here, before any directory is made or any machine started.
  for (const auto& name : options.only)
    if (std::find(names.begin(), names.end(), name) == names.end()) return usage();

  // Drawn off screen unless asked otherwise: full-screen windows would cover the desktop.
  QTemporaryDir configDir;
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // Any other platform the caller has set, such as "xcb", is left alone. configDir is declared
  // before the QApplication, so its file is still there when Qt reads it.
  if (platform.isEmpty() || platform == "offscreen") {
    if (!offscreenOfSize(options.screenSize, configDir)) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication qt(argc, argv);
  // The house look, as the program shows its windows.
  desktop::houseStyle().applyTo(qt);
  if (!QDir().mkpath(QString::fromStdString(outDir))) {
    std::cerr << "quorvel-screenshots: cannot make " << outDir << '\n';
    return 1;
  }
  int failures = 0;
  for (const auto& shot : screenshots::takeShots(options)) {
    std::string path = outDir + "/" + shot.name + ".png";
    std::string problem = shot.problem;
    // An image that came with a problem is still saved, so a picture of the wrong size can be
    // looked at.
    if (!shot.image.isNull() && !shot.image.save(QString::fromStdString(path), "PNG"))
      problem += "cannot write " + path;
    if (!problem.empty()) {
      ++failures;
      std::cerr << shot.name << ": " << problem << '\n';
      // One bad shot does not stop the rest; it only turns the exit status into 1.
      continue;
    }
    std::cout << path << "  " << shot.image.width() << "x" << shot.image.height() << "  " << shot.state
              << "  " << shot.description << '\n';
  }
  return failures == 0 ? 0 : 1;
}
