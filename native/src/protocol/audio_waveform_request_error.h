/*
 * Pairs each reason for refusing a waveform request with a fixed English sentence, usable at
 * compile time.
 */
#pragma once
// Refusals of an audio waveform request before the recording is read.

#include <string_view>

namespace velmora::native::protocol {

enum class AudioWaveformRequestError { invalidEncoding, invalidSessionID, invalidSourcePath, invalidSampleCount };

// The switch has no default, so a compiler can warn when a new reason lacks its sentence.
constexpr std::string_view message(AudioWaveformRequestError e) {
  switch (e) {
    case AudioWaveformRequestError::invalidEncoding: return "The audio waveform request could not be decoded.";
    case AudioWaveformRequestError::invalidSessionID: return "The video edit session identifier is invalid.";
    case AudioWaveformRequestError::invalidSourcePath: return "The audio waveform source path is invalid.";
    case AudioWaveformRequestError::invalidSampleCount: return "The requested audio waveform resolution is invalid.";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace velmora::native::protocol
