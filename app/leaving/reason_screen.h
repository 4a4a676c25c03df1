#pragma once
// What the abort's and the quit's reason screens share: their top (mascot, title, subtitle, the
// reasons' pop-up), the built-in reasons the records carry (never a pop-up item's title), and the
// controls their panels are made of.
#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/popup.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

inline constexpr const char* kReasonEmergency = "I've got an emergency";
inline constexpr const char* kReasonBroken = "The app is broken";
inline constexpr const char* kReasonSomethingElse = "Something else";
inline constexpr const char* kReasonEmailTitle = "Your Email (if you want us to reply):";

// What both reason screens are: the mascot (each time the screen shows, none under
// kIsReducedMotion), a centred title and subtitle, and the reasons' pop-up.
class reasonScreen : public ui::ViewController {
 public:
  void viewWillAppear() override;

  // Outlets.
  std::shared_ptr<ui::ImageView> imgViewGif;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblSubTitle;
  std::shared_ptr<ui::PopUpButton> popUpBtnReasons;

  virtual void popUpBtnReasonsClicked(void* sender = nullptr) = 0;

 protected:
  // A new root view named `name` with the four outlets added to it.
  std::shared_ptr<ui::View> makeRootWithHeader(const char* name);
};

std::shared_ptr<ui::Button> makeReasonButton(const char* identifier, ui::Rect frame,
                                             std::function<void()> action);
// A text view that tells `changed` after each change the user makes.
std::shared_ptr<ui::TextView> makeReasonTextView(const char* identifier, ui::Rect frame,
                                                 std::function<void(ui::TextView&)> changed);
std::shared_ptr<ui::TextField> makeEmailField(const char* identifier, ui::Rect frame);

}  // namespace app
