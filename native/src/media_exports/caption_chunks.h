#pragma once
// How a recording is cut for recognition: chunks of 50 s of the recording's
// timeline, each heard with up to 1 s of audio more on both sides so a word on
// a boundary is heard whole by at least one chunk. A word belongs to the chunk
// whose own range holds its midpoint, so each word heard twice is kept once.

#include <cstdint>
#include <vector>

#include "media_exports/caption_records.h"

namespace velmora::native::media_exports {

inline constexpr std::int64_t kChunkStepMs = 50000;
inline constexpr std::int64_t kChunkMarginMs = 1000;

struct CaptionChunk {
  std::int64_t start_ms = 0;        // S: the chunk's own range starts here
  std::int64_t end_ms = 0;          // E = min(S + 50,000, D)
  std::int64_t audio_start_ms = 0;  // A = max(S - 1,000, 0): the first sample heard
  std::int64_t audio_end_ms = 0;    // min(S + 51,000, D)
  bool operator==(const CaptionChunk&) const = default;
};

// The chunks of a recording of `duration_ms` (none for 0 or less), in order.
std::vector<CaptionChunk> caption_chunks(std::int64_t duration_ms);

// The chunk's words (times from the start of its audio) that belong to it,
// moved to the recording's timeline and clamped to the chunk's own range, in
// their order.
std::vector<CaptionCueDTO> words_in_chunk(const CaptionChunk& chunk, const std::vector<CaptionCueDTO>& heard);

}  // namespace velmora::native::media_exports
