// The preferences window asked, as a window manager's buttons and borders ask, to be maximised
// and to be made 700x450: it keeps the size its content is laid out for, so the content fills it
// and Advanced and the Blocked tab stay inside it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QRect>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "tests/acceptance/desktop_session.h"

namespace acceptance {
namespace {

// The 0 passed for only_if_exists makes the server create a name it does not know yet, so
// XCB_ATOM_NONE comes back only when the request itself failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(r);
  return a;
}

// Reads at most 64 four-byte units, 256 bytes, of WM_NAME. A window without the property answers
// with format 0, which leaves the name empty.
std::string nameOf(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::string name;
  if (p && p->format == 8)
    name.assign(static_cast<const char*>(xcb_get_property_value(p)),
                size_t(xcb_get_property_value_length(p)));
  free(p);
  return name;
}

// The client window named `name`, at any depth below `under` (the window manager reparents).
xcb_window_t windowNamed(xcb_connection_t* c, xcb_window_t under, const std::string& name) {
  // A window can vanish between being listed and being queried; the null reply then counts as an
  // empty branch and the search goes on with its siblings.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr);
  if (!tree) return XCB_WINDOW_NONE;
  xcb_window_t found = XCB_WINDOW_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  // Depth first: a child's own name is tried before its subtree, and the first match ends the loop
  // at every level.
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
    found = nameOf(c, children[i]) == name ? children[i] : windowNamed(c, children[i], name);
  free(tree);
  return found;
}

// The window's place on the screen.
std::optional<QRect> placeOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
  // The geometry's own x and y are relative to the parent, which may be the window manager's
  // frame, so only width and height come from it. The position comes from translating the window's
  // corner (0, 0) to the root.
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
  std::optional<QRect> r;
  if (g && t) r = QRect(t->dst_x, t->dst_y, g->width, g->height);
  free(g);
  free(t);
  return r;
}

void askMaximised(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
  xcb_client_message_event_t e;
  // Clears the fields not set below, data32[4] among them, since all 32 bytes of the event are
  // sent.
  memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = atom(c, "_NET_WM_STATE");
  e.data.data32[0] = 1;  // add
  e.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  e.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  // The source indication: 1 stands for a normal application.
  e.data.data32[3] = 1;
  // The message goes to the root with the substructure masks, which is how it reaches the window
  // manager rather than the window itself.
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

void askSize(xcb_connection_t* c, xcb_window_t w, uint32_t width, uint32_t height) {
  // The values must follow the order of the mask's bits, width before height.
  const uint32_t size[] = {width, height};
  // A window manager that redirects its clients' configuration gets this as a request, which it
  // may alter or refuse.
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(c);
}

TEST(PreferencesWindowTest, MaximisedOrMadeSmallItKeepsItsContentWhole) {
  DesktopSession s(Display{1920, 1080});
  ASSERT_EQ(s.failure(), "");
  s.storeReturningUser(s.daySettings(3600, 3600, R"([{"name": "Water", "durationSeconds": 60}])"), 0);
  s.launch();
  ASSERT_EQ(s.clickMenuRow("btnPreferences"), "") << s.keepScreen("PreferencesWindow") << "\n" << s.said();
  ASSERT_TRUE(s.clickView("tabBar/tab2")) << s.keepScreen("PreferencesWindow");
  ASSERT_TRUE(s.waitForView("selectJsonVc/box/btnAdvanced")) << s.keepScreen("PreferencesWindow");

  xcb_connection_t* c = s.x().connection();
  const xcb_window_t root = s.x().root();
  const xcb_window_t w = windowNamed(c, root, "Preferences");
  ASSERT_NE(w, xcb_window_t{XCB_WINDOW_NONE}) << "no window named Preferences";
  // The reference for both asks, measured once the Advanced button is there and before anything is
  // asked of the window.
  const std::optional<QRect> laidOut = placeOf(c, root, w);
  ASSERT_TRUE(laidOut);

  struct Ask {
    const char* what;
    std::function<void()> ask;
  };
  const Ask asks[] = {
      {"Maximised", [&] { askMaximised(c, root, w); }},
      {"Made700x450", [&] { askSize(c, w, 700, 450); }},
  };
  // The asks run in turn on one window, so the second starts from whatever the first left.
  for (const auto& [what, ask] : asks) {
    SCOPED_TRACE(what);
    const std::string name = std::string("PreferencesWindow_") + what;
    // An unchanged size looks the same whether the ask was refused or is still pending, so the
    // wait after it has a condition that never holds and runs to its limit.
    ask();
    // The window manager's answer, whatever it is, has come by then.
    lt::eventually([] { return false; }, 2);
    const std::optional<QRect> now = placeOf(c, root, w);
    ASSERT_TRUE(now);
    // Only the size is compared: the window may be moved without failing the case.
    EXPECT_EQ(now->size(), laidOut->size())
        << "the window took a size its content does not follow: " << s.keepScreen(name);
    for (const char* view : {"selectJsonVc/box/btnAdvanced", "tabBar/tab5"}) {
      const std::optional<QRect> frame = s.frameOf(view);
      ASSERT_TRUE(frame) << view << ": " << s.keepScreen(name);
      EXPECT_TRUE(now->contains(*frame)) << view << " lies outside the window: " << s.keepScreen(name);
    }
  }
}

}  // namespace
}  // namespace acceptance
