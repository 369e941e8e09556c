/*
 * Appends JSON tokens to one string. Each key, value and opening bracket first passes through
 * separate(), which places commas using a stack with one flag per open container. Failures don't
 * stop the chain: the first error code is kept and finish() returns it instead of the text.
 */
#include "core/json_stream.h"

namespace velmora::core::json {

// In {"a":1,"b":2}, key a clears the first flag, 1 follows a key so adds no comma, and key b adds
// one.
void JsonStream::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonStream& JsonStream::open(char c) {
  separate();
  out_ += c;
  first_.push_back(true);
  return *this;
}

JsonStream& JsonStream::close(char c) {
  out_ += c;
  // Needs a matching open(), since pop_back() on an empty vector is undefined.
  first_.pop_back();
  return *this;
}

JsonStream& JsonStream::key(std::string_view name) {
  separate();
  if (!append_string(out_, name, escape_slash_) && !error_) error_ = JsonErrorCode::invalid_value;
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonStream& JsonStream::string(std::string_view s) {
  separate();
  if (!append_string(out_, s, escape_slash_) && !error_) error_ = JsonErrorCode::invalid_value;
  return *this;
}

JsonStream& JsonStream::number(std::uint64_t v) {
  separate();
  append_number(out_, v);
  return *this;
}

JsonStream& JsonStream::number(std::int64_t v) {
  separate();
  append_number(out_, v);
  return *this;
}

JsonStream& JsonStream::number(double v) {
  separate();
  if (!append_number(out_, v) && !error_) error_ = JsonErrorCode::not_finite;
  return *this;
}

JsonStream& JsonStream::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}

JsonStream& JsonStream::null() {
  separate();
  out_ += "null";
  return *this;
}

JsonStream& JsonStream::value(const Json& v) {
  separate();
  auto text = write(v, WriteOptions{.escape_slash = escape_slash_});
  if (text) {
    out_ += *text;
  } else if (!error_) {
    error_ = text.error().code;
  }
  return *this;
}

Result<std::string> JsonStream::finish() && {
  // The member path is empty because the stream keeps no key names.
  if (error_) return fail(*error_, "");
  return std::move(out_);
}

}  // namespace velmora::core::json
