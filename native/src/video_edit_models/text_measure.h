#pragma once
// Lengths of user text as the editor shows it: user-perceived characters
// (extended grapheme clusters), Unicode scalar values, and emptiness once white
// space and line breaks are trimmed. Texts are UTF-8, as the JSON reader leaves
// them.

#include <cstddef>
#include <string_view>

namespace velmora::native::video_edit_models {

std::size_t grapheme_count(std::string_view utf8);
std::size_t scalar_count(std::string_view utf8);
// True when nothing but white space and line breaks remains.
bool is_blank(std::string_view utf8);

}  // namespace velmora::native::video_edit_models
