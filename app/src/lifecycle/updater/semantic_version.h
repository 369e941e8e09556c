#pragma once
// Semantic versions as release documents name them: MAJOR.MINOR.PATCH with an
// optional pre-release and build part, ordered by semantic-version precedence
// (build metadata does not count).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::lifecycle::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
};

// None for anything that is not a strict semantic version (leading zeros,
// empty identifiers, a "v" prefix and surrounding blanks included).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

std::strong_ordering precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace velmora::lifecycle::updater
