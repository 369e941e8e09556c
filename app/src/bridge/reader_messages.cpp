/*
 * Words the reasons for rejecting a JSON value or a name. found() describes the offending value,
 * showing the content of booleans, numbers and strings but only the kind of arrays and objects,
 * and the invalid_type and invalid_value templates frame its answer. The unknown_field and
 * unknown_variant texts both end in expected_list(), so they present their alternatives alike.
 */
#include "bridge/reader_messages.h"

#include <charconv>
#include <cmath>

namespace velmora::bridge::message {

namespace {

std::string float_text(double d) {
  // NaN and infinities go first: the ".0" step below would otherwise turn "inf" into "inf.0".
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[32];
  // Writes the shortest digits that read back as the same double, at most 24 characters, so the
  // buffer suffices and the error code is not checked.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, r.ptr);
  // Keeps a whole float distinct from an integer: 1.0 is written as "1" and becomes "1.0", while
  // "1e+30" stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string found(const core::json::Json& value) {
  using T = core::json::Json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned because values above the signed 64-bit maximum would not survive the
    // conversion used for number_integer.
    case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case T::string: {
      std::string out = "string ";
      core::json::append_string(out, value.get_ref<const std::string&>());
      return out;
    }
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary:
    case T::discarded: break;
  }
  return "value";
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

std::string duplicate_field(std::string_view name) { return "duplicate field `" + std::string(name) + "`"; }

std::string expected_list(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view n) {
    std::string out(1, '`');
    out += n;
    out += '`';
    return out;
  };
  // With no names to offer, an unknown field reads "unknown field `x`, expected nothing".
  if (names.empty()) return "nothing";
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  return "unknown field `" + std::string(name) + "`, expected " + expected_list(expected);
}

std::string unknown_variant(std::string_view word, std::span<const std::string_view> expected) {
  return "unknown variant `" + std::string(word) + "`, expected " + expected_list(expected);
}

}  // namespace velmora::bridge::message
