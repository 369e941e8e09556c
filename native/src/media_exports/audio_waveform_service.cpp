/*
 * Turns a recording's audio into a fixed number of peak levels between 0 and 1, spread evenly over
 * its duration. The request is checked first, then the probe supplies the duration and the audio
 * track count. Each track is read into its own row of slots through raise_slots, and the rows are
 * merged by maximum once every read has ended. A recording without audio tracks yields all zeros.
 */
#include "media_exports/audio_waveform_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora::native::media_exports {

void raise_slots(std::vector<double>& amplitudes, double duration_seconds, const WaveformBuffer& buffer) {
  // NaN and infinite samples are skipped, so one bad sample cannot fill a slot.
  float peak = 0;
  for (const float sample : buffer.samples)
    if (std::isfinite(sample)) peak = std::max(peak, std::abs(sample));
  const float level = std::min(peak, 1.0f);
  if (level == 0 || amplitudes.empty()) return;
  const double n = static_cast<double>(amplitudes.size());
  const double last_slot = n - 1;
  const double start = std::isfinite(buffer.start_seconds) && buffer.start_seconds > 0 ? buffer.start_seconds : 0;
  const double length = std::isfinite(buffer.duration_seconds) && buffer.duration_seconds > 0 ? buffer.duration_seconds : 0;
  const double end = std::min(start + length, duration_seconds);
  // Clamping in doubles first keeps a far-off buffer from overflowing the cast.
  const double first = std::clamp(std::floor(start / duration_seconds * n), 0.0, last_slot);
  // The slot holding the end instant is included: with 64 slots over 8 s, a buffer from 2 s to 3 s
  // raises slots 16 to 24. A buffer of no length still raises one slot.
  const double last = std::min(std::max(std::floor(end / duration_seconds * n), first), last_slot);
  for (auto slot = static_cast<std::size_t>(first); slot <= static_cast<std::size_t>(last); ++slot)
    amplitudes[slot] = std::max(amplitudes[slot], static_cast<double>(level));
}

namespace blocking {

protocol::NativeResult<core::json::Json> PeakAudioWaveformService::generate(const AudioWaveformRequest& request) const {
  const auto validated = request.validated();
  if (!validated) return std::unexpected(protocol::NativeFailure{validated.error()});
  const auto fail = [](protocol::AudioWaveformServiceError e) { return std::unexpected(protocol::NativeFailure{e}); };

  // A link or anything but a plain file is refused as a wrong path, before
  // the media layer would follow it.
  struct stat st {};
  // A failing lstat is not refused here; the path goes on to the probe, whose failure is reported
  // as invalidMedia.
  if (::lstat(validated->source_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(protocol::NativeFailure{protocol::AudioWaveformRequestError::invalidSourcePath});

  const auto media = probe_->probe(validated->source_path);
  if (!media) return fail(protocol::AudioWaveformServiceError::invalidMedia);
  const auto duration = media->duration_seconds;
  // raise_slots divides by the duration, so it must be finite and above 0 from here on.
  if (!duration || !std::isfinite(*duration) || !(*duration > 0)) return fail(protocol::AudioWaveformServiceError::invalidDuration);
  const auto audio_tracks = std::ranges::count(media->streams, native::media::StreamKind::audio,
                                               &native::media::ProbedStream::kind);

  // The tracks decode side by side, each into slots of its own; a slot's
  // loudest peak is the same whichever track raised it first.
  const auto slots = static_cast<std::size_t>(validated->sample_count);
  // Both vectors get their full size before any thread starts and are not resized afterwards. Each
  // read touches only its own track's elements, so no lock is needed.
  std::vector<std::vector<double>> per_track(static_cast<std::size_t>(audio_tracks), std::vector<double>(slots, 0.0));
  std::vector<std::expected<void, protocol::AudioWaveformServiceError>> reads(per_track.size());
  const auto read = [&](std::size_t track) {
    reads[track] = audio_->read_track(validated->source_path, track, [&, track](const WaveformBuffer& buffer) {
      raise_slots(per_track[track], *duration, buffer);
    });
  };
  {
    // The jthreads join when this block closes, which is what makes the merge below see finished
    // rows and results.
    std::vector<std::jthread> others;
    for (std::size_t track = 1; track < per_track.size(); ++track) {
      try {
        others.emplace_back(read, track);
      } catch (const std::system_error&) {
        read(track);  // no thread to spare: this one reads it after all
      }
    }
    // The calling thread reads track 0 itself, so a single-track recording starts no thread.
    if (!per_track.empty()) read(0);
  }
  std::vector<double> amplitudes(slots, 0.0);
  for (std::size_t track = 0; track < per_track.size(); ++track) {
    // Errors are looked at in track order, so when several tracks fail, the lowest one's error is
    // returned.
    if (!reads[track]) return fail(reads[track].error());
    for (std::size_t slot = 0; slot < slots; ++slot) amplitudes[slot] = std::max(amplitudes[slot], per_track[track][slot]);
  }
  return core::json::Json{{"sourcePath", validated->source_path},
                          {"sampleCount", validated->sample_count},
                          {"amplitudes", amplitudes}};
}

}  // namespace blocking

}  // namespace velmora::native::media_exports
