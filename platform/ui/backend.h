#pragma once
// What the toolkit model needs of the host it is shown on. The installed os::Host implements this
// interface too (the simulated machine, the headless Linux host, later the desktop presenter);
// ui::backend() finds it there, so there is no second global.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace ui {

class Alert;
class OpenPanel;
class Window;
class ViewController;

struct Screen {
  int id = 0;  // stable while the screen stays connected
  Rect frame;
};

// What the host calls to show the program to the person: the screens, alerts, sheets and panels,
// and the modifier keys held now. A desktop presenter implements it for a host that has one (the
// Linux host asks it, when set, in place of its headless answers). Every call comes on the main
// thread.
class Presentation {
 public:
  virtual ~Presentation() = default;

  // Connected screens; the first is "the first screen".
  virtual std::vector<Screen> screens() = 0;

  // Runs the alert modally in a nested main loop; returns the chosen button's index (0 first), or a
  // negative value when no one can answer (the alert is dismissed without a button).
  virtual int runModalAlert(Alert& alert) = 0;
  // Shows the alert as a sheet on `parent`; `completion` gets the button index later.
  virtual void beginSheetAlert(Alert& alert, Window& parent, std::function<void(int)> completion) = 0;
  // Runs a panel modally: the chosen paths, or nullopt for Cancel.
  virtual std::optional<std::vector<std::string>> runModalPanel(OpenPanel& panel) = 0;

  // The platform's modifier bits (ModifierFlags) of the keys held now. A host's own
  // os::Host::heldModifierFlags() answers this too.
  virtual uint64_t heldModifierFlags() const = 0;

  // Whether the desktop shows a status item's icon now (a status-notifier host or a system tray
  // answers): where it does not, nothing the program says may send the person to its icon.
  virtual bool statusItemsShow() { return true; }
};

// The host's side: what it presents, and what it is told.
class Backend : public Presentation {
 public:
  // Told of what a renderer or a transcript shows.
  virtual void windowVisibilityChanged(Window& /*window*/, bool /*visible*/) {}
  virtual void viewControllerAppearance(ViewController& /*vc*/, Window& /*window*/, bool /*appeared*/) {}

  // The application ended (terminate accepted): the host stops this program instance.
  virtual void applicationDidTerminate() = 0;
};

// The installed host's backend; aborts when the host is not one.
Backend& backend();

}  // namespace ui
