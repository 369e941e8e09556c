#pragma once
// The words of one recognition task. A recogniser may deliver a stretch of
// speech more than once (a later, better reading of the same seconds); each
// confirmed batch replaces the words it overlaps, so the transcript always
// reads as one pass over the audio. Bounded in words and in text per word, so
// a misbehaving recogniser cannot grow it without bound.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media_exports/caption_records.h"

namespace velmora::native::media_exports {

inline constexpr std::size_t kMostTranscriptWords = 8192;
inline constexpr std::size_t kMostWordScalars = 200;
inline constexpr std::int64_t kLatestWordEndMs = 60000;

// One timed piece of a recogniser's reading, in seconds from the start of the
// chunk it heard.
struct SpeechSegment {
  double timestamp = 0;
  double duration = 0;
  std::string text;
  bool operator==(const SpeechSegment&) const = default;
};

// The word a segment stands for, or none when the segment is unusable (times
// outside the chunk's minute, an empty or over-long text). Texts are kept as
// the recogniser gave them.
std::optional<CaptionCueDTO> word_of(const SpeechSegment& segment);

class CaptionTranscript {
 public:
  // Merges a batch of words, in the recogniser's order. An unconfirmed or
  // empty batch changes nothing and answers the current words. A batch that
  // is unusable (too many words, a word out of range or with a bad text,
  // words overlapping each other) or that would make the transcript too long
  // answers nothing and leaves the transcript as it was. Any thread.
  std::optional<std::vector<CaptionCueDTO>> merge(const std::vector<CaptionCueDTO>& batch, bool confirmed);

 private:
  std::mutex lock_;
  std::vector<CaptionCueDTO> words_;  // guarded by lock_; ascending startMs
};

}  // namespace velmora::native::media_exports
