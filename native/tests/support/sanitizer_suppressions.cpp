// libx265 keeps a few process-wide allocations until exit, which the leak
// checker reports at the end of any test that opened an HEVC encoder.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
