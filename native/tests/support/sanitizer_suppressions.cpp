// Libraries that keep process-wide allocations until exit, which the leak
// checker would report at the end of every test that used them: libx265 after
// an HEVC encoder, fontconfig under Pango's per-thread font maps.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\nleak:libfontconfig.so\n"; }
