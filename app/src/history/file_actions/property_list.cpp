/*
 * Turns property-list bytes into a PropertyValue and encodes strings as binary lists.
 * parse_property_list picks a reader from the first bytes: libplist for binary and XML, whose node
 * tree value_of copies out, or OpenStepReader for everything else. OpenStepReader moves one
 * cursor, at_, forward through the text, and any syntax error ends the whole parse with none. In
 * the other direction binary_string and binary_string_array build a node tree and pass it to
 * encode, which frees it.
 */
#include "history/file_actions/property_list.h"

#include <plist/plist.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>

namespace velmora::history::file_actions {

namespace {

// plist_free releases a node with all its children, so only the root of a tree may be held in a
// UniquePlist.
struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using UniquePlist = std::unique_ptr<void, PlistDeleter>;

std::optional<std::string> string_of(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  // The pointer belongs to the node, so the text is copied; using the length keeps any NUL inside
  // it.
  const char* text = plist_get_string_ptr(node, &length);
  if (text == nullptr) return std::string();
  return std::string(text, length);
}

PropertyValue value_of(plist_t node) {
  PropertyValue value;
  if (auto text = string_of(node)) {
    value.kind = PropertyValue::Kind::string;
    value.text = std::move(*text);
  } else if (plist_get_node_type(node) == PLIST_ARRAY) {
    value.kind = PropertyValue::Kind::array;
    std::uint32_t size = plist_array_get_size(node);
    // A non-string element becomes none instead of being dropped, so indexes match the list. The
    // items stay owned by the array.
    for (std::uint32_t i = 0; i < size; ++i) value.elements.push_back(string_of(plist_array_get_item(node, i)));
  }
  return value;
}

// Takes ownership of `node` and frees it on every path. Null is accepted, so callers can pass the
// result of a failed plist_new call straight in.
std::optional<std::string> encode(plist_t node) {
  if (node == nullptr) return std::nullopt;
  UniquePlist owned(node);
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(node, &bytes, &length);
  if (bytes == nullptr || length == 0) return std::nullopt;
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  return out;
}

// Recursive descent over the ASCII form; nesting is bounded so that hostile
// input cannot exhaust the stack.
class OpenStepReader {
 public:
  // Keeps only a view: the text must outlive the reader.
  explicit OpenStepReader(std::string_view text) : text_(text) {}

  std::optional<PropertyValue> document() {
    auto value = this->value(0);
    // The whole text must be one value, with only white space or comments after it: "a b" stops at
    // "b" and is refused.
    if (!value || !skip_space()) return std::nullopt;
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // The outermost value has depth 0, so a string inside 32 arrays is still read and one inside 33
  // is refused.
  static constexpr int kMaxDepth = 32;

  // A slash counts as a bare character, so "a//b" is one string; "//" opens a comment only where
  // skip_space meets it, between tokens.
  static bool bare_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' ||
           c == '.' || c == '-';
  }

  // Skips white space and comments; false on an unterminated comment.
  bool skip_space() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        auto end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return false;
        at_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // Skips space but does not consume `c`; callers step over it themselves. False also at the end
  // of the text.
  bool peek(char c) { return skip_space() && at_ < text_.size() && text_[at_] == c; }

  std::optional<PropertyValue> value(int depth) {
    if (depth > kMaxDepth || !skip_space() || at_ >= text_.size()) return std::nullopt;
    char c = text_[at_];
    if (c == '(') return array(depth);
    if (c == '{') return dictionary(depth);
    if (c == '<') return data();
    auto text = string();
    if (!text) return std::nullopt;
    return PropertyValue{PropertyValue::Kind::string, std::move(*text), {}};
  }

