#pragma once
// Failures of reducing a recording's audio to a waveform.

namespace velmora::native::media_exports {

enum class AudioWaveformServiceError { invalidMedia, invalidDuration, readerFailed };

}  // namespace velmora::native::media_exports
