/*
 * Turns a key code and modifiers into X key grabs and runs a handler on the main queue when the
 * keys go down or up. SessionHotKeys decides whether the session allows grabs and opens one X11
 * object at the first registration. That object grabs on the root window and records each grab in
 * a table under a mutex. Its reader thread takes events from the connection, drops key repeats,
 * matches the rest against the table and posts the work. The posted work looks the registration up
 * again, so one removed meanwhile stays silent.
 */
#include "platform/linux/hot_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/runloop.h"
#include "platform/ui/keys.h"

namespace linuxhost {
namespace {

// The keysym of each ui::Key on a US keyboard, in Key's order; 0 for fn, which X never sees.
// clang-format off
constexpr xcb_keysym_t kKeysyms[] = {
    XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m, XK_n, XK_o, XK_p, XK_q,
    XK_r, XK_s, XK_t, XK_u, XK_v, XK_w, XK_x, XK_y, XK_z,
    XK_0, XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9,
    XK_period, XK_apostrophe, XK_bracketright, XK_semicolon, XK_slash, XK_backslash, XK_comma, XK_equal,
    XK_grave, XK_bracketleft, XK_minus,
    XK_space, XK_Tab, XK_Return,
    XK_Super_L, XK_Super_R, XK_Alt_L, XK_Alt_R, XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R, 0,
    XK_Caps_Lock,
    XK_Prior, XK_Next, XK_Home, XK_End, XK_Up, XK_Right, XK_Down, XK_Left,
    XK_F1, XK_F2, XK_F3, XK_F4, XK_F5, XK_F6, XK_F7, XK_F8, XK_F9, XK_F10, XK_F11, XK_F12, XK_F13, XK_F14,
    XK_F15, XK_F16, XK_F17, XK_F18, XK_F19, XK_F20,
    XK_KP_0, XK_KP_1, XK_KP_2, XK_KP_3, XK_KP_4, XK_KP_5, XK_KP_6, XK_KP_7, XK_KP_8, XK_KP_9,
    XK_Clear, XK_KP_Decimal, XK_KP_Divide, XK_KP_Enter, XK_KP_Equal, XK_KP_Subtract, XK_KP_Multiply, XK_KP_Add,
    XK_Escape, XK_BackSpace, XK_Delete, XK_Insert,  // Insert sits where a US keyboard has Help
    XF86XK_AudioRaiseVolume, XF86XK_AudioLowerVolume, XF86XK_AudioMute,
};
// clang-format on
static_assert(std::size(kKeysyms) == ui::kKeyCount);

// The modifiers that take part in matching. An event's state also carries the lock and mouse
// button bits, which must not stop a match: Control with CapsLock is 4 + 2 = 6, and the mask
// leaves 4.
constexpr uint16_t kHeldMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Translates each Carbon modifier bit to its X counterpart; command with shift becomes 64 + 1 =
// 65. Bits other than these four are ignored.
uint16_t xModifiers(uint32_t carbon) {
  uint16_t mods = 0;
  if (carbon & ui::CarbonModifier::control) mods |= XCB_MOD_MASK_CONTROL;
  if (carbon & ui::CarbonModifier::shift) mods |= XCB_MOD_MASK_SHIFT;
  if (carbon & ui::CarbonModifier::option) mods |= XCB_MOD_MASK_1;
  if (carbon & ui::CarbonModifier::command) mods |= XCB_MOD_MASK_4;
  return mods;
}

bool waylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wayland && *wayland) || (type && std::string(type) == "wayland");
}

// The program's windows are X11's (Xwayland's on a Wayland session): grabs there reach it.
bool onX11Platform() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Only the start is compared, so a value such as "xcb;wayland" counts too.
  return platform && std::string(platform).rfind("xcb", 0) == 0;
}

}  // namespace

// One connection to the display, its grabs and the thread that reads its key events.
class SessionHotKeys::X11 {
 public:
  static std::unique_ptr<X11> open() {
    auto x = std::unique_ptr<X11>(new X11());
    // On failure the destructor cleans up whatever connect() had made, so each member must hold a
    // value that tells whether it was set.
    if (!x->connect()) return nullptr;
    return x;
  }
  ~X11() {
    // The byte wakes the reader from its endless poll. The join has to come before the symbols and
    // the connection are freed, as the reader still uses the connection until it returns.
    if (wake_[1] >= 0) {
      char c = 0;
      (void)!write(wake_[1], &c, 1);
    }
    if (reader_.joinable()) reader_.join();
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (connection_) xcb_disconnect(connection_);
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }

