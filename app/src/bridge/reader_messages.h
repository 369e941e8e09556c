#pragma once
// The messages of the readers of page documents: edit projects and image bytes.
// Their frames follow the wording every consumer of the project form already
// knows ("missing field `clips`", "invalid length 7, expected struct
// VideoEditProject with 11 elements"), so the main application, the helper and
// the web editor report the same text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::bridge {

namespace message {

// How a found JSON value is named: "null", "boolean `true`", "integer `-1`",
// "floating point `1.0`", "string \"x\"", "sequence", "map".
std::string found(const core::json::Json& value);

// `V` is a JSON value or a node of a JSON text (which brings its own found()).
template <class V>
std::string invalid_type(const V& found_value, std::string_view expected) {
  return "invalid type: " + found(found_value) + ", expected " + std::string(expected);
}
template <class V>
std::string invalid_value(const V& found_value, std::string_view expected) {
  return "invalid value: " + found(found_value) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view word, std::span<const std::string_view> expected);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names);

}  // namespace message

}  // namespace velmora::bridge
