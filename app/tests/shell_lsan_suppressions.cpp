// GTK, WebKitGTK, fontconfig and friends keep process-lifetime allocations that
// LeakSanitizer reports at exit; our own code stays fully checked. libatspi's
// bus connection lives as long as the process, with any call still pending on it
// when a loaded machine ends a test mid-reply.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:libcairo.so\n"
         "leak:libpango\n"
         "leak:libharfbuzz.so\n"
         "leak:libX11.so\n"
         "leak:libEGL\n"
         "leak:libgbm\n"
         "leak:libdbus-1.so\n"
         "leak:libatspi.so\n";
}
