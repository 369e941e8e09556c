/*
 * Cuts a duration into chunks whose own ranges meet without overlap, and assigns heard words to
 * them.
 */
#include "media_exports/caption_chunks.h"

#include <algorithm>

namespace velmora::native::media_exports {

std::vector<CaptionChunk> caption_chunks(std::int64_t duration_ms) {
  std::vector<CaptionChunk> chunks;
  for (std::int64_t s = 0; s < duration_ms; s += kChunkStepMs) {
    // For 120,000 ms the second chunk owns 50,000 to 100,000 and hears 49,000 to 101,000; the
    // third owns 100,000 to 120,000 and hears from 99,000.
    chunks.push_back(CaptionChunk{s, std::min(s + kChunkStepMs, duration_ms), std::max<std::int64_t>(s - kChunkMarginMs, 0),
                                  std::min(s + kChunkStepMs + kChunkMarginMs, duration_ms)});
  }
  return chunks;
}

std::vector<CaptionCueDTO> words_in_chunk(const CaptionChunk& chunk, const std::vector<CaptionCueDTO>& heard) {
  std::vector<CaptionCueDTO> kept;
  const std::int64_t a = chunk.audio_start_ms;
  for (const CaptionCueDTO& w : heard) {
    // Integer division toward zero, as the midpoint is defined.
    const std::int64_t midpoint = (w.start_ms + w.end_ms) / 2;
    // The range is half-open: a midpoint at exactly 50,000 belongs to the second chunk only.
    if (midpoint + a < chunk.start_ms || midpoint + a >= chunk.end_ms) continue;
    kept.push_back(CaptionCueDTO{std::max(chunk.start_ms, w.start_ms + a), std::min(chunk.end_ms, w.end_ms + a), w.text});
  }
  return kept;
}

}  // namespace velmora::native::media_exports
