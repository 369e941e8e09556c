#pragma once
// What the GIF export needs of the media layer: a video sampled at 10 frames
// per second and written as a looping GIF, and a written GIF read back.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "media_exports/gif_export_policy.h"
#include "protocol/gif_export_error.h"

namespace velmora::native::media_exports {

struct GifEncodeJob {
  std::string source_path;
  gif_policy::FrameSize size;             // the largest frame, upright
  std::vector<std::int64_t> delays_cs;    // one per frame: frame i shows the source at i × 0.1 s
};

class GifFrameEncoder {
 public:
  virtual ~GifFrameEncoder() = default;
  // Blocking: writes the whole GIF to the open file and syncs it. Returns the
  // size of the frames written; invalidMedia when the source has no usable
  // frames, exportFailed for any other failure.
  virtual std::expected<gif_policy::FrameSize, protocol::GifExportError> encode(const GifEncodeJob& job, int fd) const = 0;
};

// The properties of a written GIF, read without decoding its images.
struct GifReadBack {
  std::int64_t width = 0;   // the logical screen
  std::int64_t height = 0;
  std::vector<std::int64_t> delays_cs;  // one per image; -1 where an image has no delay
  bool loops_forever = false;
};

class GifFileReader {
 public:
  virtual ~GifFileReader() = default;
  // Blocking; exportFailed when the file is not a whole GIF.
  virtual std::expected<GifReadBack, protocol::GifExportError> read(const std::string& path) const = 0;
};

}  // namespace velmora::native::media_exports
