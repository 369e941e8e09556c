/*
 * Runs the two narration passes over sample readers and writers, block by block, so memory use
 * does not depend on the length of the audio. enhance() learns the noise from the whole input,
 * rewinds, and feeds the same blocks through the voice processor. duck() steps through system
 * audio and voice together and lets the loudness of each voice block steer the system gain. Both
 * check the channel counts first and end with the writer's finish(), whose failure becomes theirs.
 */
#include "media_exports/narration_enhancement.h"

#include <algorithm>
#include <cmath>

#include "core/try.h"
#include "media_exports/narration_dsp.h"

namespace velmora::native::media_exports {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;
using video_edit_models::VideoEditProjectDTO;

namespace {

constexpr auto kBlock = static_cast<std::int64_t>(kNarrationBlock);

std::unexpected<NativeFailure> failed(VideoEditExportError e) { return std::unexpected(NativeFailure{e}); }

// One block from the reader; a reader whose position does not move would loop
// forever, so it counts as a failed read.
NativeResult<std::vector<float>> read_block(NarrationSampleReader& reader) {
  const std::int64_t before = reader.position();
  auto samples = reader.read(kBlock);
  if (!samples) return std::unexpected(samples.error());
  if (reader.position() <= before) return failed(VideoEditExportError::invalidMedia);
  return samples;
}

}  // namespace

NativeResult<void> enhance(NarrationSampleReader& input, NarrationSampleWriter& output, float strength) {
  if (input.channels() != 1 || output.channels() != 1) return failed(VideoEditExportError::exportFailed);
  const std::int64_t length = input.length();

  auto profile = NarrationNoiseProfile::create();
  if (!profile) return failed(profile.error());
  while (input.position() < length) {
    const std::vector<float> block = VELMORA_TRY(read_block(input));
    // A short last block arrives padded with zeros, so the fixed span of 512 samples is filled
    // there too.
    profile->observe(std::span<const float, kNarrationBlock>(block.data(), kNarrationBlock));
  }
  VELMORA_TRY_VOID(input.seek(0));

  const std::vector<float> noise = profile->estimate();
  auto processor = NarrationVoiceProcessor::create(noise, strength);
  if (!processor) return failed(processor.error());

  std::int64_t written = 0;
  bool first = true;
  while (input.position() < length) {
    const std::vector<float> block = VELMORA_TRY(read_block(input));
    const NarrationBlock out = processor->process(std::span<const float, kNarrationBlock>(block.data(), kNarrationBlock));
    // The first result is the processed silence before the recording.
    if (first) {
      first = false;
      continue;
    }
    // For 1,200 frames the loop reads three blocks, drops the first result and writes 512 + 512;
    // the tail below supplies the remaining 176.
    const std::int64_t n = std::min(length - written, kBlock);
    VELMORA_TRY_VOID(output.write(std::span<const float>(out.data(), static_cast<std::size_t>(n))));
    written += n;
  }
  const NarrationBlock zeros{};
  const NarrationBlock tail = processor->process(zeros);
  if (written < length) {
    VELMORA_TRY_VOID(output.write(std::span<const float>(tail.data(), static_cast<std::size_t>(length - written))));
  }
  return output.finish();
}

NativeResult<void> duck(NarrationSampleReader& system, NarrationSampleReader& voice, NarrationSampleWriter& output,
                        const VideoEditProjectDTO& project) {
  if (system.channels() != 2 || voice.channels() != 1 || output.channels() != 2) {
    return failed(VideoEditExportError::exportFailed);
  }
  const float depth_db =
      project.narration_audio ? static_cast<float>(project.narration_audio->strength) * -12.0f : 0.0f;
  // Strength 0.5 gives −6 dB, a factor of about 0.5; without narration settings the depth is 0 dB
  // and the gain stays at 1.
  const float speaking_target = std::pow(10.0f, depth_db / 20.0f);
  const std::vector<MutedSpan> muted = microphone_muted_spans(project);
  std::size_t cursor = 0;
  float gain = 1.0f;

  const std::int64_t length = system.length();
  while (system.position() < length) {
    // Taken before the read, which moves the position.
    const std::int64_t pos = system.position();
    const std::int64_t n = std::min(length - pos, kBlock);
    std::vector<float> block = VELMORA_TRY(read_block(system));
    // A plain read rather than read_block: a voice that ends early comes back as zeros and counts
    // as silence instead of failing the pass.
    std::vector<float> spoken = VELMORA_TRY(voice.read(kBlock));

    for (std::int64_t k = 0; k < kBlock; ++k) {
      const std::int64_t ms = (pos + k) / kNarrationFramesPerMs;
      // Time only moves forward and the spans are sorted and disjoint, so the cursor never has to
      // go back. A span of 1000 to 2000 ms silences frames 48,000 to 95,999.
      while (cursor < muted.size()) {
        if (ms < muted[cursor].end_ms) {
          if (ms >= muted[cursor].start_ms) spoken[static_cast<std::size_t>(k)] = 0;
          break;
        }
        ++cursor;
      }
    }

    double energy = 0;
    for (float v : spoken) energy += static_cast<double>(v) * v;
    const double rms = std::sqrt(energy / static_cast<double>(kBlock));
    const float target = rms > 0.015 ? speaking_target : 1.0f;
    for (std::size_t i = 0; i < kNarrationBlock; ++i) {
      // The gain drops quickly when speech starts and recovers over 20 times more slowly, so short
      // pauses between words hardly lift the system audio.
      const float c = gain > target ? 0.0014f : 0.00006f;
      gain += (target - gain) * c;
      block[2 * i] *= gain;
      block[2 * i + 1] *= gain;
    }
    // The last block is padded to 512 frames; only its n real frames, two samples each, are
    // written.
    VELMORA_TRY_VOID(output.write(std::span<const float>(block.data(), static_cast<std::size_t>(2 * n))));
  }
  return output.finish();
}

}  // namespace velmora::native::media_exports
