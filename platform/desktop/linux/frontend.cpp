#include "platform/desktop/linux/frontend.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QUrl>
#include <algorithm>

#include "platform/desktop/screen_map.h"
#include "platform/desktop/widget_support.h"
#include "platform/os/host.h"
#include "platform/os/notifications.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

// Often enough that an answered sheet closes without a visible lag; nothing runs while none is up.
constexpr double kSheetPollSeconds = 0.05;

// "png", ".png" and "*.png" all mean the extension png.
QString nameFilterFor(const std::vector<std::string>& types) {
  QStringList patterns;
  for (const std::string& type : types) {
    QString t = qText(type);
    while (t.startsWith('*') || t.startsWith('.')) t.remove(0, 1);
    if (!t.isEmpty()) patterns << QStringLiteral("*.") + t;
  }
  return patterns.isEmpty() ? QString() : QStringLiteral("(%1)").arg(patterns.join(' '));
}

void configure(QFileDialog& dialog, const ui::OpenPanel& panel) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (panel.canChooseDirectories && !panel.canChooseFiles) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    dialog.setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
  }
  dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories);
  if (QString filter = nameFilterFor(panel.allowedFileTypes); !filter.isEmpty()) dialog.setNameFilter(filter);
  // Not wherever the last dialog was left: a panel that names no folder opens in the home.
  dialog.setDirectory(panel.directory.empty() ? QDir::homePath() : qText(panel.directory));
  if (!panel.shortcutFolders.empty()) {
    QList<QUrl> places;
    for (const std::string& folder : panel.shortcutFolders) places << QUrl::fromLocalFile(qText(folder));
    dialog.setSidebarUrls(places);
  }
  if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qText(panel.prompt));
  dialog.setWindowTitle(qText(panel.title.empty() ? panel.message : panel.title));
  if (!panel.message.empty()) {
    // Qt's own dialog lays itself out in a grid: the message goes in a row of its own below.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* label = new QLabel(qText(panel.message), &dialog);
      label->setObjectName(QStringLiteral("message"));
      label->setWordWrap(true);
      grid->addWidget(label, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    }
  }
}

// The running application's key window (nullptr when none runs or another one is in front).
ui::Window* runningKeyWindow() {
  return ui::Application::isRunning() ? ui::Application::shared().keyWindow() : nullptr;
}

// The index an alert's dismissal answers: its "Cancel" button's, else -1.
int dismissalIndex(const ui::Alert& alert) {
  const auto& buttons = alert.buttons();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->title() == "Cancel") return static_cast<int>(i);
  return -1;
}

}  // namespace

DesktopFrontEnd::DesktopFrontEnd(Presenter& presenter, os::Executor& executor)
    : presenter_(presenter), renderer_(presenter.renderer()), executor_(executor) {
  renderer_.qtScreenFor = [this](const ui::Screen& screen) { return qtScreen(screen.id); };
  renderer_.userClose = [this](ui::Window& window) {
    for (Dialog& d : dialogs_) {
      if (d.window != &window) continue;
      d.closedByUser = true;
      return true;
    }
    return false;
  };
  if (!renderer_.keyWindow) renderer_.keyWindow = runningKeyWindow;

  if (auto* app = qGuiApp) {
    QObject::connect(app, &QGuiApplication::screenAdded, &context_, [this](QScreen* screen) {
      watch(screen);
      screensChanged();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &context_, [this](QScreen* screen) {
      std::erase_if(ids_, [&](const auto& e) { return e.first == screen; });
      screensChanged();
    });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &context_,
                     [this](QScreen*) { screensChanged(); });
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  }
}

DesktopFrontEnd::~DesktopFrontEnd() {
  os::stopAndForget(sheetPoll_);
  renderer_.qtScreenFor = nullptr;
  renderer_.userClose = nullptr;
  // Sheets still up are dismissed, as the headless host does, so their owners are let go.
  for (Sheet& sheet : sheets_) {
    if (sheet.window.expired() || !sheet.completion) continue;
    os::DispatchQueue::main().async([c = std::move(sheet.completion)] { c(-1); });
  }
}

// ---- screens

int DesktopFrontEnd::idFor(QScreen* screen) {
  std::erase_if(ids_, [](const auto& e) { return e.first.isNull(); });
  for (const auto& [known, id] : ids_)
    if (known == screen) return id;
  ids_.emplace_back(screen, nextId_);
  return nextId_++;
}

QScreen* DesktopFrontEnd::qtScreen(int id) const {
  for (const auto& [screen, known] : ids_)
    if (known == id && screen) return screen;
  return nullptr;
}

std::vector<ui::Screen> DesktopFrontEnd::screens() {
  std::vector<ui::Screen> out;
  std::vector<QScreen*> ordered = orderedScreens();
  if (ordered.empty()) return out;
  QRect first = ordered.front()->geometry();
  // Each X screen counts from its own origin: the monitors of a further one lie to the right of
  // all before, or a window's frame could not tell its screen from the first's.
  std::vector<std::pair<QList<QScreen*>, int>> desktops;  // an X screen's monitors, their shift
  int right = 0;
  for (QScreen* screen : ordered) {
    auto it = std::find_if(desktops.begin(), desktops.end(),
                           [&](const auto& d) { return d.first.contains(screen); });
    if (it == desktops.end()) {
      const QRect whole = screen->virtualGeometry();
      const int shift = desktops.empty() ? 0 : right - whole.left();
      it = desktops.insert(desktops.end(), {screen->virtualSiblings(), shift});
      right = std::max(right, whole.right() + 1 + shift);
    }
    out.push_back(ui::Screen{idFor(screen), modelFrame(screen->geometry().translated(it->second, 0), first)});
  }
  return out;
}

