#pragma once
// How a body's value becomes the JSON answer: unit and an absent optional are
// null, scalars stay scalars, records write their own members in declaration
// order through `to_json()`, closed word sets as their word.

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"

namespace velmora::bridge {

using Unit = std::monostate;

template <class T>
concept WritesJson = requires(const T& value) {
  { value.to_json() } -> std::convertible_to<core::json::Json>;
};

template <class T>
core::json::Json encode_result(const T& value);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
}  // namespace detail

template <class T>
core::json::Json encode_result(const T& value) {
  if constexpr (std::is_same_v<T, Unit>) {
    return nullptr;
  } else if constexpr (std::is_same_v<T, core::json::Json>) {
    return value;
  } else if constexpr (requires { T::kWords; value.value; }) {
    return std::string(T::kWords[static_cast<std::size_t>(value.value)]);
  } else if constexpr (WritesJson<T>) {
    return value.to_json();
  } else if constexpr (detail::is_optional<T>::value) {
    return value ? encode_result(*value) : core::json::Json(nullptr);
  } else if constexpr (detail::is_vector<T>::value) {
    core::json::Json out = core::json::Json::array();
    for (const auto& element : value) out.push_back(encode_result(element));
    return out;
  } else if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return core::json::Json(value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON answer for this result type");
  }
}

}  // namespace velmora::bridge
