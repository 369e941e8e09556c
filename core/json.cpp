/*
 * Parses, sorts, writes and reads JSON on nlohmann's Json type, reporting failures as a code and,
 * where one is known, a member path. Parsing turns SAX events into a stack of open containers;
 * each moves into its parent as it closes, and the root is handed out only if the whole text was
 * accepted. Writing walks a value recursively into one string, using the same string and number
 * appenders that other code can call directly. Typed reading looks members up in an object, or by
 * position in an array, and carries the path along for its errors.
 */
#include "core/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace velmora::core::json {

// The path follows in parentheses only when there is one: wrong_type at "a.b" gives "A JSON member
// has the wrong type. (a.b)".
std::string JsonError::message() const {
  const char* what = "The JSON value is invalid.";
  switch (code) {
    case JsonErrorCode::syntax: what = "The text is not valid JSON."; break;
    case JsonErrorCode::duplicate_member: what = "A JSON object names a member twice."; break;
    case JsonErrorCode::not_an_object: what = "A JSON object was expected."; break;
    case JsonErrorCode::not_an_array: what = "A JSON array was expected."; break;
    case JsonErrorCode::missing_member: what = "A required JSON member is missing."; break;
    case JsonErrorCode::null_member: what = "A required JSON member is null."; break;
    case JsonErrorCode::wrong_type: what = "A JSON member has the wrong type."; break;
    case JsonErrorCode::out_of_range: what = "A JSON number is out of range."; break;
    case JsonErrorCode::invalid_value: what = "A JSON member has an invalid value."; break;
    case JsonErrorCode::not_finite: what = "A number that is not finite cannot be written as JSON."; break;
    case JsonErrorCode::too_deep: what = "The JSON text nests objects and arrays too deeply."; break;
  }
  if (member.empty()) return what;
  return std::string(what) + " (" + member + ")";
}

// An empty base stands for the root, so "b" stays "b" without a leading dot, while "a" and "b"
// give "a.b".
std::string path_join(std::string_view base, std::string_view member) {
  if (base.empty()) return std::string(member);
  std::string out(base);
  out += '.';
  out += member;
  return out;
}

// "list" and 3 give "list[3]"; at the root the result is just "[3]".
std::string path_join(std::string_view base, std::size_t index) {
  std::string out(base);
  out += '[';
  out += std::to_string(index);
  out += ']';
  return out;
}

// ---- Parsing ----------------------------------------------------------------

namespace {

// Builds the document through nlohmann's SAX interface so that a repeated member
// name is seen (the DOM parser silently keeps the last one, and finds each
// member of an ordered object by a search through all before it).
//
// Each open object or array is built in its own frame and moved into its parent
// only when it closes. Nothing is ever copied: an object's members wait in a
// vector whose keys are not const, so growing it moves them, where growing the
// ordered map itself would deep-copy every member before the new one.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(Duplicates duplicates) : duplicates_(duplicates) {}

