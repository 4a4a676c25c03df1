/*
 * Wraps a text in the bridge's error form, ready for framing.
 */
#include "platform/linux/bridge/native_messages.h"

namespace bridge {

nlohmann::json errorMessage(const std::string& text) { return {{"type", "error"}, {"error", text}}; }

}  // namespace bridge
