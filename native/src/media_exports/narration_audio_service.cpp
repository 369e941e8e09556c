/*
 * Produces the narration video of an edit, from the cache when the file there still fits the
 * project, otherwise by rebuilding it. A rebuild decodes and cleans the microphone first, then
 * walks the audio tracks in order, using the cleaned voice for the microphone and ducking the
 * system tracks under it, and finally encodes, assembles, inspects and publishes. The stages pass
 * data through files in one work folder, whose guard removes it on every return after its
 * creation. The cache key computed at the start is compared again just before publishing, so the
 * order of these steps matters.
 */
#include "media_exports/narration_audio_service.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/log.h"
#include "core/try.h"
#include "media_exports/narration_cache.h"
#include "media_exports/narration_cache_key.h"
#include "media_exports/narration_enhancement.h"
#include "media_exports/narration_track_decode.h"

namespace velmora::native::media_exports::blocking {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using native::media::StreamKind;
using protocol::VideoEditExportError;
using video_edit_models::ValidatedVideoEditExportRequest;
using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditExportPayload;
using video_edit_models::VideoEditProjectDTO;

namespace {

constexpr std::uint64_t kWorkBytesPerMs = 1536;
// 256 MiB required on top of the part that grows with duration.
constexpr std::uint64_t kWorkBytesBase = 268'435'456;

std::unexpected<NativeFailure> refuse(VideoEditExportError e) { return std::unexpected(NativeFailure{e}); }

// Replaces whatever a step failed with by the stage that failed.
template <class T>
NativeResult<T> at_stage(NativeResult<T> result, protocol::NarrationAudioError stage, const char* name) {
  // A success passes through unchanged. On failure the caller receives only the stage, so the
  // step's own error goes no further than this function.
  if (result) return result;
  core::log::line("narration-stage-failed", {{"stage", name}});
  return std::unexpected(NativeFailure{stage});
}

// The path with the extension of its last component replaced.
std::string with_extension(const std::string& path, const std::string& extension) {
  // "/r/exports/clip.mp4" with "audio-work" becomes "/r/exports/clip.audio-work". A dot in a
  // folder name is ignored, and so is the leading dot of a hidden name: "/r/.clip" becomes
  // "/r/.clip.audio-work".
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + "." + extension;
}

// Removes the work folder however the preparation ends.
struct WorkFolder {
  // Must not be copied, because the copy's destructor would delete the folder while it is still in
  // use. The error_code overload keeps file system errors from throwing out of the destructor.
  std::string path;
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A file that is already gone counts as success.
NativeResult<void> remove_if_present(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return narration_file_error("unlink", errno);
}

NativeResult<VideoEditExportPayload> inspect(const native::media::MediaProbe& probe, const std::string& path,
                                             const VideoEditProjectDTO& project) {
  // Runs before the probe, so a missing, empty or linked file is refused without being opened as
  // media.
  const std::int64_t size = VELMORA_TRY(require_regular(path));
  auto media = probe.probe(path);
  if (!media) return refuse(VideoEditExportError::invalidMedia);
  return inspect_movie(native::media::summary_of(*media), path, size, project);
}

}  // namespace

NativeResult<std::optional<std::uint64_t>> statvfs_free_space(const std::string& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return narration_file_error("statvfs", errno);
  // Without a block size there is no figure to give; prepare treats the empty answer as too little
  // room.
  if (vfs.f_frsize == 0) return std::optional<std::uint64_t>{};
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

LocalNarrationAudioService::LocalNarrationAudioService(std::shared_ptr<const NarrationMedia> media,
                                                       std::shared_ptr<const native::media::MediaProbe> probe,
                                                       FreeSpaceLookup free_space)
    : media_(std::move(media)), probe_(std::move(probe)), free_space_(std::move(free_space)) {}

NativeResult<VideoEditExportPayload> LocalNarrationAudioService::prepare(
    const ValidatedVideoEditExportRequest& request) const {
  const VideoEditProjectDTO& project = request.request.project;
  const auto& tracks = project.source.audio_tracks;
  const std::string& source = request.source_url;
  // Checks the request and hashes the recording before anything is written. The later code relies
  // on it, for instance on narration_audio being present.
  const NarrationCachePlace place = VELMORA_TRY(narration_cache_place(request));
  const std::string& exports = place.exports;
  const std::string& cache = place.cache;
  const std::int64_t microphone = place.microphone;

  // The cache: a file that checks out is the answer; a regular file that does
  // not (truncated, or left empty by a crash) is rebuilt; anything else there
  // (a folder, a link) is never replaced.
  if (const auto cached = VELMORA_TRY(entry_at(cache))) {
    // inspect also fails for a folder or a link, and the next line then separates those from a
    // regular file that may be rebuilt.
    if (auto hit = inspect(*probe_, cache, project)) return hit;
    if (!S_ISREG(cached->st_mode)) return refuse(VideoEditExportError::invalidMedia);
    // ENOENT is accepted because another preparation may have removed the same stale file first.
    if (::unlink(cache.c_str()) != 0 && errno != ENOENT) return narration_file_error("unlink", errno);
    core::log::line("narration-cache-rebuilt");
  }

  // Room for the work files and the copied video.
  const auto duration = static_cast<std::uint64_t>(std::max<std::int64_t>(project.source.duration_ms, 0));
  // For 60,000 ms this is 92,160,000 + 268,435,456 = 360,595,456 bytes plus the recording's size.
  // The duration was capped at 86,400,000 ms by narration_cache_place, so the product fits easily
  // in 64 bits.
  const std::uint64_t needed =
      duration * kWorkBytesPerMs + kWorkBytesBase + static_cast<std::uint64_t>(place.source_size);
  const std::optional<std::uint64_t> available = VELMORA_TRY(free_space_(exports));
  // Exactly the needed amount is still refused; there must be more.
  if (!available || *available <= needed) return refuse(VideoEditExportError::exportFailed);

  const std::string work = with_extension(request.output_url, "audio-work");
  // An existing entry of this name may belong to another preparation, so it is refused, not reused
  // or cleared. If one appears after this check, mkdir fails.
  if (VELMORA_TRY(entry_at(work))) return refuse(VideoEditExportError::invalidRequest);
  if (::mkdir(work.c_str(), 0700) != 0) return narration_file_error("mkdir", errno);
  // Created only once mkdir has succeeded, so the guard never deletes a folder this call did not
  // make.
  const WorkFolder guard{work};

  // One processed file per audio track, in the recording's order.
  auto media = probe_->probe(source);
  if (!media) return std::unexpected(NativeFailure{UnexpectedError{"probe"}});
  const auto track_count = std::ranges::count(media->streams, StreamKind::audio, &native::media::ProbedStream::kind);
  // Track indices address the streams below, so the recording must hold exactly as many audio
  // tracks as the project lists. With two tracks, a microphone index of 2 is refused.
  if (track_count != static_cast<std::ptrdiff_t>(tracks.size()) || microphone < 0 || microphone >= track_count) {
    return refuse(VideoEditExportError::invalidMedia);
  }
  // Every track is decoded with this one frame count, which keeps the voice and system files
  // aligned for ducking.
  const std::int64_t frames = project.source.duration_ms * kNarrationFramesPerMs;
  const std::string microphone_file = work + "/microphone.caf";
  const std::string voice_file = work + "/voice.caf";
  const std::string system_file = work + "/system.caf";
  const std::string ducked_file = work + "/ducked.caf";

  auto decode_into = [&](std::int64_t track, const std::string& path, int channels) -> NativeResult<void> {
    auto decoded = VELMORA_TRY(media_->open_audio_track(source, track, channels));
    auto writer = VELMORA_TRY(media_->create_samples(path, channels));
    return decode_track(*decoded, *writer, frames);
  };
  // The microphone comes before the loop whatever its index, because each system track needs the
  // finished voice file.
  VELMORA_TRY_VOID(at_stage(decode_into(microphone, microphone_file, 1), protocol::NarrationAudioError::microphoneDecode,
                            "microphoneDecode"));
  auto enhance_voice = [&]() -> NativeResult<void> {
    auto input = VELMORA_TRY(media_->open_samples(microphone_file));
    auto output = VELMORA_TRY(media_->create_samples(voice_file, 1));
    return enhance(*input, *output, static_cast<float>(project.narration_audio->strength));
  };
  VELMORA_TRY_VOID(at_stage(enhance_voice(), protocol::NarrationAudioError::voiceProcessing, "voiceProcessing"));

  std::vector<std::string> encoded;
  for (std::int64_t i = 0; i < track_count; ++i) {
    std::string processed = voice_file;
    if (i != microphone) {
      // A track other than the chosen microphone must be listed as system under the same index; a
      // second microphone track therefore ends in a refusal.
      const bool system = std::ranges::any_of(tracks, [i](const auto& t) {
        return t.source_track_index == i && t.role == VideoEditAudioRole::system;
      });
      if (!system) return refuse(VideoEditExportError::invalidMedia);
      // Both names are reused for each system track, so the previous round's files go first and at
      // most one such pair takes up space.
      VELMORA_TRY_VOID(remove_if_present(system_file));
      VELMORA_TRY_VOID(remove_if_present(ducked_file));
      VELMORA_TRY_VOID(at_stage(decode_into(i, system_file, 2), protocol::NarrationAudioError::systemDecode, "systemDecode"));
      auto duck_system = [&]() -> NativeResult<void> {
        auto system_audio = VELMORA_TRY(media_->open_samples(system_file));
        auto voice = VELMORA_TRY(media_->open_samples(voice_file));
        auto output = VELMORA_TRY(media_->create_samples(ducked_file, 2));
        return duck(*system_audio, *voice, *output, project);
      };
      VELMORA_TRY_VOID(at_stage(duck_system(), protocol::NarrationAudioError::systemDucking, "systemDucking"));
      processed = ducked_file;
    }
    const std::string aac = work + "/audio-" + std::to_string(i) + ".m4a";
    VELMORA_TRY_VOID(at_stage(media_->encode_aac(processed, aac), protocol::NarrationAudioError::audioEncoding, "audioEncoding"));
    // Appended in track order, which is how assemble receives them. With the microphone at index 1
    // of 2, audio-0.m4a comes from ducked.caf and audio-1.m4a from voice.caf.
    encoded.push_back(aac);
  }

  const std::string assembled = work + "/processed.mp4";
  VELMORA_TRY_VOID(media_->assemble(source, encoded, assembled));
  VELMORA_TRY_VOID(at_stage(inspect(*probe_, assembled, project), protocol::NarrationAudioError::cacheValidation,
                            "cacheValidation"));
  // Set before the rename, so the file already has its final mode when it appears in the cache.
  if (::chmod(assembled.c_str(), 0600) != 0) return narration_file_error("chmod", errno);

  // A recording rewritten meanwhile would publish a file under a key it no
  // longer has.
  if (VELMORA_TRY(narration_cache_key(source, project)) != place.key) return refuse(VideoEditExportError::invalidMedia);

  // Never replaces: a preparation of the same key that published first wins,
  // and its file is the answer.
  if (::renameat2(AT_FDCWD, assembled.c_str(), AT_FDCWD, cache.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved at once, because the lstat inside entry_at can overwrite errno.
    const int error = errno;
    // Only an empty cache path makes the failed rename an error; if something is there, the
    // inspection below decides whether it can be the answer.
    if (!VELMORA_TRY(entry_at(cache))) {
      core::log::line("narration-publish-failed", {{"error", std::strerror(error)}});
      return refuse(VideoEditExportError::exportFailed);
    }
  }
  // Inspected again under the cache path, so the reply names the published file and a file from
  // another preparation is checked as well.
  return inspect(*probe_, cache, project);
}

}  // namespace velmora::native::media_exports::blocking