  Json root;
  // A handler can only return false to stop the parser, so the reason is left in these flags for
  // parse() to pick the error from.
  bool duplicate = false;
  bool too_deep = false;
  std::string duplicate_path;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(true); }
  // Reserves a slot with a null value before the value itself is parsed; put() then fills the slot
  // at `pending`. When repeats are allowed, {"a":1,"b":2,"a":3} points `pending` back at slot 0 on
  // the third key, and the result is a = 3, b = 2.
  bool key(string_t& k) override {
    Frame& top = stack_.back();
    if (auto earlier = index_of(top, k)) {
      if (duplicates_ == Duplicates::refuse) {
        duplicate = true;
        duplicate_path = k;
        return false;
      }
      // The later value takes the first one's place.
      top.pending = *earlier;
      return true;
    }
    top.members.emplace_back(std::move(k), Json());
    top.pending = top.members.size() - 1;
    // Once built, the index must learn of each new member, or a later repeat of it would go
    // unseen. The name is taken from the stored member because `k` has been moved from.
    if (!top.index.empty()) top.index.emplace(top.members.back().first, top.pending);
    return true;
  }
  bool end_object() override {
    // The frame has to leave the stack before put() runs, since put() delivers to whatever is then
    // on top: the parent, or the root when nothing is left.
    Frame top = std::move(stack_.back());
    stack_.pop_back();
    Json object(Json::value_t::object);
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(top.members.size());
    // The keys are known to be distinct: append without the ordered map's search.
    for (auto& [k, v] : top.members) members.emplace_back(std::move(k), std::move(v));
    return put(std::move(object));
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    Json array = std::move(stack_.back().array);
    stack_.pop_back();
    return put(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // One container still being built. `members`, `pending` and `index` serve objects; `array`
  // serves arrays.
  struct Frame {
    bool object;
    std::vector<std::pair<std::string, Json>> members;  // an object's, in their first order
    std::size_t pending = 0;                            // the member whose value comes next
    Json array;
    std::unordered_map<std::string, std::size_t> index;  // made only once an object grows large
  };

  // Refuses a container when kMaxNestingDepth of them are open already. The cap also bounds how
  // deep sorted_copy and Writer recurse on a parsed document.
  bool open(bool object) {
    if (stack_.size() >= kMaxNestingDepth) {
      too_deep = true;
      return false;
    }
    if (stack_.empty() && have_root_) return false;
    stack_.push_back(Frame{object, {}, 0, object ? Json() : Json::array(), {}});
    return true;
  }

  // A small object is searched directly; a large one gets a hash index, which
  // keeps parsing linear in the number of members.
  static constexpr std::size_t kDirectSearchMembers = 16;
  // The slot of the member named `k`, if the object has it. The first lookup made with 16 members
  // present builds the index from all of them; key() keeps it current from then on.
  static std::optional<std::size_t> index_of(Frame& frame, const std::string& k) {
    if (frame.members.size() < kDirectSearchMembers) {
      for (std::size_t i = 0; i < frame.members.size(); ++i)
        if (frame.members[i].first == k) return i;
      return std::nullopt;
    }
    // Empty can only mean not built yet, because at least 16 members would be in it otherwise.
    if (frame.index.empty())
      for (std::size_t i = 0; i < frame.members.size(); ++i) frame.index.emplace(frame.members[i].first, i);
    auto found = frame.index.find(k);
    if (found == frame.index.end()) return std::nullopt;
    return found->second;
  }

  const Duplicates duplicates_;
  std::vector<Frame> stack_;
  // Kept apart from `root`, because the text "null" is a whole document whose value equals the
  // untouched root.
  bool have_root_ = false;

  // Puts a finished value, scalar or closed container, where it belongs: the root when no
  // container is open, the slot chosen by key() in an object, or the end of an array.
  bool put(Json v) {
    if (stack_.empty()) {
      if (have_root_) return false;
      have_root_ = true;
      root = std::move(v);
      return true;
    }
    Frame& parent = stack_.back();
    if (parent.object) {
      parent.members[parent.pending].second = std::move(v);
    } else {
      parent.array.push_back(std::move(v));
    }
    return true;
  }
};

}  // namespace

Result<Json> parse(std::string_view text, Duplicates duplicates) {
  DocumentBuilder builder(duplicates);
  bool ok = false;
  try {
    // The final `true` makes the parser demand the end of the text after the value, so "1 2"
    // fails.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    // A stop asked for by a handler looks like any other failure here, so the flags are read
    // before syntax is assumed.
    if (builder.duplicate) return fail(JsonErrorCode::duplicate_member, builder.duplicate_path);
    if (builder.too_deep) return fail(JsonErrorCode::too_deep, "");
    return fail(JsonErrorCode::syntax, "");
  }
  return std::move(builder.root);
}

// Orders members by name at every depth and leaves array elements in place:
// {"b":1,"a":[{"d":2,"c":3}]} becomes {"a":[{"c":3,"d":2}],"b":1}.
Json sorted_copy(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    elements.reserve(value.size());
    for (const Json& element : value) elements.push_back(sorted_copy(element));
    return out;
  }
  if (!value.is_object()) return value;
  const auto& members = value.get_ref<const Json::object_t&>();
  // Pointers are sorted because the source is const; each member is then copied once, straight
  // into its final place.
  std::vector<const Json::object_t::value_type*> order;
  order.reserve(members.size());
  for (const auto& member : members) order.push_back(&member);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  Json out(Json::value_t::object);
  auto& sorted = out.get_ref<Json::object_t&>();
  sorted.reserve(order.size());
  for (const auto* member : order) sorted.emplace_back(member->first, sorted_copy(member->second));
  return out;
}

// ---- Writing ----------------------------------------------------------------

