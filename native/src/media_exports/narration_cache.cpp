/*
 * Works out where a request's narration video is cached and decides whether a file there fits the
 * project. narration_cache_place checks the request, then the files, then computes the key;
 * inspect_movie compares a movie summary with the project and builds the reply.
 * CacheHitNarrationAudioService chains the two and hands over on any miss, while the small file
 * helpers turn lstat results into the failures that preparations report.
 */
#include "media_exports/narration_cache.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/try.h"
#include "media_exports/narration_cache_key.h"

namespace velmora::native::media_exports::blocking {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::UnexpectedError;
using protocol::VideoEditExportError;
using video_edit_models::ValidatedVideoEditExportRequest;
using video_edit_models::VideoEditAudioRole;
using video_edit_models::VideoEditExportPayload;
using video_edit_models::VideoEditProjectDTO;

namespace {

// Matched with ==, which is exact here because all four values have exact binary forms; a strength
// of 0.3 is refused.
constexpr std::array kStrengths = {0.25, 0.5, 0.75, 1.0};
// 24 hours, inclusive.
constexpr std::int64_t kLongestSourceMs = 86'400'000;
std::unexpected<NativeFailure> refuse(VideoEditExportError e) { return std::unexpected(NativeFailure{e}); }

// A file directly under the root gives an empty folder. As an exports folder that is refused
// later, since lstat on an empty path reports ENOENT.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Taking the error as an argument fixes its value before logging can change errno.
std::unexpected<NativeFailure> narration_file_error(const char* call, int error) {
  core::log::line("narration-file-failed", {{"call", call}, {"error", std::strerror(error)}});
  return std::unexpected(NativeFailure{UnexpectedError{std::string(call) + ": " + std::strerror(error)}});
}

NativeResult<std::optional<struct stat>> entry_at(const std::string& path) {
  struct stat st {};
  // A link is returned as itself, even when dangling, so callers can tell it from an empty place.
  if (::lstat(path.c_str(), &st) == 0) return st;
  if (errno == ENOENT) return std::optional<struct stat>{};
  return narration_file_error("lstat", errno);
}

NativeResult<std::int64_t> require_regular(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return refuse(VideoEditExportError::invalidMedia);
    return narration_file_error("lstat", errno);
  }
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return refuse(VideoEditExportError::invalidMedia);
  return static_cast<std::int64_t>(st.st_size);
}

NativeResult<VideoEditExportPayload> inspect_movie(const native::media::MovieSummary& movie, const std::string& path,
                                                   std::int64_t size, const VideoEditProjectDTO& project) {
  // An absent width means that the movie has no video track.
  if (movie.audio_tracks != static_cast<std::int64_t>(project.source.audio_tracks.size()) || !movie.video_width) {
    return refuse(VideoEditExportError::invalidMedia);
  }
  // For a 60,000 ms source, a movie of 60.05 s is accepted and one of 60.2 s refused. A missing or
  // non-finite duration is refused before the arithmetic.
  if (!movie.duration_seconds || !std::isfinite(*movie.duration_seconds) ||
      std::abs(*movie.duration_seconds * 1000.0 - static_cast<double>(project.source.duration_ms)) > 100.0) {
    return refuse(VideoEditExportError::invalidMedia);
  }
  if (movie.video_width != project.source.width_pixels || movie.video_height != project.source.height_pixels) {
    return refuse(VideoEditExportError::invalidMedia);
  }
  // Reports the project's duration, not the measured one: the 60.05 s movie is still described as
  // 60,000 ms.
  return VideoEditExportPayload{path, project.source.duration_ms, project.source.width_pixels,
                                project.source.height_pixels, size};
}

NativeResult<NarrationCachePlace> narration_cache_place(const ValidatedVideoEditExportRequest& request) {
  const VideoEditProjectDTO& project = request.request.project;

  // The request's own checks, before any file is touched.
  if (!project.narration_audio || std::ranges::find(kStrengths, project.narration_audio->strength) == kStrengths.end() ||
      project.source.duration_ms > kLongestSourceMs) {
    return refuse(VideoEditExportError::invalidProject);
  }
  const auto& tracks = project.source.audio_tracks;
  const auto microphone_entry = std::ranges::find(tracks, VideoEditAudioRole::microphone,
                                                  &video_edit_models::VideoEditAudioTrackDTO::role);
  if (microphone_entry == tracks.end()) return refuse(VideoEditExportError::invalidProject);

  // Places: the exports folder lies directly in the recording's folder.
  NarrationCachePlace place;
  // Taken from the first microphone entry. Its range is not checked here, as the recording's real
  // track count is unknown at this point.
  place.microphone = microphone_entry->source_track_index;
  place.exports = folder_of(request.output_url);
  place.source_size = VELMORA_TRY(require_regular(request.source_url));
  const auto exports_entry = VELMORA_TRY(entry_at(place.exports));
  // A link to a folder is refused too, because entry_at does not follow it.
  if (!exports_entry || !S_ISDIR(exports_entry->st_mode)) return refuse(VideoEditExportError::invalidRequest);
  // Compares text only: "/r/exports" and "/r/clip.mp4" both give "/r".
  if (folder_of(place.exports) != folder_of(request.source_url)) return refuse(VideoEditExportError::invalidRequest);

  // Comes last because it reads the recording's bytes, so a request that fails a cheaper check
  // never pays for it.
  place.key = VELMORA_TRY(narration_cache_key(request.source_url, project));
  place.cache = place.exports + "/narration-v1-" + place.key + ".mp4";
  return place;
}

NativeResult<VideoEditExportPayload> CacheHitNarrationAudioService::prepare(
    const ValidatedVideoEditExportRequest& request) const {
  // Failures in these nested steps are dropped on purpose; each one falls through to the
  // hand-over, whose program repeats the work and gives the answer.
  if (const auto place = narration_cache_place(request)) {
    if (const auto size = require_regular(place->cache)) {
      if (const auto movie = read_movie_(place->cache)) {
        if (auto hit = inspect_movie(*movie, place->cache, *size, request.request.project)) return hit;
      }
    }
  }
  // Reached with a value only if the other program could not be started, so what is returned is
  // that failure, not the cause of the miss.
  return std::unexpected(hand_over_());
}

}  // namespace velmora::native::media_exports::blocking
