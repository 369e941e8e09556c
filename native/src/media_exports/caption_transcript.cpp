/*
 * Converts a recogniser's segments from seconds to words in whole milliseconds and merges batches
 * of words into one ordered transcript. The merge checks the batch and builds the new list aside
 * while holding the lock, and assigns words_ as its last step, so a refusal at any point leaves
 * the old words in place.
 */
#include "media_exports/caption_transcript.h"

#include <algorithm>
#include <cmath>

#include "video_edit_models/text_measure.h"

namespace velmora::native::media_exports {

namespace {

bool usable_text(const std::string& text) {
  return !text.empty() && video_edit_models::scalar_count(text) <= kMostWordScalars;
}

// Halves away from zero, as every measured value of the helper.
std::int64_t rounded_ms(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1000.0)); }

}  // namespace

std::optional<CaptionCueDTO> word_of(const SpeechSegment& segment) {
  const double start = segment.timestamp;
  const double length = segment.duration;
  // Must come before the range tests: every comparison with NaN is false, so NaN would pass them
  // and reach the rounding.
  if (!std::isfinite(start) || !std::isfinite(length)) return std::nullopt;
  // Start and length are bounded separately. A start of 59 s with a length of 2 s passes here and
  // ends at 61000 ms, and merge then refuses the batch that holds it.
  if (start < 0 || start >= 60 || length <= 0 || length > 60) return std::nullopt;
  if (!usable_text(segment.text)) return std::nullopt;
  const std::int64_t start_ms = rounded_ms(start);
  // A length of 0.0003 s rounds to 0 ms and is raised to 1, since merge requires each word to end
  // after it starts.
  return CaptionCueDTO{start_ms, start_ms + std::max<std::int64_t>(rounded_ms(length), 1), segment.text};
}

std::optional<std::vector<CaptionCueDTO>> CaptionTranscript::merge(const std::vector<CaptionCueDTO>& batch,
                                                                   bool confirmed) {
  const std::lock_guard guard(lock_);
  if (!confirmed || batch.empty()) return words_;
  if (batch.size() > kMostTranscriptWords) return std::nullopt;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const CaptionCueDTO& w = batch[i];
    if (w.start_ms < 0 || w.start_ms >= w.end_ms || w.end_ms > kLatestWordEndMs || !usable_text(w.text))
      return std::nullopt;
    // Words may touch, as 0-500 and 500-900 do. Together with start before end in each word, this
    // proves the batch ascending, so its first and last words give the whole span.
    if (i > 0 && w.start_ms < batch[i - 1].end_ms) return std::nullopt;
  }
  const std::int64_t span_start = batch.front().start_ms;
  const std::int64_t span_end = batch.back().end_ms;
  std::vector<CaptionCueDTO> merged;
  for (const CaptionCueDTO& w : words_) {
    // Keeps only words wholly outside the span. For a batch covering 400-900, old words at 0-400
    // and 900-1200 stay, while one at 300-500 goes, as does one lying in a gap between two batch
    // words.
    if (w.end_ms <= span_start || w.start_ms >= span_end) merged.push_back(w);
  }
  merged.insert(merged.end(), batch.begin(), batch.end());
  // The batch was appended last even when it belongs earlier in time, so the ascending order of
  // words_ has to be restored.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const CaptionCueDTO& a, const CaptionCueDTO& b) { return a.start_ms < b.start_ms; });
  if (merged.size() > kMostTranscriptWords) return std::nullopt;
  words_ = std::move(merged);
  return words_;
}

}  // namespace velmora::native::media_exports
