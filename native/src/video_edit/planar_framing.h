#pragma once
// The frames of an edit that only crop, zoom and redact (mosaic or solid),
// drawn on the source's decoded 4:2:0 planes straight into the encoder's:
// the same stages, order and geometry as the compositor's, without the turn
// through BGRA and back. The luma plane is drawn as the compositor draws the
// picture, each chroma plane likewise at half the scale; the colour matches
// the compositor's followed by to_yuv420 within the rounding of the colour
// conversion and the chroma subsampling. The plane stages are
// image/plane_resample and the plane forms of pixellate and fill_over;
// transparent is black there (luma 16, chroma 128).

#include <cstdint>
#include <expected>
#include <vector>

#include "image/band_pool.h"
#include "image/plane.h"
#include "recording/media_time.h"
#include "video_edit/video_effect_composition_instruction.h"
#include "video_edit/video_effect_compositor.h"

namespace velmora::native::video_edit {

// Whether every frame of `in` can be drawn here: no canvas, content at the
// render size, an orientation without a turn, no camera, no interaction layer,
// and no effects but zooms and mosaic or solid redactions.
bool draws_on_planes(const VideoEffectCompositionInstruction& in);

// The content planes of one composing thread, kept from frame to frame.
class PlanarScratch {
 public:
  image::Yuv420Surface content(std::int32_t width, std::int32_t height);

 private:
  std::vector<std::uint8_t> bytes_;
};

// Draws the output frame at `time` from `source` (stored 4:2:0 planes) into
// `out` (render size). missingFrame when the instruction is not one of these
// frames, or the time or sizes cannot be drawn.
std::expected<void, VideoEffectCompositorError> compose_on_planes(const VideoEffectCompositionInstruction& in,
                                                                   const recording::MediaTime& time,
                                                                   const image::Yuv420View& source,
                                                                   const image::Yuv420Surface& out,
                                                                   PlanarScratch& scratch, image::BandPool* bands);

}  // namespace velmora::native::video_edit
