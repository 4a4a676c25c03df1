#pragma once
// Whose a window is, as the X server records it.
#include <xcb/xcb.h>

#include <cstdint>

namespace desktop {

// The process of the local client that made `window`, as the X server knows it from the
// client's socket (X-Resource 1.2): no client can rewrite it, as any can _NET_WM_PID. 0 when the
// server records none (a remote client, a server without X-Resource, no such window).
uint32_t xWindowOwnerProcess(xcb_connection_t* c, xcb_window_t window);

}  // namespace desktop
