#include "app/shared/HotKey.h"

#include <map>
#include <utility>

namespace app {
namespace {

struct HotKeyBox {
  uint64_t identifier;
  std::weak_ptr<HotKey> hotKey;
  uint32_t hostRegistration = 0;  // 0: the host refused it
};

// The table lives as long as the process: identifiers must never come back, also across a
// relaunch inside one test process, where an old instance's events could otherwise land. It is
// never destroyed: a hot key held by another static object erases itself from it when the
// process ends by exit() with the application still alive.
struct Table {
  std::map<uint32_t, HotKeyBox> hotKeys;
  uint32_t hotKeysCount = 0;
};
Table& table() {
  static Table* const t = new Table;
  return *t;
}

uint64_t nextIdentifier() {
  static uint64_t next = 0;
  return ++next;
}

std::map<uint32_t, HotKeyBox>::iterator find(const HotKey& hotKey) {
  auto& keys = table().hotKeys;
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (it->second.identifier == hotKey.identifier()) return it;
  return keys.end();
}

}  // namespace

struct HotKey::Private {};

HotKey::HotKey(Private, ui::KeyCombo keyCombo) : identifier_(nextIdentifier()), keyCombo_(keyCombo) {}

std::shared_ptr<HotKey> HotKey::make(ui::KeyCombo keyCombo, std::function<void()> keyDownHandler,
                                     std::function<void()> keyUpHandler) {
  auto hotKey = std::make_shared<HotKey>(Private{}, keyCombo);
  hotKey->keyDownHandler = std::move(keyDownHandler);
  hotKey->keyUpHandler = std::move(keyUpHandler);
  HotKeysController::registerHotKey(*hotKey);
  return hotKey;
}

std::shared_ptr<HotKey> HotKey::make(ui::Key key, uint64_t modifierFlags,
                                     std::function<void()> keyDownHandler,
                                     std::function<void()> keyUpHandler) {
  return make(ui::KeyCombo::of(key, modifierFlags), std::move(keyDownHandler), std::move(keyUpHandler));
}

HotKey::~HotKey() { HotKeysController::unregisterHotKey(*this); }

void HotKey::setPaused(bool paused) {
  isPaused_ = paused;
  if (paused)
    HotKeysController::unregisterHotKey(*this);
  else
    HotKeysController::registerHotKey(*this);
}

namespace HotKeysController {

void registerHotKey(HotKey& hotKey) {
  Table& t = table();
  if (find(hotKey) != t.hotKeys.end()) return;
  const uint32_t id = ++t.hotKeysCount;
  HotKeyBox& box = t.hotKeys[id] = {hotKey.identifier(), hotKey.weak_from_this(), 0};
  box.hostRegistration = os::Host::current().hotKeys().registerHotKey(
      hotKey.keyCombo().carbonKeyCode, hotKey.keyCombo().carbonModifiers,
      [id](os::HotKeyEvent event) { handle(id, event); });
}

void unregisterHotKey(const HotKey& hotKey) {
  auto it = find(hotKey);
  if (it == table().hotKeys.end()) return;
  if (it->second.hostRegistration != 0)
    os::Host::current().hotKeys().unregisterHotKey(it->second.hostRegistration);
  table().hotKeys.erase(it);
}

bool handle(uint32_t carbonHotKeyID, os::HotKeyEvent event) {
  auto& keys = table().hotKeys;
  auto it = keys.find(carbonHotKeyID);
  if (it == keys.end()) return false;
  std::shared_ptr<HotKey> hotKey = it->second.hotKey.lock();
  if (!hotKey) {
    keys.erase(it);
    return false;
  }
  // A copy: the action may replace itself.
  std::function<void()> action =
      event == os::HotKeyEvent::pressed ? hotKey->keyDownHandler : hotKey->keyUpHandler;
  if (hotKey->isPaused() || !action) return false;
  action();
  return true;
}

std::optional<uint32_t> carbonHotKeyID(const HotKey& hotKey) {
  auto it = find(hotKey);
  if (it == table().hotKeys.end()) return std::nullopt;
  return it->first;
}

}  // namespace HotKeysController
}  // namespace app
