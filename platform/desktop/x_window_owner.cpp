/*
 * Asks the X server for the pid of the window's client in one blocking round trip, and turns a
 * null connection, a missing reply or a reply without a pid into 0.
 */
#include "platform/desktop/x_window_owner.h"

#include <xcb/res.h>

#include <cstdlib>

namespace desktop {

uint32_t xWindowOwnerProcess(xcb_connection_t* c, xcb_window_t window) {
  if (!c || window == XCB_WINDOW_NONE) return 0;
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  xcb_res_query_client_ids_reply_t* reply =
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr);
  uint32_t pid = 0;
  // Without a reply the iterator starts empty, and the test on `reply` ends the loop before it is
  // read.
  for (auto it = reply ? xcb_res_query_client_ids_ids_iterator(reply) : xcb_res_client_id_value_iterator_t{};
       reply && it.rem && pid == 0; xcb_res_client_id_value_next(&it))
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
        xcb_res_client_id_value_value_length(it.data) >= 1)
      pid = *xcb_res_client_id_value_value(it.data);
  free(reply);
  return pid;
}

}  // namespace desktop
