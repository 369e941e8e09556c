#pragma once
// The property lists held in the file-manager metadata attributes. Written in
// the binary format only; read from the binary and XML formats (libplist) and
// from the older ASCII (OpenStep) text form, which libplist 2.2 cannot read, so
// a small reader of our own handles it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::history::file_actions {

// Only the shapes the metadata uses are told apart: a string, an array (whose
// non-string elements are none) and anything else.
struct PropertyValue {
  enum class Kind { string, array, other };
  Kind kind = Kind::other;
  std::string text;
  std::vector<std::optional<std::string>> elements;

  bool operator==(const PropertyValue&) const = default;
};

// None when the bytes are no property list of a known format.
std::optional<PropertyValue> parse_property_list(std::string_view bytes);

// Binary encodings ("bplist00"); none when the writer fails.
std::optional<std::string> binary_string_array(const std::vector<std::string>& entries);
std::optional<std::string> binary_string(const std::string& text);

// The ASCII (OpenStep) reader on its own: quoted and bare strings, arrays, and
// dictionaries and data, which read as `other`.
std::optional<PropertyValue> parse_openstep(std::string_view text);

}  // namespace velmora::history::file_actions
