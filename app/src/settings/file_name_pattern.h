#pragma once
// The syntax of the stem that output file names are made from. Expanding the
// tokens belongs to the output naming; this only decides whether a pattern can
// ever expand to a single safe file name.

#include <string_view>

namespace velmora::settings {

// Tokens: {yyyy} {MM} {dd} {HH} {mm} {ss} {counter}. Nothing is trimmed.
bool is_valid_file_name_pattern(std::string_view pattern);

}  // namespace velmora::settings
