#pragma once
// Strict JSON reading and exact JSON writing, shared by both executables.
//
// One value type, `Json`, keeps object members in the order they were read or
// inserted, so a record writes its keys in declaration order and the writer sorts
// them only where a wire form asks for that. Integers and floating-point numbers
// stay apart exactly as the text had them: 1920 reads as an integer, 1920.0 and
// 1e3 as floats.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::core::json {

using Json = nlohmann::ordered_json;

enum class JsonErrorCode {
  syntax,            // not JSON text at all
  duplicate_member,  // an object names one member twice
  not_an_object,     // a record was expected
  not_an_array,
  missing_member,
  null_member,       // null where a value is required
  wrong_type,
  out_of_range,      // an integer outside the field's width, or fractional
  invalid_value,     // the right type, but a value the record refuses
  not_finite,        // writing: NaN or an infinity
  too_deep,          // objects and arrays nested past kMaxNestingDepth
};

// A failed read names the member path that failed ("windows[0].ownerPid").
struct JsonError {
  JsonErrorCode code;
  std::string member;

  std::string message() const;
  bool operator==(const JsonError&) const = default;
};

template <class T>
using Result = std::expected<T, JsonError>;

// The deepest nesting of objects and arrays a text may have. Every document the
// programs exchange or keep stays far below it; a deeper one is hostile, and
// refusing it here keeps the recursive code that walks a value (copies,
// readers, the writer) within its stack.
inline constexpr std::size_t kMaxNestingDepth = 256;

enum class Duplicates {
  refuse,     // an object that names a member twice fails the parse
  keep_last,  // the later value takes the earlier one's place (stored forms that were always read so)
};

// Parses a whole JSON text. Refuses trailing content, nesting deeper than
// kMaxNestingDepth and, as asked, an object that names a member twice at any
// depth. Time and memory stay linear in the text's length, however wide its
// objects are.
Result<Json> parse(std::string_view text, Duplicates duplicates);

inline Result<Json> parse_strict(std::string_view text) { return parse(text, Duplicates::refuse); }

// A deep copy of `value` with the members of every object in byte order of
// their keys. Linear in the members of each object after sorting them (an
// ordered_json's operator[] searches, which would make it quadratic).
Json sorted_copy(const Json& value);

enum class KeyOrder { as_stored, sorted };

struct WriteOptions {
  KeyOrder keys = KeyOrder::as_stored;
  bool escape_slash = false;  // write "/" as "\/"
  int indent = 0;             // 0: compact; 2: two-space indented form
};

// Writes a value exactly: keys in stored or byte-sorted order at every depth,
// floats in their shortest round-trip form (2.0 is written "2"), only the escapes
// RFC 8259 requires (plus "\/" when asked). A NaN or infinity anywhere refuses the
// whole write: it is never turned into null.
Result<std::string> write(const Json& value, const WriteOptions& options = {});

// Compact writing with keys sorted by byte order, the form most wire replies use.
inline Result<std::string> write_sorted(const Json& value) {
  return write(value, WriteOptions{.keys = KeyOrder::sorted});
}

// Pieces of the exact writer, for code that streams a large document straight
// into a string (see core/json_stream.h). Each appends to `out`; a string that is
// not UTF-8 or a number that is not finite refuses (false) and appends nothing
// useful.
bool append_string(std::string& out, std::string_view s, bool escape_slash = false);
bool append_number(std::string& out, double d);
void append_number(std::string& out, std::uint64_t v);
void append_number(std::string& out, std::int64_t v);

// ---- Typed reading -------------------------------------------------------

// Joins a member path: path_join("a", "b") == "a.b", path_join("a", 3) == "a[3]".
std::string path_join(std::string_view base, std::string_view member);
std::string path_join(std::string_view base, std::size_t index);

