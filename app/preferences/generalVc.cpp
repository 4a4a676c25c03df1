/*
 * Builds the General tab in code and ties its controls to the user defaults. loadView creates the
 * controls, viewDidLoad fills in their texts, and viewWillAppear loads the stored choices, so the
 * three must run in that order. From then on each click handler writes straight to the defaults,
 * and two of them also update a program-wide variable that viewWillAppear sets as well. The folder
 * label and the sync problem line are both refreshed through showFolder.
 */
#include "app/preferences/generalVc.h"

#include <array>
#include <memory>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/sync_file.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"

namespace app {
namespace {

constexpr const char* kNoFolderText = "Please select a Folder.";
constexpr const char* kSyncFileProblemText =
    "The sync file in this folder cannot be read: nothing syncs until it is mended or removed.";

// Asks the current host on every call, so no reference to a defaults store is kept between calls.
os::UserDefaults& defaults() { return os::Host::current().defaults(); }

}  // namespace

// Each control is held twice, by its outlet member and by the root view, so the other methods can
// reach it without searching the view tree.
void generalVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("generalVc");
  // Takes the outlet by reference and assigns it, so the member is set by the same call that adds
  // the label to the root. Both helpers capture root by reference and must not be called after
  // root is moved into setView.
  auto label = [&](std::shared_ptr<ui::TextField>& outlet, const char* identifier, ui::Rect frame) {
    outlet = makeLabel(identifier, frame);
    root->addSubview(outlet);
  };
  // The handler is passed as a member function pointer and bound to this controller, so a new
  // check box needs only an outlet, a frame and a clicked method.
  auto checkBox = [&](std::shared_ptr<ui::Button>& outlet, const char* identifier, ui::Rect frame,
                      void (generalVc::*clicked)()) {
    outlet = ui::Button::make("", ui::ButtonKind::checkBox);
    outlet->setIdentifier(identifier);
    outlet->setFrame(frame);
    bindAction(*outlet, this, clicked);
    root->addSubview(outlet);
  };
  // Titles in a left column, each option's box and sentence beside it; a sentence has room for two
  // lines, centred on its row.
  label(lblTitlePomodoroMode, "lblTitlePomodoroMode", ui::Rect(24, 330, 190, 22));
  checkBox(checkBoxPomodoroMode, "checkBoxPomodoroMode", ui::Rect(220, 330, 22, 22),
           &generalVc::checkBoxPomodoroModeClicked);
  // The sentence box is 40 high against the row's 22, so it starts 9 lower: 321 to 361 and 330 to
  // 352 share the centre 341. Keep that offset when moving a row.
  label(lblCheckBoxStringPomodoroMode, "lblCheckBoxStringPomodoroMode", ui::Rect(248, 321, 380, 40));
  label(lblTitleReduceMotion, "lblTitleReduceMotion", ui::Rect(24, 290, 190, 22));
  checkBox(checkBoxReduceMotion, "checkBoxReduceMotion", ui::Rect(220, 290, 22, 22),
           &generalVc::checkBoxReduceMotionClicked);
  label(lblCheckBoxStringReduceMotion, "lblCheckBoxStringReduceMotion", ui::Rect(248, 281, 380, 40));
  label(lblTitleAskNextHabit, "lblTitleAskNextHabit", ui::Rect(24, 250, 190, 22));
  checkBox(checkBoxPromptToAskNextHabit, "checkBoxPromptToAskNextHabit", ui::Rect(220, 250, 22, 22),
           &generalVc::checkBoxPromptToAskNextHabitClicked);
  label(lblCheckBoxPromptToAskNextHabit, "lblCheckBoxPromptToAskNextHabit", ui::Rect(248, 241, 380, 40));
  label(lblTitleSync, "lblTitleSync", ui::Rect(24, 196, 190, 22));
  label(lblDescription, "lblDescription", ui::Rect(220, 130, 400, 88));
  label(lblTitleCurrentFolder, "lblTitleCurrentFolder", ui::Rect(220, 100, 120, 22));
  label(lblCurrentFolderUrl, "lblCurrentFolderUrl", ui::Rect(340, 100, 280, 22));
  btnSelectFolder = ui::Button::make("");
  btnSelectFolder->setIdentifier("btnSelectFolder");
  btnSelectFolder->setFrame(ui::Rect(220, 56, 150, 32));
  bindAction(*btnSelectFolder, this, &generalVc::btnSelectFolderClicked);
  root->addSubview(btnSelectFolder);
  label(lblSyncFileProblem, "lblSyncFileProblem", ui::Rect(220, 12, 400, 36));
  // Set here and not in viewDidLoad because this text has no key in the interface texts. Whether
  // the line is visible is decided later, in showFolder.
  lblSyncFileProblem->setStringValue(kSyncFileProblemText);
  setView(std::move(root));
}

