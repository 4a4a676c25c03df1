#pragma once
// An X server of the test's own (Xvfb on a display it picks), a connection to it, and the
// person's keyboard and mouse played through XTest.
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace linuxhost::testing {

// A connection to an X server, and the person's keyboard and mouse played through XTest.
class XConnection {
 public:
  XConnection() = default;
  explicit XConnection(const std::string& display) { connect(display); }
  ~XConnection() { disconnect(); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool connected() const { return connection_ != nullptr; }
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

  // The first X key code of a keysym (0 when the keyboard has none).
  xcb_keycode_t keycode(xcb_keysym_t sym) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    xcb_keycode_t first = codes && *codes != XCB_NO_SYMBOL ? *codes : 0;
    free(codes);
    return first;
  }
  // Holds the modifier keys down, presses and releases the key, then lets the modifiers go.
  void type(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> held = {}) {
    press(key, held);
    release(key, held);
  }
  // The two halves of type(), for a key held down a while.
  void press(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> held = {}) {
    for (xcb_keysym_t m : held) fake(XCB_KEY_PRESS, m);
    // Two milliseconds after what came before, as a hand is: a press at the very time of the same
    // key's last release reads as the keyboard's repeat.
    fake(XCB_KEY_PRESS, key, 2);
    sync();
  }
  void release(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> held = {}) {
    fake(XCB_KEY_RELEASE, key);
    for (xcb_keysym_t m : held) fake(XCB_KEY_RELEASE, m);
    sync();
  }
  // The pointer moved to (x, y) on the root window, then the left button pressed and released.
  void click(int x, int y) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, 0, root(), static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
    // A hand rests a moment where it moved before it presses: the window under it has seen it come.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, 0, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, 20, XCB_WINDOW_NONE, 0, 0, 0);
    sync();
  }

  // A mapped window over the whole screen, raised above the others: another application in front.
  xcb_window_t coverScreen() {
    xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t overrideRedirect = 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(connection_, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection_);
    return window;
  }
  // Puts `window` above its siblings.
  void raise(xcb_window_t window) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
  }
  // Gives `window` the keyboard, as the application in front holds it.
  void focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
  }
  // The window that has the keyboard.
  xcb_window_t inputFocus() {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    xcb_window_t window = reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
    free(reply);
    return window;
  }
  // The top mapped window on the root, none when nothing is mapped.
  xcb_window_t topWindow() {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t top = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && top == XCB_WINDOW_NONE; --i) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) top = children[i];
      free(a);
    }
    free(tree);
    return top;
  }
  bool isMapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return mapped;
  }
  // A mapped top-level window whose WM_CLASS class is `className`, or with `anyDepth` one at any
  // depth (a window manager's frame holds it); none: XCB_WINDOW_NONE.
  xcb_window_t mappedWindowOfClass(const std::string& className, bool anyDepth = false) {
    return mappedWindowOfClass(root(), className, anyDepth);
  }
  xcb_window_t mappedWindowOfClass(xcb_window_t parent, const std::string& className, bool anyDepth) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
      xcb_get_property_reply_t* p = xcb_get_property_reply(
          connection_,
          xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
      if (p && p->format == 8) {
        const std::string value(static_cast<const char*>(xcb_get_property_value(p)),
                                static_cast<size_t>(xcb_get_property_value_length(p)));
        const size_t zero = value.find('\0');
        if (zero != std::string::npos && value.compare(zero + 1, std::string::npos, className + '\0') == 0 &&
            isMapped(children[i]))
          found = children[i];
      }
      free(p);
      if (found == XCB_WINDOW_NONE && anyDepth) found = mappedWindowOfClass(children[i], className, true);
    }
    free(tree);
    return found;
  }

  // The titles of the mapped top-level windows (_NET_WM_NAME, else WM_NAME), bottom to top.
  std::vector<std::string> mappedTitles() {
    std::vector<std::string> titles;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr);
    if (!tree) return titles;
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (!isMapped(children[i])) continue;
      std::string title = textProperty(children[i], netName);
      if (title.empty()) title = textProperty(children[i], XCB_ATOM_WM_NAME);
      titles.push_back(title);
    }
    free(tree);
    return titles;
  }

  // A round trip: everything sent before it has been handled by the server.
  void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

 protected:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(r);
    return a;
  }
  std::string textProperty(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string value;
    if (p && p->format == 8)
      value.assign(static_cast<const char*>(xcb_get_property_value(p)),
                   static_cast<size_t>(xcb_get_property_value_length(p)));
    free(p);
    return value;
  }
  void connect(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      connection_ = nullptr;
      return;
    }
    symbols_ = xcb_key_symbols_alloc(connection_);
  }
  void disconnect() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (connection_) xcb_disconnect(connection_);
    symbols_ = nullptr;
    connection_ = nullptr;
  }

 private:
  // `delayMs`: the server handles the event that long after the one before.
  void fake(uint8_t type, xcb_keysym_t sym, uint32_t delayMs = 0) {
    xcb_test_fake_input(connection_, type, keycode(sym), delayMs, XCB_WINDOW_NONE, 0, 0, 0);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
};

// An X server of the test's own (Xvfb on a display it picks), connected.
class XServer : public XConnection {
 public:
  // `screens` X screens of `width` by `height` pixels each.
  explicit XServer(int width = 1280, int height = 800, int screens = 1) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
    for (int screen = 0; screen < screens; ++screen)
      args.insert(args.end(), {"-screen", std::to_string(screen), size});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    connect(display_);
  }
  ~XServer() { end(SIGTERM); }
  // The server ends with `signal` and is waited for; its clients' connections break.
  void end(int signal) {
    disconnect();
    if (pid_ > 0) {
      kill(pid_, signal);
      waitpid(pid_, nullptr, 0);
      removeWhatItLeft();
    }
    pid_ = -1;
  }

  bool up() const { return connected(); }
  // Why up() is false.
  std::string failure() const {
    if (pid_ <= 0) return "cannot start Xvfb (package xvfb)";
    return display_.empty() ? "Xvfb started but named no display" : "cannot connect to Xvfb on " + display_;
  }
  const std::string& display() const { return display_; }

 private:
  // A server killed outright leaves its lock and socket file. Two servers that start later may
  // both take the stale lock for theirs, and the socket file of one then leads to the other:
  // what is still ours goes with it.
  void removeWhatItLeft() {
    if (display_.size() < 2) return;
    const std::string number = display_.substr(1);
    const std::string lock = "/tmp/.X" + number + "-lock";
    std::ifstream in(lock);
    long owner = 0;
    if (!(in >> owner) || owner != pid_) return;
    std::remove(("/tmp/.X11-unix/X" + number).c_str());
    std::remove(lock.c_str());
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace linuxhost::testing
