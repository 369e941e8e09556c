#pragma once
// Frames mapped onto one palette by FFmpeg's paletteuse (sierra2_4a
// dithering, only the rectangle that changed since the frame before dithered
// again), in consecutive ranges on several threads. Each range after the
// first starts from the frame before it, so its first frame is mapped as if
// the run had not been split. The caller takes the ranges in order while
// later ones are still being mapped; the first is mapped on the caller's
// thread as it is taken, each frame handed on as soon as it is mapped.

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "linux/media/av_handles.h"

namespace velmora::native::linux_platform::media {

class PaletteMapping {
 public:
  // Starts at once; each frame is let go once it is mapped. `palette` is only
  // read and must outlive this; every frame has the first one's size and,
  // once unpacked (av_packed_frame.h), its format.
  PaletteMapping(std::vector<Frame> frames, const AVFrame* palette, unsigned threads);
  ~PaletteMapping();
  PaletteMapping(const PaletteMapping&) = delete;
  PaletteMapping& operator=(const PaletteMapping&) = delete;

  // Takes a mapped frame; false stops the range.
  using Consumer = std::function<bool(Frame)>;

  std::size_t ranges() const { return ranges_.size(); }
  // Hands range `i`'s mapped frames to `consume` in order (waiting for the
  // range where another thread maps it). False when FFmpeg failed on the
  // range or `consume` refused a frame.
  bool take(std::size_t i, const Consumer& consume);

 private:
  struct Range {
    // The range's own frames, after the one before them when there is one.
    std::vector<Frame> frames;
    bool lead_in = false;
    std::optional<std::vector<Frame>> mapped;
    std::thread worker;
  };

  // Maps the range's frames, handing each to `sink` once mapped; false when
  // any step failed.
  bool map(Range& range, const Consumer& sink) const;
  // Maps a range on a worker, keeping its frames for `take`.
  void keep(Range& range) const;

  const AVFrame* palette_;
  std::vector<Range> ranges_;
};

}  // namespace velmora::native::linux_platform::media
