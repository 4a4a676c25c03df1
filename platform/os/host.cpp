#include "platform/os/host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace os {

namespace {
Host* g_host = nullptr;
}

void Host::install(Host* host) { g_host = host; }

Host& Host::current() {
  if (!g_host) {
    std::fprintf(stderr, "fatal: no host installed\n");
    std::abort();
  }
  return *g_host;
}

bool Host::isInstalled() { return g_host != nullptr; }

std::optional<std::string> Bundle::pathForResource(const std::string& resource, const std::string& type) const {
  std::string file = resourcesPath + "/" + resource;
  if (!type.empty()) file += "." + type;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) return file;
  return std::nullopt;
}

}  // namespace os
