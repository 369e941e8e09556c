#pragma once
// Writing the edit records back: required members always, optional members only
// when they hold a value, so a record read and written again keeps its keys.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::video_edit_models {

template <class T>
core::json::Json value_json(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return enum_json(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return core::json::Json(value);
  } else if constexpr (core::json::is_vector<T>::value) {
    core::json::Json out = core::json::Json::array();
    for (const auto& e : value) out.push_back(value_json(e));
    return out;
  } else {
    return value.to_json();
  }
}

template <class T>
void put(core::json::Json& object, const char* key, const T& value) {
  object[key] = value_json(value);
}

template <class T>
void put(core::json::Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = value_json(*value);
}

}  // namespace velmora::native::video_edit_models
