// Coverage for libFuzzer from code that g++ compiled with
// -fsanitize-coverage=trace-pc: g++ calls __sanitizer_cov_trace_pc at every
// edge, and libFuzzer reads the counters of the section below as extra
// coverage. (libFuzzer's own handler of that call only reports that it is no
// longer supported: its copy in the runtime is made weak at build time, so this
// one is linked.) Not compiled with coverage itself.
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 16;

}  // namespace

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t velmora_fuzz_edge_counters[kCounters];

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uint8_t& counter = velmora_fuzz_edge_counters[(pc ^ (pc >> 15)) % kCounters];
  counter = static_cast<std::uint8_t>(counter + 1);
}

// g++ also reports comparisons of floating values, which libFuzzer has no
// handler for; they add nothing to its guidance.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
