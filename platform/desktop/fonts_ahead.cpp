#include "platform/desktop/fonts_ahead.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace desktop {

void readFontConfigurationAhead() {
  try {
    std::thread([] { FcInit(); }).detach();
  } catch (...) {
    // Without a thread Qt reads the configuration itself, as it always could.
  }
}

}  // namespace desktop
