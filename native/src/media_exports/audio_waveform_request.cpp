/*
 * Builds a waveform request from JSON and judges it by its text alone, without touching the disk.
 * Reading only fills the fields; validated() later tests the session, then the sample count, then
 * the path, and returns the first error it meets.
 */
#include "media_exports/audio_waveform_request.h"

#include <vector>

#include "core/try.h"
#include "core/uuid.h"

namespace velmora::native::media_exports {

std::expected<ValidatedAudioWaveformRequest, protocol::AudioWaveformRequestError> AudioWaveformRequestDTO::validated() const {
  if (!core::Uuid::parse(session_id)) return std::unexpected(protocol::AudioWaveformRequestError::invalidSessionID);
  if (sample_count < kMinWaveformSamples || sample_count > kMaxWaveformSamples)
    return std::unexpected(protocol::AudioWaveformRequestError::invalidSampleCount);
  const auto refused = std::unexpected(protocol::AudioWaveformRequestError::invalidSourcePath);
  if (!source_path.starts_with('/') || source_path.ends_with('/')) return refused;
  std::vector<std::string_view> parts;
  // Starts after the leading slash and drops empty parts, so "/a//ID/recording.mp4" gives a, ID
  // and recording.mp4.
  for (std::size_t start = 1; start <= source_path.size();) {
    const auto end = std::min(source_path.find('/', start), source_path.size());
    const std::string_view part = std::string_view(source_path).substr(start, end - start);
    if (part == "..") return refused;
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  // The size test must come first: with fewer than two parts, the index below would wrap around.
  if (parts.size() < 2 || parts.back() != "recording.mp4") return refused;
  // Compared character for character, so the same UUID in another letter case is refused.
  if (parts[parts.size() - 2] != session_id) return refused;
  return ValidatedAudioWaveformRequest{session_id, source_path, sample_count};
}

core::json::Result<AudioWaveformRequestDTO> AudioWaveformRequestDTO::from_json(const core::json::Json& value,
                                                                               std::string_view path) {
  const core::json::Fields f = VELMORA_TRY(core::json::Fields::object(value, path));
  AudioWaveformRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.source_path = VELMORA_TRY(f.required<std::string>("sourcePath"));
  r.sample_count = VELMORA_TRY(f.required<std::int64_t>("sampleCount"));
  return r;
}

}  // namespace velmora::native::media_exports