// A record type R is readable when it has
//   static Result<R> from_json(const Json& value, std::string_view path);
template <class T>
concept JsonRecord = requires(const Json& j, std::string_view p) {
  { T::from_json(j, p) } -> std::same_as<Result<T>>;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// Reads one value of type T from `value`; `path` names it in errors. Integer
// types take only JSON integers inside their width; double takes any number.
template <class T>
Result<T> read(const Json& value, std::string_view path);

// Reads a record's members, from a JSON object by name, or (where the record
// allows it) from a JSON array of its member values in declaration order.
class Fields {
 public:
  // Accepts only a JSON object.
  static Result<Fields> object(const Json& value, std::string_view path);
  // Accepts an object, or an array whose elements are the `declared` members in
  // order (missing trailing elements read as absent).
  static Result<Fields> object_or_array(const Json& value, std::string_view path,
                                        std::span<const std::string_view> declared);

  // The member's raw value, or nullptr when absent (null counts as present here).
  const Json* find(std::string_view key) const;

  // A required member: absent or null fails.
  template <class T>
  Result<T> required(std::string_view key) const {
    const Json* member = find(key);
    if (member == nullptr) return std::unexpected(JsonError{JsonErrorCode::missing_member, member_path(key)});
    if (member->is_null()) return std::unexpected(JsonError{JsonErrorCode::null_member, member_path(key)});
    return read<T>(*member, member_path(key));
  }

  // An optional member: absent and null both read as std::nullopt.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    const Json* member = find(key);
    if (member == nullptr || member->is_null()) return std::optional<T>{};
    auto v = read<T>(*member, member_path(key));
    if (!v) return std::unexpected(v.error());
    return std::optional<T>{std::move(*v)};
  }

  // A member with a default when absent or null.
  template <class T>
  Result<T> with_default(std::string_view key, T fallback) const {
    auto v = optional<T>(key);
    if (!v) return std::unexpected(v.error());
    return v->has_value() ? std::move(**v) : std::move(fallback);
  }

  // A member with a default when absent; null is refused (for members that are
  // not optional but may be left out).
  template <class T>
  Result<T> defaulted(std::string_view key, T fallback) const {
    const Json* member = find(key);
    if (member == nullptr) return fallback;
    if (member->is_null()) return std::unexpected(JsonError{JsonErrorCode::null_member, member_path(key)});
    return read<T>(*member, member_path(key));
  }

  // Refuses an array form whose length is outside [min, max]. The object form passes.
  Result<void> array_size(std::size_t min, std::size_t max) const;
  bool is_array() const { return value_->is_array(); }

  // Refuses members other than `allowed` (for records that reject unknown keys).
  Result<void> only(std::span<const std::string_view> allowed) const;

  std::string member_path(std::string_view key) const { return path_join(path_, key); }
  const std::string& path() const { return path_; }

 private:
  Fields(const Json* value, std::string path, std::span<const std::string_view> declared)
      : value_(value), path_(std::move(path)), declared_(declared) {}

  const Json* value_;
  std::string path_;
  std::span<const std::string_view> declared_;  // empty for the object form
};

// An error at `path` with the given code.
inline std::unexpected<JsonError> fail(JsonErrorCode code, std::string_view path) {
  return std::unexpected(JsonError{code, std::string(path)});
}

namespace detail {
Result<std::int64_t> read_signed(const Json& value, std::string_view path, std::int64_t min, std::int64_t max);
Result<std::uint64_t> read_unsigned(const Json& value, std::string_view path, std::uint64_t max);
}  // namespace detail

template <class T>
Result<T> read(const Json& value, std::string_view path) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return fail(JsonErrorCode::wrong_type, path);
    return value.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!value.is_number()) return fail(JsonErrorCode::wrong_type, path);
    return value.get<double>();
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    auto v = detail::read_signed(value, path, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!v) return std::unexpected(v.error());
    return static_cast<T>(*v);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    auto v = detail::read_unsigned(value, path, std::numeric_limits<T>::max());
    if (!v) return std::unexpected(v.error());
    return static_cast<T>(*v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return fail(JsonErrorCode::wrong_type, path);
    return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (is_vector<T>::value) {
    using E = typename T::value_type;
    if (!value.is_array()) return fail(JsonErrorCode::not_an_array, path);
    T out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto e = read<E>(value[i], path_join(path, i));
      if (!e) return std::unexpected(e.error());
      out.push_back(std::move(*e));
    }
    return out;
  } else if constexpr (JsonRecord<T>) {
    return T::from_json(value, path);
  } else {
    static_assert(sizeof(T) == 0, "no JSON reader for this type");
  }
}

// Reads a whole document: parse_strict, then read<T>.
template <class T>
Result<T> read_document(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read<T>(*parsed, "");
}

}  // namespace velmora::core::json
