// Qt keeps fontconfig's caches until the process ends; the leak checker of sanitized builds is
// told so instead of failing every run.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
