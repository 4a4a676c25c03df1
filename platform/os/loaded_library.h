#pragma once
// A system library opened when first used rather than linked: the program's start then neither
// maps it nor resolves its symbols, nor those of the libraries it brings (libcurl's TLS, Kerberos
// and LDAP stack, libpulse's codecs). The library stays loaded until the process ends.
//
// Promises:
//  - The constructor opens the library by its soname, with every symbol resolved at once and
//    none of them standing in for another library's; `bind` fills a function pointer of the type
//    its declaration gives, and answers false when the library is not loaded or lacks the name.
//  - A library that cannot be loaded leaves `loaded()` false and `error()` saying why.
#include <string>

// The functions a list names, bound once: `QUORVEL_LOADED_FUNCTIONS(Api, soname, prefix, LIST)` is
// an `Api` whose member pointers LIST(X) names, each bound to `prefix` followed by its name; its
// `ready` says whether the library and every one of them were found.
#define QUORVEL_LOADED_FUNCTIONS(Api, soname, prefix, LIST) \
  [] {                                                      \
    Api api;                                                \
    static ::os::LoadedLibrary library(soname);             \
    const std::string loadedPrefix = prefix;                \
    bool all = library.loaded();                            \
    LIST(QUORVEL_LOADED_BIND)                               \
    api.ready = all;                                        \
    return api;                                             \
  }()
#define QUORVEL_LOADED_BIND(name) all = library.bind(api.name, (loadedPrefix + #name).c_str()) && all;

namespace os {

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* soname);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  template <class Function>
  bool bind(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(symbol(name));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace os
