/*
 * Drives the desktop front end end to end: a model alert, sheet or open panel is started, and a Qt
 * widget or a model key event answers it. The modal calls return only once answered, so those
 * tests queue their step with whileRunning, arm the session's five-second guard, enter the call
 * and drop the guard afterwards. What a step sees inside the nested loop is kept in locals and
 * checked after the call returns. Sheets and screen changes deliver through the main queue
 * instead, so their tests run the main loop until something calls stop().
 */
#include "platform/desktop/linux/frontend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "tests/desktop/frontend_host.h"

namespace desktoptest {
namespace {

// Runs `step` from Qt's queue, which the nested loop handles once it rests in Qt.
void whileRunning(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

// Buttons keep the order of `titles`, so a title's index is also its index in alert->buttons() and
// decides the response: in {"Reset", "Cancel", "Later"}, index 2 answers thirdButtonReturn.
std::shared_ptr<ui::Alert> alertWith(const std::vector<std::string>& titles) {
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText = "Reset everything?";
  for (const auto& t : titles) alert->addButton(t);
  return alert;
}

class FrontEndAlerts : public FrontEndTest {
 protected:
  // Null when the button has no widget or the widget is no QAbstractButton, so callers test it
  // before clicking; an index past the last button throws from at().
  QAbstractButton* buttonWidget(ui::Alert& alert, size_t index) {
    return qobject_cast<QAbstractButton*>(session.renderer().widgetFor(*alert.buttons().at(index)));
  }
};

TEST_F(FrontEndAlerts, AModalAlertIsADialogThatAnswersTheClickedButton) {
  auto alert = alertWith({"Reset", "Cancel", "Later"});
  // All start false, so a step that never runs fails the expectations below.
  bool shown = false, modal = false, dialog = false;
  whileRunning([&] {
    QWidget* top = session.renderer().widgetFor(alert->window());
    shown = top && top->isVisible();
    modal = top && top->windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == top;
    dialog = top && top->windowType() == Qt::Dialog;
    if (QAbstractButton* later = buttonWidget(*alert, 2)) later->click();
  });
  // Armed before runModal, which blocks: if the click never lands, the guard stops the loop and
  // the response check fails.
  auto guard = session.guardNestedLoop();
  EXPECT_EQ(alert->runModal(), ui::ModalResponse::thirdButtonReturn);
  guard->invalidate();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(dialog);
  EXPECT_FALSE(alert->window().isVisible());
  // The model window is already hidden here; the refresh draws that state before its widget is
  // looked at.
  session.refresh();
  EXPECT_FALSE(session.renderer().widgetFor(alert->window())->isVisible());
}

TEST_F(FrontEndAlerts, ThePersonsCloseAnswersCancelOrNothing) {
  struct Case {
    std::vector<std::string> buttons;
    int response;
  };
  // With two buttons a close counts as the second, Cancel; with a lone OK it must not pass for a
  // click on OK, so it answers abort.
  for (const Case& c : {Case{{"Delete", "Cancel"}, ui::ModalResponse::secondButtonReturn},
                        Case{{"OK"}, ui::ModalResponse::abort}}) {
    auto alert = alertWith(c.buttons);
    whileRunning([&] {
      if (QWidget* top = session.renderer().widgetFor(alert->window())) top->close();
    });
    auto guard = session.guardNestedLoop();
    EXPECT_EQ(alert->runModal(), c.response) << c.buttons.size() << " buttons";
    // Dropped in each round, or the first round's timer would still be pending and could stop the
    // second round's loop.
    guard->invalidate();
  }
}

TEST_F(FrontEndAlerts, ReturnAndEscapeAnswerThroughTheKeyEquivalents) {
  struct Case {
    uint16_t key;
    const char* characters;
    int response;
  };
  for (const Case& c : {Case{ui::KeyCode::escape, "\x1b", ui::ModalResponse::secondButtonReturn},
                        Case{ui::KeyCode::returnKey, "\r", ui::ModalResponse::firstButtonReturn}}) {
    auto alert = alertWith({"Quit", "Cancel"});
    whileRunning([&] {
      // The key enters as a model event aimed at the alert's window, so this covers the key
      // equivalents and not the translation of Qt key events.
      ui::Application::shared().sendEvent(ui::Event::keyDown(c.key, c.characters, 0, &alert->window()));
    });
    auto guard = session.guardNestedLoop();
    EXPECT_EQ(alert->runModal(), c.response) << c.key;
    guard->invalidate();
  }
}

TEST_F(FrontEndAlerts, ASheetIsAttachedToItsParentAndCompletesOnTheMainQueue) {
  auto parent = std::make_shared<ui::Window>(ui::Rect(200, 200, 600, 400));
  parent->setContentView(ui::View::make(ui::Rect(0, 0, 600, 400)));
  parent->makeKeyAndOrderFront();
  // Draws the parent before the sheet starts, so that there is a widget for the sheet to be
  // attached to.
  session.refresh();
  auto alert = alertWith({"Save", "Cancel"});
  std::optional<int> response;
  alert->beginSheetModal(*parent, [&](int r) {
    response = r;
    // The completion itself ends runUntilStopped below; without this call the loop would run until
    // its guard fires.
    session.stop();
  });
  // beginSheetModal returns at once, so nothing has answered yet.
  EXPECT_FALSE(response);
  QWidget* sheet = session.renderer().widgetFor(alert->window());
  ASSERT_NE(sheet, nullptr);
  // A Qt child widget is normally embedded in its parent; the sheet has to be a window of its own
  // and still have that parent.
  EXPECT_TRUE(sheet->isWindow());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->parentWidget(), session.renderer().widgetFor(*parent));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

  whileRunning([&] {
    if (QAbstractButton* cancel = buttonWidget(*alert, 1)) cancel->click();
  });
  session.runUntilStopped();
  EXPECT_EQ(response, ui::ModalResponse::secondButtonReturn);
  EXPECT_FALSE(alert->window().isVisible());
  EXPECT_EQ(parent->attachedSheet(), nullptr);
}

TEST_F(FrontEndAlerts, ASheetStillUpWhenTheFrontEndGoesIsDismissed) {
  auto parent = std::make_shared<ui::Window>(ui::Rect(200, 200, 600, 400));
  parent->makeKeyAndOrderFront();
  auto alert = alertWith({"OK"});
  std::optional<int> response;
  alert->beginSheetModal(*parent, [&](int r) { response = r; });
  // Cleared before the front end is destroyed, in the same order as the session's destructor, so
  // the host never holds a dangling pointer.
  session.host.front = nullptr;
  session.front.reset();
  // Queued after the teardown, so a completion that the teardown put on the main queue runs before
  // the loop stops.
  os::DispatchQueue::main().async([&] { session.stop(); });
  session.runUntilStopped();
  EXPECT_EQ(response, ui::ModalResponse::abort);
}

class FrontEndPanels : public FrontEndTest {
 protected:
  // Creates an empty file and returns its path. The file has to exist because a dialog in
  // ExistingFile mode refuses to accept a missing one.
  QString file(const QString& name) {
    QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(FrontEndPanels, APanelIsAFileDialogSetFromItsFields) {
  file("notes.txt");
  QString picture = file("picture.png");
  auto panel = ui::OpenPanel::make();
  // One type without a dot and one with it: both must end up as the same kind of pattern, "(*.png
  // *.gif)".
  panel->allowedFileTypes = {"png", ".gif"};
  panel->directory = dir.path().toStdString();
  panel->prompt = "Use";
  panel->message = "Choose a picture for the break screen";
  panel->title = "Background";

  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QString accept, title, message, folder;
  QStringList filters;
  // Starts true, so the final check passes only if the step ran and found the model's own window
  // hidden behind the dialog's role.
  bool modelWindowShown = true;
  whileRunning([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    mode = dialog->fileMode();
    accept = dialog->labelText(QFileDialog::Accept);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    folder = dialog->directory().absolutePath();
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"))) message = label->text();
    QWidget* own = session.renderer().widgetFor(panel->window());
    modelWindowShown = own && own->isVisible();
    dialog->selectFile(picture);
    // QFileDialog::accept is protected while QDialog::accept is public; the call is virtual, so
    // the cast still reaches the override.
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept, which checks the choice
  });
  auto guard = session.guardNestedLoop();
  EXPECT_EQ(panel->runModal(), ui::ModalResponse::ok);
  guard->invalidate();
  EXPECT_EQ(panel->paths(), std::vector<std::string>{picture.toStdString()});
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
  EXPECT_EQ(accept, "Use");
  EXPECT_EQ(title, "Background");
  EXPECT_EQ(filters, QStringList{"(*.png *.gif)"});
  EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
  EXPECT_EQ(message, "Choose a picture for the break screen");
  EXPECT_FALSE(modelWindowShown);
}

TEST_F(FrontEndPanels, ClosingTheDialogCancels) {
  auto panel = ui::OpenPanel::make();
  panel->canChooseFiles = false;
  panel->canChooseDirectories = true;
  // Multiple selection must not change the mode: with files off and directories on, it stays
  // Directory.
  panel->allowsMultipleSelection = true;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  whileRunning([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    mode = dialog->fileMode();
    dialog->close();
  });
  auto guard = session.guardNestedLoop();
  EXPECT_EQ(panel->runModal(), ui::ModalResponse::cancel);
  guard->invalidate();
  EXPECT_TRUE(panel->paths().empty());
  EXPECT_EQ(mode, QFileDialog::Directory);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrontEndPanels, AFolderPanelChoosesTheFolderUnderItsPrompt) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Exports")));
  const QString exports = QDir(dir.filePath(QStringLiteral("Exports"))).absolutePath();
  auto panel = ui::OpenPanel::make();
  panel->canChooseFiles = false;
  panel->canChooseDirectories = true;
  panel->directory = dir.path().toStdString();
  panel->prompt = "Export";
  QString accept;
  whileRunning([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    accept = dialog->labelText(QFileDialog::Accept);
    dialog->selectFile(exports);
    static_cast<QDialog*>(dialog)->accept();
  });
  auto guard = session.guardNestedLoop();
  EXPECT_EQ(panel->runModal(), ui::ModalResponse::ok);
  guard->invalidate();
  EXPECT_EQ(panel->paths(), std::vector<std::string>{exports.toStdString()});
  EXPECT_EQ(accept, "Export");
}

// A panel that names no folder (the statistics export) opens in the home, not in the folder the
// last dialog was left in (the application picker's).
TEST_F(FrontEndPanels, APanelWithoutAFolderOpensInTheHome) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray realHome = qgetenv("HOME");
  // Changed for the whole process, so it is put back before the expectation on `opened`; nothing
  // in between can leave the test early.
  qputenv("HOME", home.path().toUtf8());
  std::vector<QString> opened;
  // The order matters: the named panel leaves the last dialog in `dir`, and the unnamed one must
  // then open in the home regardless.
  for (bool named : {true, false}) {
    auto panel = ui::OpenPanel::make();
    if (named) panel->directory = dir.path().toStdString();
    whileRunning([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      opened.push_back(dialog->directory().absolutePath());
      dialog->reject();
    });
    auto guard = session.guardNestedLoop();
    EXPECT_EQ(panel->runModal(), ui::ModalResponse::cancel);
    guard->invalidate();
  }
  qputenv("HOME", realHome);
  EXPECT_EQ(opened,
            (std::vector<QString>{QDir(dir.path()).absolutePath(), QDir(home.path()).absolutePath()}));
}

class FrontEndScreens : public FrontEndTest {
 protected:
  // Puts the stop behind the work already waiting on the main queue, so that work has run when
  // this returns.
  void runMainQueue() {
    os::DispatchQueue::main().async([this] { session.stop(); });
    session.runUntilStopped();
  }
};

TEST_F(FrontEndScreens, QtsScreenInModelCoordinatesWithAStableId) {
  QScreen* primary = QGuiApplication::primaryScreen();
  auto screens = session.host.screens();
  // Needs a Qt platform with exactly one screen.
  ASSERT_EQ(screens.size(), 1u);
  QRect g = primary->geometry();
  EXPECT_EQ(screens[0].frame, ui::Rect(0, 0, g.width(), g.height()));
  EXPECT_EQ(session.host.screens()[0].id, screens[0].id);
  EXPECT_EQ(session.front->qtScreen(screens[0].id), primary);
  // An id that belongs to no screen gives null, not the primary screen as a fallback.
  EXPECT_EQ(session.front->qtScreen(screens[0].id + 1), nullptr);
}

TEST_F(FrontEndScreens, ABurstOfChangesPostsOneNotification) {
  int posted = 0;
  session.host.defaultCenter().addObserver(os::notification_names::kScreenParametersChanged, nullptr,
                                           [&](const os::Notification&) { ++posted; });
  QScreen* primary = QGuiApplication::primaryScreen();
  // What Qt sends when a screen is plugged in and the desktop moves the others.
  Q_EMIT qGuiApp->screenAdded(primary);
  // Signals are emitted by hand and no screen really changes; three in a row before the queue runs
  // count as one burst.
  Q_EMIT primary->geometryChanged(primary->geometry());
  Q_EMIT qGuiApp->primaryScreenChanged(primary);
  EXPECT_EQ(posted, 0);  // never inline
  runMainQueue();
  EXPECT_EQ(posted, 1);

  // A change after the first notification was delivered starts a new burst, taking the count from
  // 1 to 2.
  Q_EMIT qGuiApp->screenRemoved(primary);
  runMainQueue();
  EXPECT_EQ(posted, 2);
}

TEST_F(FrontEndScreens, HeldModifiersComeFromTheInputsMapping) {
  EXPECT_EQ(ui::Event::currentModifierFlags(), 0u);
  // The model asks the host, which forwards to the front end, which calls this function; until it
  // is set the answer is 0.
  session.front->heldModifiers = [] { return ui::ModifierFlags::shift | ui::ModifierFlags::command; };
  EXPECT_EQ(ui::Event::currentModifierFlags(), ui::ModifierFlags::shift | ui::ModifierFlags::command);
}

}  // namespace
}  // namespace desktoptest