  std::optional<std::string> string() {
    if (!skip_space() || at_ >= text_.size()) return std::nullopt;
    if (text_[at_] == '"') return quoted();
    std::size_t start = at_;
    while (at_ < text_.size() && bare_char(text_[at_])) ++at_;
    // Nothing was consumed, as when a delimiter stands where a string is due; this is what refuses
    // "(,)".
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  // Three bytes are enough because the one caller passes four hex digits, at most 0xFFFF. For
  // example 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
  static void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Entered with at_ on the opening quote; on success at_ is just past the closing one.
  std::optional<std::string> quoted() {
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      char e = text_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'U':
        case 'u': {
          std::uint32_t code = 0;
          // Exactly four hex digits are required: "00e9" gives 14 * 16 + 9 = 233.
          for (int k = 0; k < 4; ++k) {
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return std::nullopt;
            char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_++])));
            code = code * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
          }
          // Surrogates have no UTF-8 form of their own, and since each escape is decoded alone, a
          // pair of them is refused too.
          if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
          append_utf8(out, code);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            std::uint32_t code = static_cast<std::uint32_t>(e - '0');
            // Up to two more octal digits follow the first: "\101" gives 1, 8, then 65, the letter
            // A.
            for (int k = 0; k < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++k)
              code = code * 8 + static_cast<std::uint32_t>(text_[at_++] - '0');
            // A larger value written as a single byte would not be valid UTF-8.
            if (code > 0x7F) return std::nullopt;
            out += static_cast<char>(code);
          } else {
            // Any other escaped character stands for itself, which covers the quote and the
            // backslash.
            out += e;
          }
      }
    }
    return std::nullopt;
  }

  std::optional<PropertyValue> array(int depth) {
    ++at_;
    PropertyValue out{PropertyValue::Kind::array, {}, {}};
    if (peek(')')) {
      ++at_;
      return out;
    }
    while (true) {
      auto element = value(depth + 1);
      if (!element) return std::nullopt;
      out.elements.push_back(element->kind == PropertyValue::Kind::string ? std::optional(element->text) : std::nullopt);
      if (peek(',')) {
        ++at_;
        // A comma before the closing bracket is allowed: "(a,)" has one element.
        if (peek(')')) break;
        continue;
      }
      if (peek(')')) break;
      return std::nullopt;
    }
    ++at_;
    return out;
  }

  // Checks the syntax and drops the content. Every entry needs its semicolon, the last one
  // included. At the end of the text peek fails and then string() does, so the loop cannot run on.
  std::optional<PropertyValue> dictionary(int depth) {
    ++at_;
    while (!peek('}')) {
      if (!string() || !peek('=')) return std::nullopt;
      ++at_;
      if (!value(depth + 1) || !peek(';')) return std::nullopt;
      ++at_;
    }
    ++at_;
    return PropertyValue{};
  }

  // Only checks that hex digits and white space stand between the brackets; the bytes are not
  // decoded.
  std::optional<PropertyValue> data() {
    auto end = text_.find('>', at_);
    if (end == std::string_view::npos) return std::nullopt;
    for (std::size_t i = at_ + 1; i < end; ++i) {
      char c = text_[i];
      if (!std::isxdigit(static_cast<unsigned char>(c)) && !std::isspace(static_cast<unsigned char>(c))) return std::nullopt;
    }
    at_ = end + 1;
    return PropertyValue{};
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<PropertyValue> parse_openstep(std::string_view text) { return OpenStepReader(text).document(); }

std::optional<PropertyValue> parse_property_list(std::string_view bytes) {
  // libplist takes a 32-bit length; without this check the cast below would cut a larger size
  // short.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  auto length = static_cast<std::uint32_t>(bytes.size());
  plist_t node = nullptr;
  if (bytes.starts_with("bplist")) {
    plist_from_bin(bytes.data(), length, &node);
  } else {
    // White space and a UTF-8 byte order mark are skipped only to find the first real character;
    // the chosen reader still gets all the bytes.
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    std::string_view rest = first == std::string_view::npos ? std::string_view() : bytes.substr(first);
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    if (!rest.starts_with("<")) return parse_openstep(bytes);
    plist_from_xml(bytes.data(), length, &node);
  }
  if (node == nullptr) return std::nullopt;
  UniquePlist owned(node);
  return value_of(node);
}

std::optional<std::string> binary_string_array(const std::vector<std::string>& entries) {
  plist_t array = plist_new_array();
  if (array == nullptr) return std::nullopt;
  for (const auto& entry : entries) {
    plist_t item = plist_new_string(entry.c_str());
    if (item == nullptr) {
      plist_free(array);
      return std::nullopt;
    }
    // The array owns the item from here on, so freeing the array frees it as well.
    plist_array_append_item(array, item);
  }
  return encode(array);
}

std::optional<std::string> binary_string(const std::string& text) { return encode(plist_new_string(text.c_str())); }

}  // namespace velmora::history::file_actions
