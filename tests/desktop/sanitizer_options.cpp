// What the sanitized builds leave to the libraries: Qt keeps fontconfig's caches until the process
// ends, and Qt's session-bus link on a real display keeps libdbus's buffers. None of it is this
// program's. (Qt WebEngine runs in the web helper, which has its own.)
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
