// What the sanitized builds leave to the libraries of the web helper: Qt WebEngine's Chromium
// frees some objects with a sized delete of another size and keeps some allocations for the life
// of the process, and Qt keeps fontconfig's caches and libdbus's buffers until the process ends.
// None of it is this program's.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libQt6WebEngineCore.so\n";
}
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
