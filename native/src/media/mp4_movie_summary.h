#pragma once
// The few facts a finished narration video is checked by (its duration, its
// audio track count, its first video track's stored size), read straight from
// an MP4 file's boxes. The narration cache hit uses it so that answering a hit
// does not wait for FFmpeg and its hundred-odd libraries to load just to read
// three header fields.
//
// It vouches only for what FFmpeg's MP4 reader would say the same of: a
// complete, self-contained, unfragmented file whose every box on the way is
// whole and known, holding H.264 or HEVC video and AAC audio. For anything else
// it says nothing, and the caller asks the media library.

#include <cstdint>
#include <optional>
#include <string>

#include "media/media_probe.h"

namespace velmora::native::media {

struct MovieSummary {
  std::optional<double> duration_seconds;
  std::int64_t audio_tracks = 0;
  // The first video track's stored picture size; none without a video track.
  std::optional<std::int64_t> video_width;
  std::optional<std::int64_t> video_height;
  bool operator==(const MovieSummary&) const = default;
};

// The same facts from the media library's probe.
MovieSummary summary_of(const ProbedMedia& media);

namespace blocking {

// Reads the file's top-level box headers and its movie box; none when the
// file is not one this reader vouches for (see above) or cannot be read.
std::optional<MovieSummary> read_mp4_movie_summary(const std::string& path);

}  // namespace blocking
}  // namespace velmora::native::media