void generalVc::viewDidLoad() {
  struct Text {
    const char* key;
    const char* builtIn;
  };
  // The order matters: the assignments below pick texts by position, so an entry inserted in the
  // middle would shift every later label's text. Add new entries at the end, and raise the array
  // size with them.
  static constexpr std::array<Text, 10> kTexts = {{
      {"titleSync", "Sync data across devices:"},
      {"titleCurrentFolder", "Current Folder:"},
      {"buttonSelectFolderText", "Select Folder"},
      {"syncDescription",
       "You can specify a folder (e.g. a dropbox folder) to store the usage data so that if you complete the "
       "morning routine on one computer, it automatically syncs on other devices. It is required to select "
       "such "
       "synced folder on all devices."},
      {"titlePomodoro", "Pomodoro Mode:"},
      {"checkBoxPomodoroText", "Enter Pomodoro mode after completing morning routine"},
      {"titleReduceMotion", "Reduce motion:"},
      {"checkBoxReduceMotionText", "Reduce motion: do not show the animated mascot pictures"},
      {"titleAskNextHabit", "Next habit remembrance:"},
      {"checkBoxPromptToAskNextHabitText", "Occasionally prompt me to remember the next habit"},
  }};
  std::array<std::string, kTexts.size()> value;
  // A key without an interface text falls back to the built-in English one, entry by entry, so a
  // partly filled set of texts still labels every control.
  for (size_t i = 0; i < kTexts.size(); ++i)
    value[i] = interfaceText("preferencesInfo", kTexts[i].key).value_or(kTexts[i].builtIn);
  lblTitleSync->setStringValue(value[0]);
  lblTitleCurrentFolder->setStringValue(value[1]);
  btnSelectFolder->setTitle(value[2]);
  lblDescription->setStringValue(value[3]);
  lblTitlePomodoroMode->setStringValue(value[4]);
  lblCheckBoxStringPomodoroMode->setStringValue(value[5]);
  lblTitleReduceMotion->setStringValue(value[6]);
  lblCheckBoxStringReduceMotion->setStringValue(value[7]);
  lblTitleAskNextHabit->setStringValue(value[8]);
  lblCheckBoxPromptToAskNextHabit->setStringValue(value[9]);
}

// Reads the stored value back and takes no path as argument, so a new folder must be stored before
// this is called.
void generalVc::showFolder() {
  lblCurrentFolderUrl->setStringValue(defaults().string(kUserdefaultsSelectedFolder).value_or(kNoFolderText));
  lblSyncFileProblem->setHidden(!syncFileUnusable());
}

void generalVc::viewWillAppear() {
  showFolder();
  auto state = [](bool on) { return on ? ui::ControlState::on : ui::ControlState::off; };
  // Tests whether a value is present, not whether it is true: a stored false still enters the
  // branch and clears the box. Unlike the two below, this option has no variable to update here.
  if (auto on = defaults().boolean(kUserdefaultsPomodoroModeEnabled))
    checkBoxPomodoroMode->setState(state(*on));
  if (auto on = defaults().boolean(kUserdefaultsReducedMotion)) {
    checkBoxReduceMotion->setState(state(*on));
    // A variable in spite of its constant-like name; it is written here and in the click handler.
    kIsReducedMotion = *on;
  }
  if (auto on = defaults().boolean(kUserdefaultsPromptToRememberHabit)) {
    checkBoxPromptToAskNextHabit->setState(state(*on));
    isPromptToRememberHabit = *on;
  }
}

void generalVc::checkBoxPomodoroModeClicked() {
  defaults().set(kUserdefaultsPomodoroModeEnabled, os::Value::boolean(checkBoxPomodoroMode->isOn()));
}

void generalVc::checkBoxReduceMotionClicked() {
  // The variable is set first and the stored value is taken from it, so the two cannot differ
  // after a click.
  kIsReducedMotion = checkBoxReduceMotion->isOn();
  defaults().set(kUserdefaultsReducedMotion, os::Value::boolean(kIsReducedMotion));
}

void generalVc::checkBoxPromptToAskNextHabitClicked() {
  isPromptToRememberHabit = checkBoxPromptToAskNextHabit->isOn();
  defaults().set(kUserdefaultsPromptToRememberHabit, os::Value::boolean(isPromptToRememberHabit));
}

std::optional<std::string> generalVc::SelectUrlofFolder() {
  auto panel = ui::OpenPanel::make();
  panel->canChooseFiles = false;
  panel->canChooseDirectories = true;
  panel->allowsMultipleSelection = false;
  panel->message = "Please select a folder";
  panel->prompt = "Select";
  // runModal returns only once the panel is closed. An ok answer with no path counts as a cancel,
  // which also keeps front() from being called on an empty list.
  if (panel->runModal() != ui::ModalResponse::ok || panel->paths().empty()) return std::nullopt;
  return panel->paths().front();
}

void generalVc::btnSelectFolderClicked() {
  std::optional<std::string> folder = SelectUrlofFolder();
  // Leaves before anything is written, so the earlier folder stays stored and shown.
  if (!folder) return;
  defaults().set(kUserdefaultsSelectedFolder, os::Value::string(*folder));
  // Must follow the store, since it reads the folder from the defaults. It also checks the sync
  // file again, so the problem line is updated without reopening the tab.
  showFolder();
}

}  // namespace app
