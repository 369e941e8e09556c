/*
 * Lays decoded buffers on a timeline of exactly frame_count frames, placing each by its
 * presentation time. Gaps are filled with silence, and frames that fall before zero, on audio
 * already written or past the end are dropped. The running count of written frames drives all of
 * this, since the writer can only append.
 */
#include "media_exports/narration_track_decode.h"

#include <algorithm>
#include <cmath>

#include "core/try.h"

namespace velmora::native::media_exports {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;

namespace {

std::unexpected<NativeFailure> invalid_media() { return std::unexpected(NativeFailure{VideoEditExportError::invalidMedia}); }

// Advances the caller's count along with the output; does nothing when that count has already
// reached until.
NativeResult<void> write_silence(NarrationSampleWriter& output, std::int64_t& written, std::int64_t until) {
  const int channels = output.channels();
  const std::vector<float> zeros(static_cast<std::size_t>(512 * channels), 0.0f);
  while (written < until) {
    const std::int64_t n = std::min<std::int64_t>(until - written, 512);
    VELMORA_TRY_VOID(output.write(std::span<const float>(zeros.data(), static_cast<std::size_t>(n * channels))));
    written += n;
  }
  return {};
}

}  // namespace

NativeResult<void> decode_track(DecodedAudioSource& source, NarrationSampleWriter& output, std::int64_t frame_count) {
  const int channels = output.channels();
  if (channels < 1 || source.channels() != channels) {
    return std::unexpected(NativeFailure{VideoEditExportError::exportFailed});
  }
  std::int64_t written = 0;
  const double latest = static_cast<double>(frame_count) / static_cast<double>(kNarrationSampleRate) + 1.0;
  while (true) {
    std::optional<DecodedAudioBuffer> buffer = VELMORA_TRY(source.next());
    if (!buffer) break;
    const auto bytes = static_cast<std::int64_t>(buffer->samples.size()) * 4;
    if (bytes < 1 || bytes > kNarrationLargestBufferBytes || bytes % (4 * channels) != 0) return invalid_media();
    if (!std::ranges::all_of(buffer->samples, [](float x) { return std::isfinite(x); })) return invalid_media();
    const double t = buffer->presentation_seconds;
    if (!std::isfinite(t) || t < -1.0 || t > latest) return invalid_media();

    const std::int64_t start = std::llround(t * static_cast<double>(kNarrationSampleRate));
    VELMORA_TRY_VOID(write_silence(output, written, std::min(start, frame_count)));
    const auto frames = static_cast<std::int64_t>(buffer->samples.size()) / channels;
    // With 1,000 frames written and a 512-frame buffer starting at 900, the first 100 are skipped
    // and 412 are taken. A start of −480 likewise drops 480 frames.
    const std::int64_t skip = std::max<std::int64_t>(0, std::min(written - start, frames));
    const std::int64_t take = std::min(frames - skip, frame_count - written);
    // Continues rather than stops, so later buffers are still checked.
    if (take <= 0) continue;
    VELMORA_TRY_VOID(output.write(std::span<const float>(buffer->samples)
                                      .subspan(static_cast<std::size_t>(skip * channels),
                                               static_cast<std::size_t>(take * channels))));
    written += take;
  }
  // A short missing tail is padded below, a longer one is an error; a frame_count of 0 also ends
  // here.
  if (written <= 0 || frame_count - written > kNarrationLongestPaddedTail) return invalid_media();
  VELMORA_TRY_VOID(write_silence(output, written, frame_count));
  return output.finish();
}

}  // namespace velmora::native::media_exports
