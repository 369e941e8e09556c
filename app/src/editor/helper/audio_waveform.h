#pragma once
// The helper's `audio-waveform`: the amplitude envelope of a recording's audio
// that the timeline draws behind its clips. The request travels as one Base64
// argument; the reply must name the requested file and hold exactly the
// requested number of amplitudes in 0..1.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "platform/bounded_run.h"
#include "platform/editor_payloads.h"

namespace velmora::editor::helper {

using platform::editor_payloads::VideoAudioWaveform;

inline constexpr std::uint64_t kMinWaveformSamples = 64;
inline constexpr std::uint64_t kMaxWaveformSamples = 2'048;

// {sessionId, sourcePath, sampleCount}, compact; refused unless the id is a
// UUID, the count is in 64..2,048 and the source is the session's own
// `recording.mp4` (absolute, no "..", in the folder named by the id).
std::expected<std::string, platform::VideoEditorProviderError> encode_waveform_request(std::string_view session_id,
                                                                             const std::filesystem::path& source,
                                                                             std::uint64_t sample_count);

// The envelope of a run that exited with status 0; `source` must be the path
// the reply names.
std::expected<VideoAudioWaveform, platform::VideoEditorProviderError> decode_waveform_response(
    std::string_view output, const std::filesystem::path& source);

// Runs `helper` once (300 s at most).
asio::awaitable<std::expected<VideoAudioWaveform, platform::VideoEditorProviderError>> fetch_waveform(
    std::filesystem::path helper, std::string session_id, std::filesystem::path source, std::uint64_t sample_count);

core::json::Json to_json(const VideoAudioWaveform& waveform);

}  // namespace velmora::editor::helper
