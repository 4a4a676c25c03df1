// The floor a start of quorvel is measured against: a bare Qt window of a given size with a tray
// icon, nothing else. floor_window WIDTH HEIGHT ICON shows both and runs until it is killed.
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: floor_window WIDTH HEIGHT ICON\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QSystemTrayIcon tray(QIcon(QString::fromLocal8Bit(argv[3])));
  tray.show();
  QWidget window;
  window.resize(width, height);
  window.show();
  return QApplication::exec();
}
