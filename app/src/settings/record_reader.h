#pragma once
// The reading rules every record of the settings document shares.
//
// A record arrives as a JSON object (keys in any order, unknown keys refused) or
// as a JSON array of its values in declaration order. Members are read in the
// order the input gives them, so the first bad value in the text is the one
// reported; absent members are looked at afterwards, in declaration order.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::settings {

using core::json::Json;
using core::json::JsonError;
using core::json::JsonErrorCode;
template <class T>
using Result = core::json::Result<T>;

// An error whose message names the member and says what was wrong with it.
JsonError reading_error(JsonErrorCode code, std::string_view path, std::string_view detail);

enum class WhenAbsent { allowed, refused };

struct MemberRule {
  std::string_view key;
  WhenAbsent in_object = WhenAbsent::refused;
  WhenAbsent in_array = WhenAbsent::refused;
};

// Reads one member's value; `path` names the member.
using MemberReader = std::function<Result<void>(std::size_t index, const Json& value, const std::string& path)>;

// Calls `read` for every member present and refuses unknown keys, arrays longer
// than the record and absent members whose rule refuses absence. Answers which
// members were present, in declaration order.
Result<std::vector<bool>> read_members(const Json& value, std::string_view path,
                                       std::span<const MemberRule> rules, const MemberReader& read);

// A word of an enumeration: a JSON string holding the word, or an object with
// that word as its only key and null as its value. Answers the word's index.
Result<std::size_t> read_word(const Json& value, std::string_view path,
                              std::span<const std::string_view> words);

template <class E, std::size_t N>
Result<E> read_enum(const Json& value, std::string_view path, const std::array<std::string_view, N>& words) {
  auto index = read_word(value, path, words);
  if (!index) return std::unexpected(index.error());
  return static_cast<E>(*index);
}

template <class E, std::size_t N>
std::string_view word_of(E value, const std::array<std::string_view, N>& words) {
  return words[static_cast<std::size_t>(value)];
}

// A value that may not be null (core's reader reports null as a type error).
template <class T>
Result<T> read_value(const Json& value, std::string_view path) {
  return core::json::read<T>(value, path);
}

// A value where null means absent.
template <class T>
Result<std::optional<T>> read_optional(const Json& value, std::string_view path) {
  if (value.is_null()) return std::optional<T>{};
  auto v = core::json::read<T>(value, path);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>{std::move(*v)};
}

// Stores a read value into `slot`, passing a reading error on.
template <class T>
Result<void> assign(T& slot, Result<T> value) {
  if (!value) return std::unexpected(value.error());
  slot = std::move(*value);
  return {};
}

}  // namespace velmora::settings
