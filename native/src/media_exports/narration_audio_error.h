#pragma once
// Failures of preparing the processed narration audio of an edit.

namespace velmora::native::media_exports {

enum class NarrationAudioError {
  microphoneDecode,
  voiceProcessing,
  systemDecode,
  systemDucking,
  audioEncoding,
  audioInsertion,
  videoInsertion,
  cacheValidation,
};

}  // namespace velmora::native::media_exports
