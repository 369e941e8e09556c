#pragma once
// Enumerations written as one word. A word reads from a JSON string holding it
// exactly (case matters, nothing trimmed), or from a one-member object whose key
// is the word and whose value is null; some buffered documents also allow an
// empty object as that value.

#include <array>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace velmora::core::json {

template <class E, std::size_t N>
using Words = std::array<std::pair<std::string_view, E>, N>;

enum class WordObject { null_only, null_or_empty_object };

template <class E, std::size_t N>
Result<E> read_word(const Json& value, std::string_view path, const Words<E, N>& words,
                    WordObject object_form = WordObject::null_only) {
  const std::string* text = nullptr;
  if (value.is_string()) {
    text = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1) {
    const Json& inner = value.begin().value();
    const bool empty_object = inner.is_object() && inner.empty();
    if (!inner.is_null() && !(empty_object && object_form == WordObject::null_or_empty_object))
      return fail(JsonErrorCode::invalid_value, path);
    text = &value.begin().key();
  } else {
    return fail(value.is_null() ? JsonErrorCode::null_member : JsonErrorCode::wrong_type, path);
  }
  for (const auto& [word, e] : words) {
    if (word == *text) return e;
  }
  return fail(JsonErrorCode::invalid_value, path);
}

template <class E, std::size_t N>
constexpr std::string_view word_of(E e, const Words<E, N>& words) {
  for (const auto& [word, v] : words) {
    if (v == e) return word;
  }
  return {};
}

}  // namespace velmora::core::json
