#pragma once
// The quantity screen (scene "logQuantityVc"; its root view is named "logQuantityVc"), laid over
// the blocking window after a habit or activity that asks how much was done.
//
// Promises:
//  - resetData empties the count field, shows the question (the built-in one when none or empty
//    is given) with "<activity>" replaced by the name, and disables OK.
//  - Each edit leaves the decimal text of the integer the field begins with (0 when none); five
//    characters or more become "9999". OK is enabled once the field is not empty.
//  - OK writes one statistics row with the quantity (log type "morning routine", "evening
//    routine" or "break" by the state given to resetData, empty otherwise; start time
//    lastActivityPerformedTime) and removes the screen; Cancel only removes it. Neither changes
//    the screen beneath or the state.
//  - recordUnanswered, for whatever takes the screen away unanswered (the next screen, the
//    program's end): while it shows, the same row with the quantity empty, and the screen removed.
// Main queue only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/controls/cursorButton.h"
#include "app/shared/state.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

inline constexpr const char* kDefaultQuantityQuestion = "How many <activity> did you do?";

// The count field's text after an edit left `typed` in it.
std::string quantityFieldText(std::string_view typed);

class logQuantityVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  // Outlets.
  std::shared_ptr<cursorButton> btnCancel;
  std::shared_ptr<cursorButton> btnOk;
  std::shared_ptr<ui::TextField> textFieldCount;
  std::shared_ptr<ui::TextField> lblSubTitle;
  std::shared_ptr<ui::TextField> lblTitle;

  std::string name;
  std::string durationInSeconds;
  // As configured or built in, "<activity>" not replaced.
  std::string logQuantityQuestion;
  std::optional<CURRENTSTATE> lCurrentState;

  void resetData(const std::string& activityName, const std::string& durationText,
                 const std::optional<std::string>& question, CURRENTSTATE state);
  void btnOkClicked(void* sender = nullptr);
  void btnCancelClicked(void* sender = nullptr);
  void recordUnanswered();
  // The count field's editing delegate; other fields are ignored.
  void controlTextDidChange(ui::TextField& object);

 private:
  // The row with `quantity`, and the screen removed.
  void recordRow(const std::string& quantity);
};

}  // namespace app