void DesktopFrontEnd::watch(QScreen* screen) {
  std::erase_if(watched_, [](const auto& s) { return s.isNull(); });
  if (!screen || std::find(watched_.begin(), watched_.end(), screen) != watched_.end()) return;
  watched_.emplace_back(screen);
  QObject::connect(screen, &QScreen::geometryChanged, &context_, [this](const QRect&) { screensChanged(); });
}

void DesktopFrontEnd::screensChanged() {
  if (changePosted_) return;
  changePosted_ = true;
  os::DispatchQueue::main().async([this, alive = QPointer<QObject>(&context_)] {
    if (!alive) return;
    changePosted_ = false;
    if (os::Host::isInstalled())
      os::Host::current().defaultCenter().post(os::notification_names::kScreenParametersChanged);
  });
}

// ---- alerts

bool DesktopFrontEnd::closedByUser(const ui::Window& window) const {
  for (const Dialog& d : dialogs_)
    if (d.window == &window) return d.closedByUser;
  return false;
}

std::optional<int> DesktopFrontEnd::answerOf(ui::Alert& alert) const {
  if (alert.chosenIndex()) return *alert.chosenIndex();
  if (closedByUser(alert.window())) return dismissalIndex(alert);
  if (!alert.window().isVisible()) return -1;
  return std::nullopt;
}

int DesktopFrontEnd::runModalAlert(ui::Alert& alert) {
  const ui::Window* window = &alert.window();
  dialogs_.push_back(Dialog{window});
  // On screen before the loop rests: nothing else may render until an item runs.
  presenter_.refresh();
  std::optional<int> answer;
  executor_.runNested(os::MainLoopState::Modal, [&] {
    answer = answerOf(alert);
    return answer.has_value();
  });
  std::erase_if(dialogs_, [&](const Dialog& d) { return d.window == window; });
  return answer.value_or(-1);
}

void DesktopFrontEnd::beginSheetAlert(ui::Alert& alert, ui::Window& /*parent*/,
                                      std::function<void(int)> completion) {
  dialogs_.push_back(Dialog{&alert.window()});
  sheets_.push_back(Sheet{&alert, alert.window().weak_from_this(), std::move(completion)});
  presenter_.refresh();
  if (!sheetPoll_) {
    // Common modes: a sheet is answered inside a modal loop too.
    sheetPoll_ = os::Timer::make(
        kSheetPollSeconds, true, [this](os::Timer&) { pollSheets(); }, "desktop.sheets");
    executor_.mainRunLoop().add(sheetPoll_, os::RunLoopMode::Common);
  }
}

void DesktopFrontEnd::pollSheets() {
  std::vector<Sheet> answered;
  for (auto it = sheets_.begin(); it != sheets_.end();) {
    std::optional<int> answer;
    // A window gone means its alert is gone: nothing is left to tell.
    if (!it->window.expired()) answer = answerOf(*it->alert);
    if (it->window.expired() || answer) {
      const ui::Window* window = it->window.expired() ? nullptr : &it->alert->window();
      std::erase_if(dialogs_, [&](const Dialog& d) { return d.window == window; });
      if (answer && it->completion)
        os::DispatchQueue::main().async([c = std::move(it->completion), index = *answer] { c(index); });
      it = sheets_.erase(it);
    } else {
      ++it;
    }
  }
  if (sheets_.empty()) os::stopAndForget(sheetPoll_);
}

// ---- panels

std::optional<std::vector<std::string>> DesktopFrontEnd::runModalPanel(ui::OpenPanel& panel) {
  ui::Window& window = panel.window();
  renderer_.setSuppressed(window, true);
  bool finished = false;
  int result = QDialog::Rejected;
  // Transient for the window it belongs to, and on top where that window is: never behind it.
  QWidget* owner = window.sheetParent() ? renderer_.widgetFor(*window.sheetParent()) : nullptr;
  if (!owner || !owner->isVisible()) owner = renderer_.dialogOwner();
  QPointer<QFileDialog> dialog = new QFileDialog(owner);
  if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog->setObjectName(QStringLiteral("openPanel"));
  configure(*dialog, panel);
  dialog->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dialog.data(), &QDialog::finished, &context_, [&](int r) {
    finished = true;
    result = r;
  });
  presenter_.refresh();
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  // A dialog that went with its owner's window counts as cancelled.
  executor_.runNested(os::MainLoopState::Modal, [&] { return finished || !dialog || !window.isVisible(); });
  std::optional<std::vector<std::string>> chosen;
  if (dialog && finished && result == QDialog::Accepted) {
    chosen.emplace();
    for (const QString& path : dialog->selectedFiles()) chosen->push_back(path.toStdString());
  }
  delete dialog.data();
  renderer_.setSuppressed(window, false);
  return chosen;
}

bool DesktopFrontEnd::statusItemsShow() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace desktop
