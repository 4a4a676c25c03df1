/*
 * Loads the table of GIO functions once and hands out that same table.
 */
#include "platform/linux/gio_library.h"

#include "platform/os/loaded_library.h"

namespace linuxhost {

const Gio& gio() {
  static const Gio loaded = QUORVEL_LOADED_FUNCTIONS(Gio, "libgio-2.0.so.0", "g_", QUORVEL_GIO_FUNCTIONS);
  return loaded;
}

}  // namespace linuxhost
