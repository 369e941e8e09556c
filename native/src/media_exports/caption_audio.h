#pragma once
// The media work of caption transcription: how many audio tracks a recording
// holds, one chunk of one track cut into an M4A file, and a chunk file heard
// back as the recogniser's samples. Blocking calls.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace velmora::native::media_exports {

// The recogniser hears 16 kHz mono 16-bit samples.
inline constexpr int kSpeechSampleRate = 16000;

enum class CaptionAudioError { openFailed, exportFailed, decodeFailed };

class CaptionAudio {
 public:
  virtual ~CaptionAudio() = default;
  virtual std::expected<std::size_t, CaptionAudioError> audio_track_count(const std::string& recording) const = 0;
  // Writes [from_ms, to_ms) of the recording's audio track `track` (position
  // among its audio tracks) to the new file `chunk`, created with mode 0600;
  // never replaces an existing file.
  virtual std::expected<void, CaptionAudioError> export_chunk(const std::string& recording, std::size_t track,
                                                              std::int64_t from_ms, std::int64_t to_ms,
                                                              const std::string& chunk) const = 0;
  // The chunk file's audio as 16 kHz mono 16-bit samples.
  virtual std::expected<std::vector<std::int16_t>, CaptionAudioError> speech_samples(
      const std::string& chunk) const = 0;
};

}  // namespace velmora::native::media_exports