namespace {

// The lead byte gives `n`, the number of continuation bytes, and the first bits of `cp`; each
// continuation byte adds six more. For E2 82 AC, n is 2 and `cp` goes from 0x2 to 0x82 to 0x20AC.
// A continuation byte in lead position matches no pattern and is refused.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return false;
    // The last byte of the sequence is at i + n, so this catches one cut off by the end of the
    // text.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

namespace {

// Eight bytes at a time: true when none needs escaping or UTF-8 checking
// (every byte is ASCII from 0x20, and none is '"', '\\' or, when asked, '/').
inline bool plain_word(std::uint64_t w, bool escape_slash) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  // Subtracting 1 from a zero byte sets its high bit, and `~v` drops bytes that had it set before.
  // A borrow can mark a wrong byte only when a lower byte really is zero, so the yes or no for the
  // whole word is exact.
  auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  // XOR turns each byte equal to `b` into zero, which reduces the search to has_zero.
  auto has_byte = [&](std::uint64_t v, unsigned char b) { return has_zero(v ^ (ones * b)); };
  if (w & highs) return false;
  // 0x1F - 0x20 wraps to 0xFF and shows the high bit, while 0x20 - 0x20 gives 0 and does not.
  if ((w - ones * 0x20) & ~w & highs) return false;  // a byte below 0x20
  if (has_byte(w, '"') || has_byte(w, '\\')) return false;
  if (escape_slash && has_byte(w, '/')) return false;
  return true;
}

}  // namespace

// Bytes that need no escape are stepped over and copied together when an escape or the end comes.
// For a"b, the quote at 1 flushes "a", adds the escape and sets `run` to 2; the end then copies
// "b". On false, `out` keeps the opening quote and whatever was copied, so the caller must discard
// it.
bool append_string(std::string& out, std::string_view s, bool escape_slash) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t w;
      // memcpy allows any alignment, and byte order does not matter because plain_word only asks
      // whether some byte matches.
      std::memcpy(&w, s.data() + i, 8);
      if (plain_word(w, escape_slash)) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // A multi-byte sequence: check it, then copy it with the run.
      std::size_t end = i + 1;
      while (end < s.size() && end - i < 4 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
      // The slice has a first byte and at most three continuation bytes. One too many fails as
      // well: in C3 A9 A9 the second A9 cannot start a sequence.
      if (!valid_utf8(s.substr(i, end - i))) return false;
      i = end;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\' && !(c == '/' && escape_slash)) {
      ++i;
      continue;
    }
    // The waiting run has to go out before the escape to keep the order; the next run starts after
    // the escaped byte, which is never copied itself.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // Only control bytes without a short form get here, so two of the four hex digits are
        // zeros. Six characters and the terminator fit in the eight bytes.
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      }
    }
    ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
  return true;
}

// Writes the shortest digits that read back as the same double, which fit in 32 bytes. A whole
// value gets no decimal point: 1.0 becomes "1", which parse() reads as an integer. Infinities and
// NaN append nothing.
bool append_number(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
  return true;
}

// The longest value has 20 digits, and the signed overload needs at most 19 and a minus sign, so
// to_chars cannot run out of room in either.
void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_number(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

// Appends to `out` as it walks the value. After a false return `out` holds a partial text and
// `error` the reason. The options are held by reference and must outlive the writer.
class Writer {
 public:
  explicit Writer(const WriteOptions& options) : options_(options) {}

  bool value(const Json& v, int depth) {
    switch (v.type()) {
      case Json::value_t::null: out += "null"; return true;
      case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
      case Json::value_t::number_integer: append_number(out, v.get<std::int64_t>()); return true;
      case Json::value_t::number_unsigned: append_number(out, v.get<std::uint64_t>()); return true;
      case Json::value_t::number_float: return number(v.get<double>());
      case Json::value_t::string: return string(v.get_ref<const std::string&>());
      case Json::value_t::array: return array(v, depth);
      case Json::value_t::object: return object(v, depth);
      case Json::value_t::binary:
      case Json::value_t::discarded: error = JsonErrorCode::invalid_value; return false;
    }
    return false;
  }

  std::string out;
  // A string value that is not valid UTF-8 sets no code of its own and relies on this starting
  // value.
  JsonErrorCode error = JsonErrorCode::invalid_value;

 private:
  const WriteOptions& options_;

  bool number(double d) {
    if (append_number(out, d)) return true;
    error = JsonErrorCode::not_finite;
    return false;
  }

  bool string(const std::string& s) { return append_string(out, s, options_.escape_slash); }

  // An indent of zero or less gives compact text. With an indent of 4, depth 2 starts a line with
  // 8 spaces.
  void newline(int depth) {
    if (options_.indent <= 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(depth * options_.indent), ' ');
  }

  bool array(const Json& v, int depth) {
    if (v.empty()) {
      out += "[]";
      return true;
    }
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      if (!value(e, depth + 1)) return false;
    }
    // The closing bracket lines up with the line that opened the array, one level out from the
    // elements.
    newline(depth);
    out += ']';
    return true;
  }

  bool object(const Json& v, int depth) {
    if (v.empty()) {
      out += "{}";
      return true;
    }
    // Pointers into `v` let the members be sorted without copying or changing it; unsorted, they
    // keep the object's own order.
    std::vector<std::pair<const std::string*, const Json*>> members;
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
    if (options_.keys == KeyOrder::sorted) {
      // Byte order: std::string compares as unsigned char through char_traits.
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : members) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      if (!string(*key)) {
        error = JsonErrorCode::invalid_value;
        return false;
      }
      out += options_.indent > 0 ? ": " : ":";
      if (!value(*member, depth + 1)) return false;
    }
    newline(depth);
    out += '}';
    return true;
  }
};

}  // namespace

