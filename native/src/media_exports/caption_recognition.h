#pragma once
// One recognition of one chunk: the recogniser's confirmed readings merged
// into a transcript, ended by the first of a last reading, an error, an
// unusable batch and the time-out. Whatever comes later is ignored.

#include <chrono>
#include <optional>
#include <vector>

#include "media_exports/caption_records.h"
#include "media_exports/speech_recognizer.h"

namespace velmora::native::media_exports {

// Bounds a chunk of at most 52 s of audio.
inline constexpr std::chrono::milliseconds kRecognitionTimeout{70000};

// The chunk's words, times from the start of its audio, or none when the
// recognition cannot be trusted (an error, the time-out, an unusable reading).
// Blocks the calling thread until the run ends and the task has stopped.
std::optional<std::vector<CaptionCueDTO>> recognize_chunk(std::vector<std::int16_t> samples,
                                                          const SpeechRecognizer& recognizer,
                                                          std::chrono::milliseconds timeout = kRecognitionTimeout);

}  // namespace velmora::native::media_exports
