#pragma once
// load_video_audio_waveform: the amplitude envelope of a session's source
// recording for the timeline. Each call is its own helper run; calls share
// nothing and wait for no lock but the project load's.

#include <cstdint>
#include <expected>
#include <string>

#include <asio/awaitable.hpp>

#include "editor/commands/editor_job.h"
#include "editor/helper/audio_waveform.h"

namespace velmora::editor::commands {

// "The audio waveform resolution is invalid."
CommandError waveform_resolution_invalid();

// Checks the resolution before anything else, then loads the project (its
// error passes unchanged) and asks the helper. Blocks on files: await it on
// the blocking pool.
asio::awaitable<std::expected<helper::VideoAudioWaveform, CommandError>> load_video_audio_waveform(
    EditorJobContext& context, std::string session_id, std::uint64_t sample_count);

}  // namespace velmora::editor::commands
