#pragma once
// The narration cache: where a request's narration video lies, whether a file
// there fits the request, and the preparation that answers only from it.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "media/mp4_movie_summary.h"
#include "media_exports/narration_audio_service.h"
#include "protocol/native_failure.h"
#include "video_edit_models/export_payload.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::media_exports::blocking {

// Where a request's narration is cached, found by the steps every preparation
// takes first: the request's checks, the recording and the exports folder, the
// key over the recording's bytes.
struct NarrationCachePlace {
  std::string exports;
  std::string cache;
  std::string key;
  std::int64_t source_size = 0;
  std::int64_t microphone = 0;  // the microphone's track index
};
protocol::NativeResult<NarrationCachePlace> narration_cache_place(
    const video_edit_models::ValidatedVideoEditExportRequest& request);

// A failed file operation of a preparation, logged.
std::unexpected<protocol::NativeFailure> narration_file_error(const char* call, int error);

// lstat, or none when nothing is there; other failures are platform errors.
protocol::NativeResult<std::optional<struct stat>> entry_at(const std::string& path);

// A regular, non-empty file that is not a link; its size. A missing file is
// media that is not there (invalidMedia), not a fault of the helper.
protocol::NativeResult<std::int64_t> require_regular(const std::string& path);

// Whether a finished narration video of `size` bytes fits the project's
// source (its audio track count, a video track of the source's size, the
// source's duration within 100 ms), and the reply that describes it.
protocol::NativeResult<video_edit_models::VideoEditExportPayload> inspect_movie(
    const native::media::MovieSummary& movie, const std::string& path, std::int64_t size,
    const video_edit_models::VideoEditProjectDTO& project);

// The narration program's preparation, which answers only a cache hit: the
// cache file is checked from its MP4 boxes, so the program needs none of the
// media libraries. Whatever else comes (no cache file, one this reader cannot
// vouch for, any refusal) is handed over whole to the full preparation, which
// runs from the start and answers it.
class CacheHitNarrationAudioService final : public NarrationAudioService {
 public:
  using MovieReader = std::function<std::optional<native::media::MovieSummary>(const std::string& path)>;
  // Runs the command in the full preparation's program; it returns only when
  // that program could not be started, with the failure to answer.
  using HandOver = std::function<protocol::NativeFailure()>;

  explicit CacheHitNarrationAudioService(HandOver hand_over,
                                         MovieReader read_movie = native::media::blocking::read_mp4_movie_summary)
      : hand_over_(std::move(hand_over)), read_movie_(std::move(read_movie)) {}

  protocol::NativeResult<video_edit_models::VideoEditExportPayload> prepare(
      const video_edit_models::ValidatedVideoEditExportRequest& request) const override;

 private:
  HandOver hand_over_;
  MovieReader read_movie_;
};

}  // namespace velmora::native::media_exports::blocking
