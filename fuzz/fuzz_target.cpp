/*
 * Keeps registered targets in a function-local static, so a registration during static
 * initialization finds the list already built.
 */
#include "fuzz_target.h"

namespace velmora::fuzz {
namespace {

std::vector<Target>& registry() {
  static std::vector<Target> all;
  return all;
}

}  // namespace

const std::vector<Target>& targets() { return registry(); }

Registration::Registration(std::string_view name, Run run) { registry().push_back({name, run}); }

}  // namespace velmora::fuzz
