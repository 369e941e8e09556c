// Every input kept in fuzz/regressions/<target>/ once crashed, hung or blew
// the memory of that target; each is read again here by the same function,
// under the sanitizers of the test build. A folder naming no target fails, so a
// renamed target cannot leave its cases unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "fuzz_target.h"

// The fuzzing programs stop an input at an allocation over 1 GiB; without
// the same bound here, such a case would be read again without a fault, since
// Linux hands out untouched memory freely. Settings in ASAN_OPTIONS still
// apply on top of these.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }

namespace velmora::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(VELMORA_SOURCE_DIR) / "fuzz" / "regressions";

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EveryKeptInputIsReadAgainWithoutAFault) {
  std::set<std::string_view> names;
  for (const Target& target : targets()) names.insert(target.name);
  ASSERT_FALSE(names.empty());
  std::size_t cases = 0;
  for (const auto& folder : fs::directory_iterator(kRegressions)) {
    if (!folder.is_directory()) continue;
    const std::string name = folder.path().filename().string();
    const auto target = std::find_if(targets().begin(), targets().end(), [&](const Target& t) { return t.name == name; });
    ASSERT_NE(target, targets().end()) << "no fuzz target is named " << name;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      SCOPED_TRACE(file.path().string());
      const auto bytes = read_all(file.path());
      target->run(bytes);
      ++cases;
    }
  }
  EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace velmora::fuzz
