#include "platform/os/loaded_library.h"

#include <dlfcn.h>

namespace os {

LoadedLibrary::LoadedLibrary(const char* soname) {
  // Local: its symbols never stand in for another library's.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : std::string(soname) + " cannot be loaded";
  }
}

void* LoadedLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* found = dlsym(handle_, name);
  if (!found && error_.empty()) error_ = std::string(name) + " is missing";
  return found;
}

}  // namespace os
