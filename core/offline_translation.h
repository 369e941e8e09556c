#pragma once
// What the system can translate offline: Debian's Apertium pairs between the
// application's languages, and the modes installed now. Shared by the helper,
// which translates, and the application, which offers only installed pairs.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora::core::offline_translation {

struct Pair {
  std::string_view source;  // the application's language tags
  std::string_view target;
  std::string_view mode;  // the Apertium mode that translates source to target
};

inline constexpr std::array<Pair, 4> kPairs = {{
    {"en", "es", "eng-spa"},
    {"es", "en", "spa-eng"},
    {"fr", "es", "fr-es"},
    {"es", "fr", "es-fr"},
}};

// The first executable regular file called `name` in PATH's absolute folders.
std::optional<std::string> program_in_path(std::string_view name);

// The modes `apertium -l` lists for the program at `program`: the names of the
// mode files of its data folder (APERTIUM_DATADIR, or share/apertium beside
// its bin folder). Empty when `program` is empty. Reading the folder, not
// running the script, which would start a shell and a dozen helpers.
std::set<std::string> installed_modes(const std::string& program);

}  // namespace velmora::core::offline_translation
