#pragma once
// Failures of preparing the processed narration audio of an edit.

namespace velmora::native::protocol {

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

}  // namespace velmora::native::protocol
