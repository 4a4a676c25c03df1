#pragma once
// What a desktop front end answers for the Linux host: the real screens, alerts, sheets and
// panels shown to the person, and the modifier keys held now. LinuxHost asks it, when one is set,
// in place of its headless answers. Every call comes on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace linuxhost {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The connected screens, the first screen first, in the model's coordinates.
  virtual std::vector<ui::Screen> screens() = 0;
  // As ui::Backend's: the chosen button's index, negative when no one answered.
  virtual int runModalAlert(ui::Alert& alert) = 0;
  virtual void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) = 0;
  virtual std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) = 0;
  // The platform's modifier bits (ui::ModifierFlags) of the keys held now.
  virtual uint64_t heldModifierFlags() const = 0;
};

}  // namespace linuxhost
