#pragma once
// Writes one compact JSON document straight into a string, with the exact forms
// of core::json::write (shortest doubles, minimal escapes), for documents too
// large or too frequent to build as a Json value first. Members come out in the
// order they are written; the caller keeps objects and arrays balanced.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::core::json {

class JsonStream {
 public:
  explicit JsonStream(bool escape_slash = false) : escape_slash_(escape_slash) {}

  JsonStream& begin_object() { return open('{'); }
  JsonStream& end_object() { return close('}'); }
  JsonStream& begin_array() { return open('['); }
  JsonStream& end_array() { return close(']'); }
  JsonStream& key(std::string_view name);

  JsonStream& string(std::string_view s);
  JsonStream& number(std::uint64_t v);
  JsonStream& number(std::int64_t v);
  JsonStream& number(double v);
  JsonStream& boolean(bool v);
  JsonStream& null();
  // A value built the usual way, written in place with the same writer.
  JsonStream& value(const Json& v);

  // The document, or the first failure (a string that is not UTF-8, a number
  // that is not finite).
  Result<std::string> finish() &&;

 private:
  JsonStream& open(char c);
  JsonStream& close(char c);
  void separate();

  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool after_key_ = false;
  bool escape_slash_;
  std::optional<JsonErrorCode> error_;
};

}  // namespace velmora::core::json
