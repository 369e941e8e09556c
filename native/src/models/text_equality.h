#pragma once
// Text equality of the capture records: canonically equivalent Unicode text
// (a precomposed "é" and "e" with a combining accent) counts as equal.

#include <string_view>

namespace velmora::native::models {

bool same_text(std::string_view a, std::string_view b);

}  // namespace velmora::native::models
