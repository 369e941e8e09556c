#pragma once
// What a media file holds, read from its container without decoding a sample:
// the streams with their sizes and display transforms, and the duration. The
// export, GIF, waveform, caption and narration work read files through it too.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velmora::native::media {

// The display transform of a video stream: a point (x, y) of the stored picture
// is shown at (a·x + c·y + tx, b·x + d·y + ty).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;
};

enum class StreamKind { video, audio, other };

struct ProbedStream {
  StreamKind kind = StreamKind::other;
  bool decodable = false;  // this build has a decoder for the stream's codec
  std::int64_t width = 0;  // stored picture size; 0 for audio
  std::int64_t height = 0;
  AffineTransform transform;
  bool operator==(const ProbedStream&) const = default;
};

struct ProbedMedia {
  std::optional<double> duration_seconds;  // none when the container states none
  std::vector<ProbedStream> streams;       // in container order
  bool operator==(const ProbedMedia&) const = default;
};

enum class MediaProbeError { openFailed };

class MediaProbe {
 public:
  virtual ~MediaProbe() = default;
  // Blocking: reads the container's headers.
  virtual std::expected<ProbedMedia, MediaProbeError> probe(const std::string& path) const = 0;
};

}  // namespace velmora::native::media
