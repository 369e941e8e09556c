#pragma once
// Frames mapped onto one palette by FFmpeg's paletteuse (sierra2_4a
// dithering, only the rectangle that changed since the frame before dithered
// again), in consecutive ranges on several threads. Each range after the
// first starts from the frame before it, so its first frame is mapped as if
// the run had not been split. The caller takes the ranges in order while
// later ones are still being mapped.

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "linux/media/av_handles.h"

namespace velmora::native::linux_platform::media {

class PaletteMapping {
 public:
  // Starts at once; each frame is let go once it is mapped. `palette` is only
  // read and must outlive this; every frame has the first one's size and
  // format.
  PaletteMapping(std::vector<Frame> frames, const AVFrame* palette, unsigned threads);
  ~PaletteMapping();
  PaletteMapping(const PaletteMapping&) = delete;
  PaletteMapping& operator=(const PaletteMapping&) = delete;

  std::size_t ranges() const { return ranges_.size(); }
  // Waits for range `i` and hands over its mapped frames, in order; nothing
  // when FFmpeg failed on it.
  std::optional<std::vector<Frame>> take(std::size_t i);

 private:
  struct Range {
    // The range's own frames, after the one before them when there is one.
    std::vector<Frame> frames;
    bool lead_in = false;
    std::optional<std::vector<Frame>> mapped;
    std::thread worker;
  };

  void map(Range& range) const;

  const AVFrame* palette_;
  std::vector<Range> ranges_;
};

}  // namespace velmora::native::linux_platform::media
