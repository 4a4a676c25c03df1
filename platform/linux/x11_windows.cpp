/*
 * Reads and iconifies X11 windows over one xcb connection and listens for changes over a second
 * one that belongs to the watching thread. A usable object needs the root window, the EWMH atoms
 * and the WM_STATE atoms; the X-Resource extension is optional. front(), clients() and iconify()
 * hold mutex_ through their round trips and drain leftover errors before they return. watch()
 * subscribes to events and starts the thread, which calls back once for a batch that may have
 * moved the front, and unwatch() wakes it through a pipe and joins it. Windows can vanish between
 * two requests, so a missing reply is read as an absent value.
 */
#include "platform/linux/x11_windows.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>

#include <cstdlib>
#include <cstring>

namespace linuxhost {
namespace {

constexpr uint32_t kIconicState = 3;  // ICCCM
// Focus is all that is asked of a top-level itself; its mapping, unmapping and destruction are
// reported through the root's substructure mask.
constexpr uint32_t kTopLevelMask = XCB_EVENT_MASK_FOCUS_CHANGE;

// Owns a reply that xcb allocated with malloc; null is fine. Build it in place and do not copy it:
// two copies would free the same reply twice.
template <typename Reply>
struct Freed {
  Reply* r;
  ~Freed() { free(r); }
  Reply* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

// The 0 lets the server create an unknown atom, so NONE comes back only when the request fails.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr)};
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

std::unique_ptr<X11Windows> X11Windows::open(const std::string& display) {
  auto x = std::unique_ptr<X11Windows>(new X11Windows());
  // On failure the half-made object is destroyed here, and its destructor releases whatever
  // connect() had opened.
  if (!x->connect(display)) return nullptr;
  return x;
}

bool X11Windows::connect(const std::string& display) {
  // Kept because watch() opens its own connection to the same display.
  display_ = display;
  connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_);
  // xcb_connect() returns an object even on failure, and that too must be disconnected; the
  // destructor does it.
  if (xcb_connection_has_error(connection_)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Walks to the default screen: for screen 1 it takes one step. `rem` reaches 0 when the number
  // is beyond the last screen.
  for (int i = 0; i < screen_ && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;
  // The flag also tells the destructor whether there are atoms to wipe.
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr) != 0;
  if (!ewmhReady_) return false;
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
  // Presence is tested first, since xcb shuts the connection down on a request for an extension
  // the server lacks. Client ids need version 1.2: 1.0 is refused, 1.2 and 2.0 pass. Without them
  // connect() still succeeds, but serverPid stays 0.
  if (res && res->present) {
    Freed<xcb_res_query_version_reply_t> version{
        xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr)};
    clientIdsReady_ =
        version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }
  wmState_ = intern(connection_, "WM_STATE");
  wmChangeState_ = intern(connection_, "WM_CHANGE_STATE");
  return wmState_ != XCB_ATOM_NONE && wmChangeState_ != XCB_ATOM_NONE;
}

X11Windows::~X11Windows() {
  // First, because the thread still uses the pipe and the atoms; the wipe then comes before the
  // disconnect, as ewmh_ was set up on that connection.
  unwatch();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  if (connection_) xcb_disconnect(connection_);
}

void X11Windows::unwatch() {
  if (!watcher_.joinable()) return;
  // The byte makes the thread's poll() return. The join also waits for a callback in progress, so
  // the callback itself must not call unwatch().
  char c = 0;
  (void)!write(wake_[1], &c, 1);
  watcher_.join();
}

void X11Windows::drainEvents() {
  // Errors of requests to windows that went away meanwhile arrive as events; nobody reads them.
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) free(e);
}

// Reads one 32-bit value of a property. When the type differs the server answers with the real
// type and no data, and an absent property has type NONE, so type, format and length are all
// checked before the value is read.
std::optional<uint32_t> X11Windows::cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr)};
  if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.r) < 4)
    return std::nullopt;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.r));
}

// The pid as the server knows it for the connection that made the window, not as the client claims
// it.
std::optional<uint32_t> X11Windows::clientPid(xcb_window_t window) {
  if (!clientIdsReady_) return std::nullopt;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Freed<xcb_res_query_client_ids_reply_t> reply{
      xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr)};
  if (!reply) return std::nullopt;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.r); it.rem;
       xcb_res_client_id_value_next(&it)) {
    // The reply may hold other kinds of id. The length counts 32-bit values, so below 1 there is
    // no pid to read.
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
        xcb_res_client_id_value_value_length(it.data) < 1)
      continue;
    const uint32_t pid = *xcb_res_client_id_value_value(it.data);
    if (pid != 0) return pid;
  }
  return std::nullopt;
}

