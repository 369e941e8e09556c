#pragma once
// Reading what velmora-native answers. Every one-shot command ends with one reply
// envelope on standard output; these functions turn the collected bytes into the
// command's payload, the helper's own error, or a protocol fault. They do no input
// or output and keep no state, so any thread or task may call them.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "platform/types.h"

namespace velmora::platform::helper_protocol {

using types::NativeErrorPayload;
using types::Validation;

// The largest reply we parse; a reply of exactly this size is still read.
inline constexpr std::size_t reply_limit = 4'194'304;
inline constexpr std::uint32_t envelope_schema_version = 1;

// A payload type brings its own check, run after the envelope checks.
template <class T>
concept ValidatePayload = requires(const T& payload) {
  { payload.validate() } -> std::same_as<Validation>;
};

// The reply payloads: readable from JSON and checked after reading.
template <class T>
concept ReplyPayload = core::json::JsonRecord<T> && ValidatePayload<T>;

// ---- ProtocolError ---------------------------------------------------------------
// No text of its own: only the payload check's message and the helper's error
// travel on, so callers word the rest themselves.

struct MalformedJson {
  bool operator==(const MalformedJson&) const = default;
};
struct ResponseTooLarge {
  bool operator==(const ResponseTooLarge&) const = default;
};
struct UnsupportedSchema {
  std::uint32_t schema_version = 0;
  bool operator==(const UnsupportedSchema&) const = default;
};
struct MalformedEnvelope {
  bool operator==(const MalformedEnvelope&) const = default;
};
struct InvalidPayload {
  std::string message;
  bool operator==(const InvalidPayload&) const = default;
};
struct Native {
  NativeErrorPayload error;
  bool operator==(const Native&) const = default;
};
struct UnsafePath {
  bool operator==(const UnsafePath&) const = default;
};

using ProtocolError =
    std::variant<MalformedJson, ResponseTooLarge, UnsupportedSchema, MalformedEnvelope, InvalidPayload, Native, UnsafePath>;

template <class T>
using Decoded = std::expected<T, ProtocolError>;

// ---- The envelope ------------------------------------------------------------------

template <class T>
struct NativeEnvelope {
  std::uint32_t schema_version = 0;
  bool ok = false;
  std::optional<T> data;
  std::optional<NativeErrorPayload> error;
};

namespace detail {
// Whole-text reading with only space, tab, line feed and carriage return around
// the value; a byte-order mark is not one of them.
core::json::Result<core::json::Json> parse_reply(std::string_view bytes);
}  // namespace detail

// Reads one envelope, from an object (unknown members skipped; a capture worker's
// `requestId` is one) or from an array of exactly the four members in order.
template <core::json::JsonRecord T>
core::json::Result<NativeEnvelope<T>> read_native_envelope(std::string_view bytes) {
  using core::json::Fields;
  static constexpr std::array<std::string_view, 4> members{"schemaVersion", "ok", "data", "error"};
  auto parsed = detail::parse_reply(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->is_array() && parsed->size() != members.size())
    return core::json::fail(core::json::JsonErrorCode::invalid_value, "");
  auto fields = Fields::object_or_array(*parsed, "", members);
  if (!fields) return std::unexpected(fields.error());
  NativeEnvelope<T> envelope;
  auto schema = fields->template required<std::uint32_t>("schemaVersion");
  if (!schema) return std::unexpected(schema.error());
  envelope.schema_version = *schema;
  auto ok = fields->template required<bool>("ok");
  if (!ok) return std::unexpected(ok.error());
  envelope.ok = *ok;
  auto data = fields->template optional<T>("data");
  if (!data) return std::unexpected(data.error());
  envelope.data = std::move(*data);
  auto error = fields->template optional<NativeErrorPayload>("error");
  if (!error) return std::unexpected(error.error());
  envelope.error = std::move(*error);
  return envelope;
}

// Size, envelope, schema, agreement of ok/data/error, then the payload's check.
// The first step that fails decides.
template <ReplyPayload T>
Decoded<T> decode_response(std::string_view bytes) {
  if (bytes.size() > reply_limit) return std::unexpected(ResponseTooLarge{});
  auto envelope = read_native_envelope<T>(bytes);
  if (!envelope) return std::unexpected(MalformedJson{});
  if (envelope->schema_version != envelope_schema_version)
    return std::unexpected(UnsupportedSchema{envelope->schema_version});
  if (envelope->ok) {
    if (!envelope->data || envelope->error) return std::unexpected(MalformedEnvelope{});
    auto checked = envelope->data->validate();
    if (!checked) return std::unexpected(InvalidPayload{std::move(checked.error())});
    return std::move(*envelope->data);
  }
  if (!envelope->error || envelope->data) return std::unexpected(MalformedEnvelope{});
  return std::unexpected(Native{std::move(*envelope->error)});
}

// Decodes a `capture` reply and requires the image path to be absolute, free of
// ".." and inside `expected_directory` (compared component by component, so
// /out/ab is not inside /out/a). Only the text is examined, never the disk.
Decoded<types::CapturedImagePayload> decode_captured_response(std::string_view bytes,
                                                              std::string_view expected_directory);

// Whether `path` names `directory` or something below it, by the rule above.
bool lies_under(std::string_view path, std::string_view directory);

// ---- The capture worker's first line -------------------------------------------------

struct CaptureWorkerReady {
  std::uint32_t schema_version = 0;
  bool ready = false;

  static core::json::Result<CaptureWorkerReady> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const CaptureWorkerReady&) const = default;
};

// Exactly the two members, no others; which values are acceptable is the worker
// client's decision.
core::json::Result<CaptureWorkerReady> read_capture_worker_ready(std::string_view line);

}  // namespace velmora::platform::helper_protocol
