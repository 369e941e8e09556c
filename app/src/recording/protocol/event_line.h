#pragma once
// Decoding one event line of the recorder, and writing one control line to it.

#include <expected>
#include <string>
#include <string_view>

#include "recording/protocol/protocol_error.h"
#include "recording/state_machine.h"

namespace velmora::recording::protocol {

inline constexpr std::uint32_t kRecorderSchemaVersion = 2;

// One line (without its line end) into a validated event of the recording
// `expected_session_id` whose folder is `session_folder`. Stateless.
std::expected<state_machine::NativeRecordingEvent, RecordingProtocolError> decode_recording_event_line(
    std::string_view line, std::string_view expected_session_id, std::string_view session_folder);

enum class RecordingControlAction { pause, resume, stop, cancel };

// The bytes of one control line, line feed included.
std::expected<std::string, RecordingProtocolError> encode_recording_control_command(RecordingControlAction action,
                                                                                    std::string_view session_id);

}  // namespace velmora::recording::protocol