// Climbs from a window to the ancestor directly under the root: focus in a field inside a client
// inside a frame gives the frame. The root itself, a window that vanishes on the way and a chain
// longer than 64 all give NONE.
xcb_window_t X11Windows::topLevelOf(xcb_window_t window) {
  for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE; ++depth) {
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)};
    if (!tree) return XCB_WINDOW_NONE;
    if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
      return window == root_ ? xcb_window_t{XCB_WINDOW_NONE} : window;
    window = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

// A reparenting window manager puts the client inside a frame: the client is the window with
// WM_STATE.
xcb_window_t X11Windows::clientOf(xcb_window_t topLevel, int depth) {
  // Only the presence of WM_STATE counts here, not its value.
  if (cardinal(topLevel, wmState_, wmState_)) return topLevel;
  if (depth > 0) {
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, topLevel), nullptr)};
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.r);
      // The server lists children from bottom to top, so this looks at the topmost first.
      for (int i = xcb_query_tree_children_length(tree.r) - 1; i >= 0; --i) {
        xcb_window_t inner = clientOf(children[i], depth - 1);
        // The recursive call hands back its own argument when it finds nothing, so the property is
        // tested again before the result is believed.
        if (inner != XCB_WINDOW_NONE && cardinal(inner, wmState_, wmState_)) return inner;
      }
    }
  }
  // With no client found the top-level stands for itself, so callers always get a window to
  // describe.
  return topLevel;
}

X11Client X11Windows::describe(xcb_window_t window) {
  X11Client client;
  client.window = window;
  client.serverPid = clientPid(window).value_or(0);
  // The client's own claim comes first and the server's record fills in when there is none; the
  // two may differ, which is why both are kept.
  client.pid = cardinal(window, ewmh_._NET_WM_PID, XCB_ATOM_CARDINAL).value_or(client.serverPid);
  Freed<xcb_get_property_reply_t> wmClass{xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
      nullptr)};
  if (wmClass && wmClass->format == 8) {
    // WM_CLASS is two strings, each ended by a null: in "xterm\0XTerm\0", 12 bytes, `first` is 5,
    // so the class starts at 6 with 6 bytes left and reads "XTerm". strnlen keeps within the reply
    // when a null is missing.
    const char* value = static_cast<const char*>(xcb_get_property_value(wmClass.r));
    const size_t length = static_cast<size_t>(xcb_get_property_value_length(wmClass.r));
    const size_t first = strnlen(value, length);
    client.instance.assign(value, first);
    if (first + 1 < length)
      client.className.assign(value + first + 1, strnlen(value + first + 1, length - first - 1));
  }
  Freed<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
  std::optional<uint32_t> state = cardinal(window, wmState_, wmState_);
  // Iconic or unmapped is enough, and the EWMH hidden state below can only add to it. Failed
  // replies count as not hidden.
  client.hidden =
      (state && *state == kIconicState) || (attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED);
  xcb_ewmh_get_atoms_reply_t types;
  if (xcb_ewmh_get_wm_window_type_reply(&ewmh_, xcb_ewmh_get_wm_window_type(&ewmh_, window), &types,
                                        nullptr)) {
    // A window may list several types; one desktop or dock type among them is enough.
    for (uint32_t i = 0; i < types.atoms_len; ++i)
      client.desktopShell = client.desktopShell || types.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP ||
                            types.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DOCK;
    xcb_ewmh_get_atoms_reply_wipe(&types);
  }
  xcb_ewmh_get_atoms_reply_t netState;
  if (xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &netState, nullptr)) {
    for (uint32_t i = 0; i < netState.atoms_len; ++i)
      client.hidden = client.hidden || netState.atoms[i] == ewmh_._NET_WM_STATE_HIDDEN;
    xcb_ewmh_get_atoms_reply_wipe(&netState);
  }
  return client;
}

std::optional<X11Client> X11Windows::front() {
  std::lock_guard<std::mutex> lock(mutex_);
  xcb_window_t window = XCB_WINDOW_NONE;
  // A property that is present but holds NONE means no window is active, and the focus is then not
  // asked. Only a missing property leads to the focus.
  if (std::optional<uint32_t> active = cardinal(root_, ewmh_._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW)) {
    window = *active;
  } else {
    Freed<xcb_get_input_focus_reply_t> focus{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    // None and PointerRoot name no window.
    if (focus && focus->focus != XCB_WINDOW_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
      // The focus may sit deep inside a client, so go up to the top-level first and then down to
      // the window that carries WM_STATE.
      xcb_window_t top = topLevelOf(focus->focus);
      if (top != XCB_WINDOW_NONE) window = clientOf(top);
    }
  }
  std::optional<X11Client> client;
  if (window != XCB_WINDOW_NONE) client = describe(window);
  drainEvents();
  return client;
}

std::vector<X11Client> X11Windows::clients() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<xcb_window_t> windows;
  xcb_ewmh_get_windows_reply_t list;
  if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screen_), &list, nullptr)) {
    // Copied out, because the wipe frees the reply that the list points into.
    windows.assign(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
  } else {
    Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.r);
      for (int i = 0; i < xcb_query_tree_children_length(tree.r); ++i) {
        Freed<xcb_get_window_attributes_reply_t> a{xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr)};
        // Without a client list, visible children of the root stand in for it. Override-redirect
        // windows, such as menus and tooltips, are passed over, and windows that are not on the
        // screen do not appear.
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect)
          windows.push_back(clientOf(children[i]));
      }
    }
  }
  std::vector<X11Client> out;
  for (xcb_window_t w : windows) out.push_back(describe(w));
  drainEvents();
  return out;
}