// Gives the whole text or an error, never a partial text; the error carries no path.
Result<std::string> write(const Json& value, const WriteOptions& options) {
  Writer w(options);
  if (!w.value(value, 0)) return fail(w.error, "");
  return std::move(w.out);
}

// ---- Typed reading ----------------------------------------------------------

namespace detail {

Result<std::int64_t> read_signed(const Json& value, std::string_view path, std::int64_t min, std::int64_t max) {
  // Any float is refused, even 1.0. An integer literal too large for 64 bits ends here too,
  // because nlohmann stores it as a float.
  if (value.is_number_float()) return fail(JsonErrorCode::out_of_range, path);
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) return fail(JsonErrorCode::out_of_range, path);
    return static_cast<std::int64_t>(u);
  }
  if (!value.is_number_integer()) return fail(JsonErrorCode::wrong_type, path);
  auto i = value.get<std::int64_t>();
  if (i < min || i > max) return fail(JsonErrorCode::out_of_range, path);
  return i;
}

Result<std::uint64_t> read_unsigned(const Json& value, std::string_view path, std::uint64_t max) {
  if (value.is_number_float()) return fail(JsonErrorCode::out_of_range, path);
  // Has to come before the is_number_integer() test, which is true for unsigned values as well:
  // read as signed, 2^64 - 1 would turn into -1 and be refused.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > max) return fail(JsonErrorCode::out_of_range, path);
    return u;
  }
  if (!value.is_number_integer()) return fail(JsonErrorCode::wrong_type, path);
  auto i = value.get<std::int64_t>();
  // The sign is tested before the cast, which would turn -1 into 2^64 - 1 and let it pass under
  // the largest `max`.
  if (i < 0 || static_cast<std::uint64_t>(i) > max) return fail(JsonErrorCode::out_of_range, path);
  return static_cast<std::uint64_t>(i);
}

}  // namespace detail

// The result points at `value` instead of copying it, so `value` must outlive it.
Result<Fields> Fields::object(const Json& value, std::string_view path) {
  if (!value.is_object()) return fail(JsonErrorCode::not_an_object, path);
  return Fields(&value, std::string(path), {});
}

// In the array form, position stands for the name. With "x" and "y" declared, [7] has x = 7 and no
// y, while [7,8,9] is refused because its third element has no name.
Result<Fields> Fields::object_or_array(const Json& value, std::string_view path,
                                       std::span<const std::string_view> declared) {
  if (value.is_object()) return Fields(&value, std::string(path), {});
  if (value.is_array()) {
    if (value.size() > declared.size()) return fail(JsonErrorCode::invalid_value, path);
    return Fields(&value, std::string(path), declared);
  }
  return fail(JsonErrorCode::not_an_object, path);
}

// Null means absent. A member whose value is JSON null is still found, so callers can tell the two
// apart.
const Json* Fields::find(std::string_view key) const {
  if (value_->is_object()) {
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
  }
  for (std::size_t i = 0; i < declared_.size(); ++i) {
    // A declared name past the end of a shorter array counts as absent.
    if (declared_[i] == key) return i < value_->size() ? &(*value_)[i] : nullptr;
  }
  return nullptr;
}

// Both bounds are inclusive and concern only the array form; an object passes whatever its size.
Result<void> Fields::array_size(std::size_t min, std::size_t max) const {
  if (!value_->is_array()) return {};
  if (value_->size() < min || value_->size() > max) return fail(JsonErrorCode::invalid_value, path_);
  return {};
}

// Stops at the first member, in the object's order, that is not in `allowed`, and names it in the
// error. An array has no names to check and passes.
Result<void> Fields::only(std::span<const std::string_view> allowed) const {
  if (!value_->is_object()) return {};
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
      return fail(JsonErrorCode::invalid_value, member_path(it.key()));
  }
  return {};
}

}  // namespace velmora::core::json
