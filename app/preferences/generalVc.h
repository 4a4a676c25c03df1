#pragma once
// The General tab: the Pomodoro offer, reduced motion, the next-habit prompt and the sync folder.
//
// Promises (main queue):
//  - The user defaults are the truth: each time the tab is about to show, the folder label and
//    every check box whose key holds a Bool are set from them (reduced motion and the prompt also
//    set their program-wide copies); a key without a Bool leaves its box and copy as they were.
//  - A click stores the box's new state at once (the two copies follow at once, no relaunch).
//  - The folder chooser stores the chosen folder's plain path and shows it; Cancel changes
//    nothing. A stored value that is no text reads "Please select a Folder.".
//  - Under the folder, lblSyncFileProblem shows, as the folder does, while the sync file there
//    cannot be read (sync_file.h), and is hidden otherwise.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class generalVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  std::shared_ptr<ui::Button> checkBoxPromptToAskNextHabit;
  std::shared_ptr<ui::TextField> lblCheckBoxPromptToAskNextHabit;
  std::shared_ptr<ui::TextField> lblTitleAskNextHabit;
  std::shared_ptr<ui::TextField> lblTitleReduceMotion;
  std::shared_ptr<ui::TextField> lblCheckBoxStringReduceMotion;
  std::shared_ptr<ui::Button> checkBoxReduceMotion;
  std::shared_ptr<ui::Button> checkBoxPomodoroMode;
  std::shared_ptr<ui::TextField> lblCheckBoxStringPomodoroMode;
  std::shared_ptr<ui::TextField> lblCurrentFolderUrl;
  std::shared_ptr<ui::TextField> lblTitleSync;
  std::shared_ptr<ui::TextField> lblTitleCurrentFolder;
  std::shared_ptr<ui::TextField> lblDescription;
  std::shared_ptr<ui::Button> btnSelectFolder;
  std::shared_ptr<ui::TextField> lblTitlePomodoroMode;
  std::shared_ptr<ui::TextField> lblSyncFileProblem;

  void btnSelectFolderClicked();
  // The chosen folder's path; none when the panel is cancelled or gives none.
  std::optional<std::string> SelectUrlofFolder();
  void checkBoxPomodoroModeClicked();
  void checkBoxReduceMotionClicked();
  void checkBoxPromptToAskNextHabitClicked();

 private:
  // The folder's line and whether its sync file can be read.
  void showFolder();
};

}  // namespace app