// Only one client at a time may select substructure redirection on the root, and that is the
// window manager; all_event_masks joins the masks of all clients. It takes no lock, since
// iconify() calls it with mutex_ held.
bool X11Windows::windowManagerRunning() {
  Freed<xcb_get_window_attributes_reply_t> a{
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr)};
  return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

bool X11Windows::iconify(xcb_window_t window) {
  std::lock_guard<std::mutex> lock(mutex_);
  xcb_void_cookie_t cookie;
  if (windowManagerRunning()) {
    // The ICCCM request to iconify, sent to the root where the window manager listens. Success
    // means the server took the message, not that the window manager acted on it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmChangeState_;
    message.data.data32[0] = kIconicState;
    cookie = xcb_send_event_checked(connection_, 0, root_,
                                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                    reinterpret_cast<const char*>(&message));
  } else {
    // Nobody would act on the request: take the window off the screen ourselves.
    cookie = xcb_unmap_window_checked(connection_, window);
  }
  // Waits for the server's verdict; a null error means the request was accepted.
  xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
  free(error);
  drainEvents();
  return error == nullptr;
}

bool X11Windows::watch(std::function<void()> changed) {
  // One watch per object: the pipe stays open after unwatch(), so a later call returns false.
  if (watcher_.joinable() || wake_[0] >= 0 || pipe(wake_) != 0) return false;
  // A connection of its own keeps drainEvents() on the other one from swallowing the watcher's
  // events.
  xcb_connection_t* c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  // Focus changes are heard on the windows they happen to: every top-level is watched, and each
  // new one as it is made (watchLoop). Done before returning, so no change after it is missed.
  const uint32_t rootMask =
      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  // Comes before the tree is read, so a window made in between shows up in the tree or as a create
  // event.
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootMask);
  if (Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr)}) {
    const xcb_window_t* children = xcb_query_tree_children(tree.r);
    for (int i = 0; i < xcb_query_tree_children_length(tree.r); ++i)
      xcb_change_window_attributes(c, children[i], XCB_CW_EVENT_MASK, &kTopLevelMask);
  }
  // The focus itself is not wanted: the reply arrives only after the server has handled all
  // requests before it, so the subscriptions are in force from here on.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // From here the thread owns `c` and disconnects it when the loop ends.
  watcher_ = std::thread([this, c, root = root_, changed = std::move(changed)] {
    watchLoop(c, root, changed);
    xcb_disconnect(c);
  });
  return true;
}

// Runs until the connection breaks or the pipe is written to.
void X11Windows::watchLoop(xcb_connection_t* c, xcb_window_t root, const std::function<void()>& changed) {
  const xcb_atom_t active = ewmh_._NET_ACTIVE_WINDOW;
  const int fd = xcb_get_file_descriptor(c);
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (!xcb_connection_has_error(c)) {
    bool relevant = false;
    // Emptied before poll(), which sees only the socket and not the events xcb has already queued.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The top bit marks events sent by another client; masking it treats both kinds alike.
      switch (e->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
          relevant = relevant || reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == active;
          break;
        case XCB_CREATE_NOTIFY: {
          auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
          // Creating a window does not move the front, so nothing is reported yet; the window is
          // only subscribed to, and its mapping or focus is reported later.
          if (created->parent == root)
            xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &kTopLevelMask);
          break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
          // Each of these can change the front even where no window manager keeps the
          // active-window property.
          relevant = true;
          break;
        default:
          break;  // errors of windows gone before they were watched, configure notices
      }
      free(e);
    }
    // Subscriptions made above may still sit in xcb's buffer; unsent, they would wait there while
    // poll() blocks.
    xcb_flush(c);
    // Once for the whole batch, however many events it held. The thread holds no lock here, so the
    // callback may call front().
    if (relevant) changed();
    // An interrupted poll() goes round again, with the connection checked first.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
  }
}

}  // namespace linuxhost
