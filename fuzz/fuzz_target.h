#pragma once
// One fuzz target: a function that takes any bytes and hands them to one reader
// of outside data, the way the program does. It must return normally for every
// input; a crash, a sanitizer report, a hang or a blown memory limit is a
// finding.
//
// The same functions run twice: under libFuzzer with `make fuzz`, one program
// per target, and in every test run over the kept regression inputs
// (fuzz_regression_test.cpp), so an input that once found a fault is tried
// again by every later build.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

using Input = std::span<const std::uint8_t>;
using Run = void (*)(Input input);

struct Target {
  std::string_view name;
  Run run;
};

// Every target linked into this program, in registration order.
const std::vector<Target>& targets();

struct Registration {
  Registration(std::string_view name, Run run);
};

inline std::string_view as_text(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

}  // namespace velmora::fuzz

// Defines target `name` with a body over `input` (a velmora::fuzz::Input).
#define VELMORA_FUZZ_TARGET(name)                                                  \
  static void velmora_fuzz_##name(::velmora::fuzz::Input input);                  \
  static const ::velmora::fuzz::Registration velmora_fuzz_registration_##name{   \
      #name, &velmora_fuzz_##name};                                               \
  static void velmora_fuzz_##name([[maybe_unused]] ::velmora::fuzz::Input input)
