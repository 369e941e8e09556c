/*
 * Finds which of a list of words a JSON value names and returns its index, which read_enum casts
 * to an enumerator.
 */
#include "history/word_reader.h"

#include <algorithm>

namespace velmora::history::word_reader {

using core::json::JsonErrorCode;

core::json::Result<std::size_t> read_word(const core::json::Json& value, std::string_view path,
                                          std::span<const std::string_view> words) {
  const std::string* word = nullptr;
  if (value.is_string()) {
    word = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    word = &value.begin().key();
  } else {
    return core::json::fail(JsonErrorCode::wrong_type, path);
  }
  auto it = std::find(words.begin(), words.end(), std::string_view(*word));
  // A value of the right shape with an unlisted word is invalid_value; wrong_type is kept for
  // other shapes, such as numbers or two-key objects.
  if (it == words.end()) return core::json::fail(JsonErrorCode::invalid_value, path);
  return static_cast<std::size_t>(it - words.begin());
}

}  // namespace velmora::history::word_reader
