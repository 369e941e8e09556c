#pragma once
// The reading rules every record of the project shares, for a JSON value that
// is borrowed (`const Json`) or consumed (`Json`: strings are moved out).
//
// A record is a JSON object whose members are read in the order they stand, or
// a JSON array of its members by position. Values are judged only by their JSON
// form; what a value means is left to validation.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/json_words.h"
#include "core/try.h"
#include "editor/types/read_error.h"

namespace velmora::editor::types::reading {

using core::json::Json;

// required: present and not null. optional: null or missing is absent, and an
// array may stop before it. nullable: null is absent, an object may leave it
// out, an array must hold the position. defaulted: an object may leave it out,
// an array may stop before it, null is refused.
enum class Rule { required, optional, nullable, defaulted };

struct Member {
  std::string_view name;
  Rule rule = Rule::required;
};

// What an array with elements left over is told: records read from a value say
// "fewer elements in array"; members buffered inside an effect say "N elements
// in sequence".
enum class LongArray { fewer_elements, in_sequence };

struct Shape {
  std::string_view record;       // "struct VideoEditClip", for a value of the wrong type
  std::string_view expectation;  // "struct VideoEditClip with 6 elements", for a short array
  std::span<const Member> members;
  bool refuses_unknown = false;
  LongArray long_array = LongArray::fewer_elements;
  bool sorted_members = false;  // members met in byte order of their names
  std::size_t first_element = 0;  // array elements before the members (an effect's kind)
};

inline std::vector<std::string_view> member_names(const Shape& shape) {
  std::vector<std::string_view> names;
  for (const auto& m : shape.members) names.push_back(m.name);
  return names;
}

inline bool null_is_absent(Rule rule) { return rule == Rule::optional || rule == Rule::nullable; }

// Calls read_member(index, value) for every member given, then settles the
// members not given. The callback is not called for a null optional member.
template <class J, class F>
ReadResult<void> read_record(J& value, const Shape& shape, F&& read_member) {
  const std::size_t count = shape.members.size();
  if (value.is_object()) {
    std::array<bool, 32> received{};
    auto visit = [&](const std::string& key, J& member) -> ReadResult<void> {
      std::size_t index = 0;
      while (index < count && shape.members[index].name != key) ++index;
      if (index == count) {
        if (shape.refuses_unknown) {
          auto names = member_names(shape);
          return refuse(message::unknown_field(key, names));
        }
        return {};
      }
      if (received[index]) return refuse(message::duplicate_field(key));
      received[index] = true;
      if (member.is_null() && null_is_absent(shape.members[index].rule)) return {};
      return read_member(index, member);
    };
    if (shape.sorted_members) {
      std::vector<std::pair<const std::string*, J*>> members;
      members.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
      for (auto& [key, member] : members) VELMORA_TRY_VOID(visit(*key, *member));
    } else {
      for (auto it = value.begin(); it != value.end(); ++it) VELMORA_TRY_VOID(visit(it.key(), it.value()));
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!received[i] && shape.members[i].rule == Rule::required)
        return refuse(message::missing_field(shape.members[i].name));
    }
    return {};
  }
  if (value.is_array()) {
    const std::size_t given = value.size() - std::min(value.size(), shape.first_element);
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= given) {
        for (std::size_t j = i; j < count; ++j) {
          Rule rule = shape.members[j].rule;
          if (rule == Rule::required || rule == Rule::nullable)
            return refuse(message::invalid_length(j, shape.expectation));
        }
        return {};
      }
      J& element = value[shape.first_element + i];
      if (element.is_null() && null_is_absent(shape.members[i].rule)) continue;
      VELMORA_TRY_VOID(read_member(i, element));
    }
    if (given > count) {
      // Read straight from text, the record ends where its members do and
      // what follows is not part of it.
      if constexpr (requires { std::remove_const_t<J>::kTextShape; }) {
        value[shape.first_element + count].is_null();
        return refuse("trailing characters");
      }
      if (shape.long_array == LongArray::fewer_elements)
        return refuse(message::invalid_length(given, "fewer elements in array"));
      return refuse(message::invalid_length(given, std::to_string(count) + " elements in sequence"));
    }
    return {};
  }
  return refuse(message::invalid_type(value, shape.record));
}

// ---- Values -----------------------------------------------------------------

template <class J>
ReadResult<std::uint64_t> read_unsigned(J& v, std::uint64_t max, std::string_view expected) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.template get<std::int64_t>() >= 0)) {
    auto u = v.template get<std::uint64_t>();
    if (u > max) return refuse(message::invalid_value(v, expected));
    return u;
  }
  if (v.is_number_integer()) return refuse(message::invalid_value(v, expected));
  return refuse(message::invalid_type(v, expected));
}

template <class J>
ReadResult<std::uint64_t> read_u64(J& v) {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

template <class J>
ReadResult<std::uint32_t> read_u32(J& v) {
  auto u = VELMORA_TRY(read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32"));
  return static_cast<std::uint32_t>(u);
}

template <class J>
ReadResult<std::uint16_t> read_u16(J& v) {
  auto u = VELMORA_TRY(read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16"));
  return static_cast<std::uint16_t>(u);
}

template <class J>
ReadResult<double> read_f64(J& v) {
  if (!v.is_number()) return refuse(message::invalid_type(v, "f64"));
  return v.template get<double>();
}

template <class J>
ReadResult<bool> read_bool(J& v) {
  if (!v.is_boolean()) return refuse(message::invalid_type(v, "a boolean"));
  return v.template get<bool>();
}

template <class J>
ReadResult<std::string> read_string(J& v) {
  if (!v.is_string()) return refuse(message::invalid_type(v, "a string"));
  if constexpr (std::is_const_v<J>) {
    return v.template get_ref<const std::string&>();
  } else {
    return std::move(v.template get_ref<std::string&>());
  }
}

// Reads every element with `read_element(element)`.
template <class J, class F>
auto read_array(J& v, F&& read_element)
    -> ReadResult<std::vector<typename std::invoke_result_t<F, J&>::value_type>> {
  using E = typename std::invoke_result_t<F, J&>::value_type;
  if (!v.is_array()) return refuse(message::invalid_type(v, "a sequence"));
  std::vector<E> out;
  out.reserve(v.size());
  for (auto& element : v) {
    auto e = read_element(element);
    if (!e) return std::unexpected(std::move(e).error());
    out.push_back(std::move(*e));
  }
  return out;
}

// An enumeration word: the word as a string, or a one-member object naming the
// word with a null value.
template <class J, class E, std::size_t N>
ReadResult<E> read_word(J& v, const core::json::Words<E, N>& words) {
  const std::string* text = nullptr;
  if (v.is_string()) {
    text = &v.template get_ref<const std::string&>();
  } else if (v.is_object()) {
    if (v.size() != 1) return refuse(message::invalid_value(v, "map with a single key"));
    text = &v.begin().key();
  } else {
    return refuse(message::invalid_type(v, "string or map"));
  }
  for (const auto& [word, e] : words) {
    if (word == *text) {
      if (v.is_object() && !v.begin().value().is_null())
        return refuse(message::invalid_type(v.begin().value(), "unit variant"));
      return e;
    }
  }
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = words[i].first;
  return refuse(message::unknown_variant(*text, names));
}

}  // namespace velmora::editor::types::reading
