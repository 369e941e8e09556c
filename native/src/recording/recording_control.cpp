/*
 * Converts control commands to and from JSON and checks incoming lines. decode_line is the full
 * gate: it parses through from_json, then tests the schema version and the session. from_json
 * alone accepts any integer version and any session text, so a caller that skips decode_line gets
 * neither check.
 */
#include "recording/recording_control.h"

#include "core/json_words.h"
#include "core/try.h"
#include "core/uuid.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::Json;
using core::json::JsonErrorCode;

namespace {

// Writing and reading share this table, so a word changed here changes in both directions.
constexpr core::json::Words<RecordingControlAction, 4> kActionWords{{
    {"pause", RecordingControlAction::pause},
    {"resume", RecordingControlAction::resume},
    {"stop", RecordingControlAction::stop},
    {"cancel", RecordingControlAction::cancel},
}};

}  // namespace

std::string_view word(RecordingControlAction v) { return core::json::word_of(v, kActionWords); }

Json RecordingControlCommand::to_json() const {
  return Json{{"schemaVersion", schema_version}, {"command", std::string(word(command))}, {"sessionId", session_id}};
}

core::json::Result<RecordingControlCommand> RecordingControlCommand::from_json(const Json& value,
                                                                               std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingControlCommand c;
  c.schema_version = VELMORA_TRY(f.required<std::int64_t>("schemaVersion"));
  const Json* command = f.find("command");
  // A missing command is reported as wrong_type, just like one that is not a string.
  if (command == nullptr || !command->is_string())
    return core::json::fail(JsonErrorCode::wrong_type, f.member_path("command"));
  c.command = VELMORA_TRY(core::json::read_word(*command, f.member_path("command"), kActionWords));
  c.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  return c;
}

// The first failed check decides the error: a line with schema 3 and a bad session id gives
// unsupportedSchema, not invalidSession.
std::expected<RecordingControlCommand, RecordingProtocolError> RecordingControlCommand::decode_line(
    std::string_view line, std::optional<std::string_view> expected_session_id) {
  using E = RecordingProtocolError;
  if (line.size() > kMaxControlLineBytes) return std::unexpected(E::lineTooLarge);
  auto command = core::json::read_document<RecordingControlCommand>(line);
  if (!command) return std::unexpected(E::malformedJSON);
  if (command->schema_version != 2) return std::unexpected(E::unsupportedSchema);
  if (!core::Uuid::parse(command->session_id)) return std::unexpected(E::invalidSession);
  // Compares text, not parsed UUIDs, so a difference in letter case is enough to make the session
  // stale.
  if (expected_session_id && command->session_id != *expected_session_id) return std::unexpected(E::staleSession);
  return std::move(*command);
}

}  // namespace velmora::native::recording
