#pragma once
// System-wide keyboard shortcuts: a key combination with an action for the key going down and
// one for it coming up, whichever application is in front.
//
// Promises:
//  - HotKey::make registers the new hot key with the host at once; the last reference going away
//    unregisters it.
//  - Every assignment to setPaused acts: true unregisters, false registers (nothing when already
//    registered). Each registration takes a new numeric identifier, never reused in the process,
//    so an event still under way for an earlier registration finds no hot key.
//  - A registration the host refuses is not reported: the hot key stays in the table without a
//    host registration and never fires; registering it again changes nothing until it is
//    unregistered (paused, or gone).
//  - An event reaches the action of its kind unless the hot key is paused or has no such action;
//    handle() tells whether an action ran.
//  Main queue only; the table is the process's one table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/os/host.h"
#include "platform/ui/keys.h"

namespace app {

class HotKey : public std::enable_shared_from_this<HotKey> {
 public:
  static std::shared_ptr<HotKey> make(ui::KeyCombo keyCombo, std::function<void()> keyDownHandler = {},
                                      std::function<void()> keyUpHandler = {});
  static std::shared_ptr<HotKey> make(ui::Key key, uint64_t modifierFlags,
                                      std::function<void()> keyDownHandler = {},
                                      std::function<void()> keyUpHandler = {});
  ~HotKey();
  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;

  // Fixed at creation; unique in the process.
  uint64_t identifier() const { return identifier_; }
  const ui::KeyCombo& keyCombo() const { return keyCombo_; }
  std::function<void()> keyDownHandler;
  std::function<void()> keyUpHandler;

  bool isPaused() const { return isPaused_; }
  void setPaused(bool paused);

  struct Private;
  HotKey(Private, ui::KeyCombo keyCombo);

 private:
  uint64_t identifier_;
  ui::KeyCombo keyCombo_;
  bool isPaused_ = false;
};

namespace HotKeysController {
void registerHotKey(HotKey& hotKey);
void unregisterHotKey(const HotKey& hotKey);
// The host's event for the registration `carbonHotKeyID`: true when an action ran.
bool handle(uint32_t carbonHotKeyID, os::HotKeyEvent event);
// The hot key's current table identifier; nullopt while it is not in the table.
std::optional<uint32_t> carbonHotKeyID(const HotKey& hotKey);
}  // namespace HotKeysController

}  // namespace app
