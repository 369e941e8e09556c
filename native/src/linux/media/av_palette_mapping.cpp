#include "linux/media/av_palette_mapping.h"

#include <algorithm>
#include <system_error>

#include "linux/media/av_filter_graph.h"
#include "linux/media/av_packed_frame.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace velmora::native::linux_platform::media {
namespace {

constexpr AVRational kCentiseconds{1, 100};
// Fewer frames than this to a thread would cost more in graphs than it saves.
constexpr std::size_t kFramesPerRange = 8;

}  // namespace

PaletteMapping::PaletteMapping(std::vector<Frame> frames, const AVFrame* palette, unsigned threads)
    : palette_(palette) {
  const std::size_t count =
      std::clamp<std::size_t>(frames.size() / kFramesPerRange, 1, std::max(1u, threads));
  ranges_.resize(count);
  // Last range first, so the frame before each is referenced before the
  // range before it takes that frame over.
  for (std::size_t i = count; i-- > 0;) {
    const std::size_t begin = frames.size() * i / count;
    const std::size_t end = frames.size() * (i + 1) / count;
    Range& range = ranges_[i];
    // The frame before is shared with the range before, so the filter copies
    // it before dithering into it; the range's own frames are its alone and
    // are dithered in place.
    if (begin > 0) {
      Frame before(av_frame_clone(frames[begin - 1].get()));
      range.lead_in = before != nullptr;
      if (before) range.frames.push_back(std::move(before));
    }
    for (std::size_t f = begin; f < end; ++f) range.frames.push_back(std::move(frames[f]));
  }
  // The first range is mapped on the caller's thread when it is taken.
  for (std::size_t i = 1; i < count; ++i) {
    Range& range = ranges_[i];
    try {
      range.worker = std::thread([this, &range] { keep(range); });
    } catch (const std::system_error&) {
      keep(range);  // no thread to spare: mapped here instead
    }
  }
}

PaletteMapping::~PaletteMapping() {
  for (Range& range : ranges_)
    if (range.worker.joinable()) range.worker.join();
}

bool PaletteMapping::take(std::size_t i, const Consumer& consume) {
  Range& range = ranges_.at(i);
  if (i == 0) return map(range, consume);
  if (range.worker.joinable()) range.worker.join();
  if (!range.mapped) return false;
  for (Frame& frame : *range.mapped)
    if (!consume(std::move(frame))) return false;
  return true;
}

void PaletteMapping::keep(Range& range) const {
  std::vector<Frame> mapped;
  if (map(range, [&mapped](Frame frame) {
        mapped.push_back(std::move(frame));
        return true;
      }))
    range.mapped = std::move(mapped);
}

bool PaletteMapping::map(Range& range, const Consumer& sink) const {
  std::vector<Frame> frames = std::move(range.frames);
  const std::size_t expected = frames.size();
  if (expected == 0 || (range.lead_in && expected == 1)) return true;
  // Stored frames come back to full colour one at a time, just before the
  // filter takes them.
  frames.front() = unpacked(std::move(frames.front()));
  if (!frames.front()) return false;
  auto built = build_filter_graph({{"in", buffer_arguments(frames.front().get(), kCentiseconds)},
                                   {"pal", buffer_arguments(palette_, kCentiseconds)}},
                                  {"out"}, "[in][pal]paletteuse=dither=sierra2_4a:diff_mode=rectangle[out]", 1);
  if (!built) return false;
  AVFilterContext* in = built->sources[0];
  AVFilterContext* pal = built->sources[1];
  AVFilterContext* out = built->sinks[0];

  // One palette for every frame: given once, then its stream ends.
  if (av_buffersrc_write_frame(pal, palette_) < 0 || av_buffersrc_add_frame(pal, nullptr) < 0) return false;
  std::size_t seen = 0;
  const auto drain = [&](bool to_end) {
    for (;;) {
      Frame frame(av_frame_alloc());
      if (!frame) return false;
      const int got = av_buffersink_get_frame(out, frame.get());
      if (got == AVERROR(EAGAIN) && !to_end) return true;
      if (got == AVERROR_EOF) return to_end;
      if (got < 0 || ++seen > expected) return false;
      // The frame before the range was mapped only to start from it.
      if (range.lead_in && seen == 1) continue;
      if (!sink(std::move(frame))) return false;
    }
  };
  for (Frame& frame : frames) {
    frame = unpacked(std::move(frame));
    // Handed over: the graph lets each frame go once it is mapped.
    if (!frame || av_buffersrc_add_frame(in, frame.get()) < 0 || !drain(false)) return false;
    frame.reset();
  }
  return av_buffersrc_add_frame(in, nullptr) >= 0 && drain(true) && seen == expected;
}

}  // namespace velmora::native::linux_platform::media
