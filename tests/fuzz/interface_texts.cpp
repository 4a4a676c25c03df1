// The interface-text reader: the document as the download hands it over and as the bundle's copy,
// then start-up's loading step. The same bytes give the same texts either way.
#include "app/shared/interface_texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

constexpr const char* kSite = "https://texts.fuzz.example";

std::vector<std::string> sharedTexts() {
#define QV_COLLECT_TEXT(name, ...) app::name,
  return {QV_INTERFACE_TEXTS(QV_COLLECT_TEXT) app::webhookUrl};
#undef QV_COLLECT_TEXT
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(fuzz::text(data, size));
  // A machine of its own: the one of the other harnesses keeps every request it was sent.
  sim::SimHost host;
  app::resetProgramState();
  fuzz::require(host.files().writeFile(host.bundle().resourcesPath + "/config.json", document),
                "the bundle copy is written");
  app::loadInterfaceTexts(std::nullopt);
  const std::vector<std::string> fromBundle = sharedTexts();

  // A refused download falls back on the bundle copy, which holds the same bytes.
  app::resetProgramState();
  host.addRoute({"GET", std::string(kSite) + "/config/config.json", 200, document});
  std::optional<nlohmann::json> received;
  app::getConfigFile(kSite, [&](std::optional<nlohmann::json> d) { received = std::move(d); });
  host.runUntilIdle();
  app::loadInterfaceTexts(std::move(received));
  fuzz::require(sharedTexts() == fromBundle, "the download and the bundle copy give the same texts");
  return 0;
}
