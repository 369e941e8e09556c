#pragma once
// Failures of reducing a recording's audio to a waveform.

namespace velmora::native::protocol {

enum class AudioWaveformServiceError { invalidMedia, invalidDuration, readerFailed };

}  // namespace velmora::native::protocol
