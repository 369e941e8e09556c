/*
 * Walks a JSON record against a table of member rules and reports what it meets by table index.
 * read_members matches each key or array position to a rule and hands the value to the caller's
 * callback, which does the storing, so the walk knows nothing of the record's type. The first
 * error, from a check here or from the callback, ends the walk and is returned to the caller.
 * read_word likewise answers a position in a word list, which read_enum in the header casts to an
 * enumerator.
 */
#include "settings/record_reader.h"

#include <algorithm>

namespace velmora::settings {

namespace {

std::string quoted_list(std::span<const std::string_view> words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += words[i];
    out += '`';
  }
  return out;
}

std::string keys_of(std::span<const MemberRule> rules) {
  std::vector<std::string_view> keys;
  for (const MemberRule& rule : rules) keys.push_back(rule.key);
  return quoted_list(keys);
}

std::optional<std::size_t> index_of(std::span<const MemberRule> rules, std::string_view key) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace

// An empty path stands for the outermost value and is named `document`, so a wrong type there
// reads "document: expected an object or an array".
JsonError reading_error(JsonErrorCode code, std::string_view path, std::string_view detail) {
  std::string member(path.empty() ? std::string_view("document") : path);
  member += ": ";
  member += detail;
  return JsonError{code, std::move(member)};
}

Result<std::vector<bool>> read_members(const Json& value, std::string_view path,
                                       std::span<const MemberRule> rules, const MemberReader& read) {
  // Indexed by rule, not by input order: an object whose first key matches rule 2 sets flag 2
  // first.
  std::vector<bool> present(rules.size(), false);
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string path_of_key = core::json::path_join(path, it.key());
      const auto index = index_of(rules, it.key());
      if (!index) {
        return std::unexpected(reading_error(JsonErrorCode::invalid_value, path_of_key,
                                             "unknown field, expected one of " + keys_of(rules)));
      }
      // The strict parser already refuses repeated keys in text; a value built
      // in memory cannot repeat one, so this only guards the invariant.
      if (present[*index]) {
        return std::unexpected(reading_error(JsonErrorCode::duplicate_member, path_of_key, "duplicate field"));
      }
      present[*index] = true;
      if (auto r = read(*index, it.value(), path_of_key); !r) return std::unexpected(r.error());
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (!present[i] && rules[i].in_object == WhenAbsent::refused) {
        return std::unexpected(reading_error(JsonErrorCode::missing_member,
                                             core::json::path_join(path, rules[i].key), "missing field"));
      }
    }
    return present;
  }
  if (value.is_array()) {
    const std::string expected = "expected " + std::to_string(rules.size()) + " values";
    // Checked before any value is read, since position i is looked up as rule i and a longer array
    // would run past the table.
    if (value.size() > rules.size()) {
      return std::unexpected(reading_error(JsonErrorCode::invalid_value, path,
                                           "invalid length " + std::to_string(value.size()) + ", " + expected));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      present[i] = true;
      if (auto r = read(i, value[i], core::json::path_join(path, rules[i].key)); !r) {
        return std::unexpected(r.error());
      }
    }
    // A preset sent as two values fails at index 2 with "invalid length 2, expected 3 values;
    // value 2 (`settings`) is missing"; the index counts from zero.
    for (std::size_t i = value.size(); i < rules.size(); ++i) {
      if (rules[i].in_array == WhenAbsent::refused) {
        return std::unexpected(reading_error(
            JsonErrorCode::invalid_value, path,
            "invalid length " + std::to_string(value.size()) + ", " + expected + "; value " + std::to_string(i) +
                " (`" + std::string(rules[i].key) + "`) is missing"));
      }
    }
    return present;
  }
  return std::unexpected(reading_error(JsonErrorCode::not_an_object, path, "expected an object or an array"));
}

Result<std::size_t> read_word(const Json& value, std::string_view path, std::span<const std::string_view> words) {
  const std::string* word = nullptr;
  if (value.is_string()) {
    word = value.get_ptr<const std::string*>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    // An object with a second key, or whose value is not null, falls to the type error below.
    word = &value.begin().key();
  } else {
    return std::unexpected(reading_error(JsonErrorCode::wrong_type, path,
                                         "expected one of " + quoted_list(words)));
  }
  // The match is exact, case included. The words must stand in the enumerators' order, because
  // read_enum casts this position straight to the enumeration.
  auto found = std::find(words.begin(), words.end(), *word);
  if (found == words.end()) {
    return std::unexpected(reading_error(JsonErrorCode::invalid_value, path,
                                         "unknown variant `" + *word + "`, expected one of " + quoted_list(words)));
  }
  return static_cast<std::size_t>(found - words.begin());
}

}  // namespace velmora::settings
