// libFuzzer's entry for a program built from one target.
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (velmora::fuzz::targets().size() != 1) {
    std::fprintf(stderr, "a fuzz program holds exactly one target\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::fuzz::targets().front().run({data, size});
  return 0;
}