  uint32_t add(uint32_t keyCode, uint32_t carbon, std::function<void(os::HotKeyEvent)> handler) {
    std::optional<ui::Key> key = ui::keyForCarbonKeyCode(keyCode);
    xcb_keysym_t sym = key ? kKeysyms[static_cast<int>(*key)] : 0;
    // A code with no ui::Key, or a key whose table entry is 0, is refused before anything is
    // grabbed.
    if (!sym) return 0;
    Grab grab{
        {}, xModifiers(carbon), std::make_shared<std::function<void(os::HotKeyEvent)>>(std::move(handler))};
    // One keysym can sit on several key codes, and all of them are grabbed. The list ends with
    // XCB_NO_SYMBOL and is the caller's to free.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym)) {
      for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) grab.keycodes.push_back(*c);
      free(codes);
    }
    if (grab.keycodes.empty() || !grabAll(grab)) return 0;
    std::lock_guard<std::mutex> lock(table_->mutex);
    // Ids count up from 1, which leaves 0 to mean refused.
    uint32_t id = nextId_++;
    table_->grabs[id] = std::move(grab);
    return id;
  }

  void remove(uint32_t id) {
    // The entry leaves the table under the lock, but the ungrab waits for the server outside it,
    // so deliver() is not held up meanwhile.
    Grab grab;
    {
      std::lock_guard<std::mutex> lock(table_->mutex);
      auto it = table_->grabs.find(id);
      if (it == table_->grabs.end()) return;
      grab = std::move(it->second);
      table_->grabs.erase(it);
    }
    ungrabAll(grab);
  }

 private:
  struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    uint16_t modifiers = 0;
    // Shared so that posted work can hold the handler while it runs, even if the handler removes
    // its own registration.
    std::shared_ptr<std::function<void(os::HotKeyEvent)>> handler;
  };
  // Shared with the main-queue work the reader posts, which may run after this object is gone.
  struct Table {
    // Guards grabs, which the registering thread changes and the reader and the posted work look
    // through.
    std::mutex mutex;
    std::map<uint32_t, Grab> grabs;
  };

  X11() = default;

  bool connect() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error is asked for separately, and
    // the destructor still disconnects it.
    if (xcb_connection_has_error(connection_)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen that $DISPLAY names: ":0.1" gives screenNumber 1 and so one step.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    root_ = it.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    if (!symbols_ || pipe(wake_) != 0) return false;
    numLock_ = numLockMask();
    // Started last, because the thread uses the connection and the wake pipe at once.
    reader_ = std::thread([this] { read(); });
    return true;
  }

  // The modifier bit NumLock is mapped to (Mod2 on nearly every keyboard).
  uint16_t numLockMask() {
    uint16_t mask = XCB_MOD_MASK_2;
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols_, XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    // The map has eight rows, one for each modifier bit, with keycodes_per_modifier codes in each.
    // NumLock found in row 4 gives 1 << 4 = 16, which is Mod2. Without a match the Mod2 default
    // stays.
    if (numLock && map) {
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
      const int perModifier = map->keycodes_per_modifier;
      for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k)
          for (xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n)
            if (codes[m * perModifier + k] == *n) mask = static_cast<uint16_t>(1u << m);
    }
    free(map);
    free(numLock);
    return mask;
  }

  // X matches a grab's modifiers exactly, so each lock state needs its own grab. Control (4) with
  // NumLock on Mod2 (16) gives 4, 6, 20 and 22.
  std::array<uint16_t, 4> lockVariants(uint16_t modifiers) const {
    return {modifiers, static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK),
            static_cast<uint16_t>(modifiers | numLock_),
            static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK | numLock_)};
  }

  // All grabs or none: a combination another client holds leaves nothing of this one behind.
  bool grabAll(const Grab& grab) {
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : grab.keycodes)
      for (uint16_t mods : lockVariants(grab.modifiers))
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, mods, code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool ok = true;
    // All requests are sent before the first check waits, so the grabs don't cost a round trip
    // each. Every cookie is checked even after a failure, and each error is freed.
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        ok = false;
        free(error);
      }
    }
    if (!ok) ungrabAll(grab);
    return ok;
  }

  // Returns once the server has let go, so another client may take the keys at once.
  void ungrabAll(const Grab& grab) {
    for (xcb_keycode_t code : grab.keycodes)
      for (uint16_t mods : lockVariants(grab.modifiers)) xcb_ungrab_key(connection_, code, root_, mods);
    // The server handles a connection's requests in order, so this reply shows that the ungrabs
    // before it are done. The focus itself is of no interest.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  // The top bit marks an event sent by another client; without it the type compares directly.
  static uint8_t typeOf(const xcb_generic_event_t* e) { return e->response_type & 0x7f; }
  // The keyboard's repeat of a held key: a release and a press of the same key at the same time.
  static bool repeats(const xcb_generic_event_t* release, const xcb_generic_event_t* press) {
    if (typeOf(release) != XCB_KEY_RELEASE || typeOf(press) != XCB_KEY_PRESS) return false;
    const auto* r = reinterpret_cast<const xcb_key_release_event_t*>(release);
    const auto* p = reinterpret_cast<const xcb_key_press_event_t*>(press);
    return r->detail == p->detail && r->time == p->time;
  }

  void read() {
    const int fd = xcb_get_file_descriptor(connection_);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::vector<xcb_generic_event_t*> batch;
    while (!xcb_connection_has_error(connection_)) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) batch.push_back(event);
      // A release may be the first half of a repeat whose press is still on its way. The server
      // makes both halves at once, so its answer to a request sent now comes after that press,
      // however slow the machine.
      for (size_t seen = 0;
           !batch.empty() && typeOf(batch.back()) == XCB_KEY_RELEASE && batch.size() != seen;) {
        // Asks again only if the last round brought something new and the batch still ends in a
        // release. A real release brings nothing more, so the loop stops after one round trip.
        seen = batch.size();
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) batch.push_back(event);
      }
      for (size_t i = 0; i < batch.size(); ++i) {
        // Both halves of a repeat are skipped: a release and a press of key 38, both at time 5000,
        // reach no handler. A held key is thus heard as one press and one release.
        if (i + 1 < batch.size() && repeats(batch[i], batch[i + 1]))
          ++i;
        else
          deliver(*batch[i]);
      }
      for (xcb_generic_event_t* e : batch) free(e);
      batch.clear();
      if (poll(fds, 2, -1) < 0) continue;
      // A byte from the destructor, or the pipe failing, ends the thread; the batch is already
      // freed and empty here.
      if (fds[1].revents) return;
    }
    for (xcb_generic_event_t* e : batch) free(e);
  }

  void deliver(const xcb_generic_event_t& event) {
    uint8_t type = event.response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    // Press and release events have the same layout in xcb, so one cast serves both.
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    os::HotKeyEvent kind = type == XCB_KEY_PRESS ? os::HotKeyEvent::pressed : os::HotKeyEvent::released;
    std::lock_guard<std::mutex> lock(table_->mutex);
    for (const auto& [id, grab] : table_->grabs) {
      if ((key.state & kHeldMask) != grab.modifiers) continue;
      bool ours = false;
      for (xcb_keycode_t code : grab.keycodes) ours = ours || code == key.detail;
      if (!ours) continue;
      // The work holds only a weak pointer and the id, so it neither keeps the table alive nor
      // touches this object, which may be gone by then.
      os::DispatchQueue::main().async([weak = std::weak_ptr<Table>(table_), id = id, kind] {
        std::shared_ptr<Table> table = weak.lock();
        if (!table) return;
        std::shared_ptr<std::function<void(os::HotKeyEvent)>> handler;
        {
          std::lock_guard<std::mutex> relock(table->mutex);
          auto it = table->grabs.find(id);
          if (it != table->grabs.end()) handler = it->second.handler;
        }
        // Called with the mutex released, since a handler may register or unregister keys, which
        // takes the same mutex.
        if (handler && *handler) (*handler)(kind);
      });
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_key_symbols_t* symbols_ = nullptr;
  uint16_t numLock_ = XCB_MOD_MASK_2;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
  uint32_t nextId_ = 1;
};

SessionHotKeys::SessionHotKeys() = default;
// Defined here, where X11 is a complete type, as unique_ptr needs that to delete it.
SessionHotKeys::~SessionHotKeys() = default;

uint32_t SessionHotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers,
                                        std::function<void(os::HotKeyEvent)> handler) {
  const char* display = std::getenv("DISPLAY");
  const char* why = nullptr;
  // The tests run from the session to the display, and the display is opened only if the earlier
  // ones pass. A failed open leaves x11_ null, so the next registration tries again.
  if (waylandSession() && !onX11Platform())
    why =
        "a Wayland session lets no program grab keys, and its desktop portal's global shortcuts are not used";
  else if (!display || !*display)
    why = "no X display ($DISPLAY is not set)";
  else if (!x11_ && !(x11_ = X11::open()))
    why = "the X display cannot be opened";
  if (why) {
    if (!refusalSaid_) std::fprintf(stderr, "hot key: not registered: %s\n", why);
    refusalSaid_ = true;
    return 0;
  }
  return x11_->add(keyCode, modifiers, std::move(handler));
}

void SessionHotKeys::unregisterHotKey(uint32_t id) {
  // Before the display was ever opened there is nothing to remove.
  if (x11_) x11_->remove(id);
}

}  // namespace linuxhost
