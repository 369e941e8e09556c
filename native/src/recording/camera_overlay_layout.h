#pragma once
// Where the camera bubble sits: its first rectangle in output pixels, the same
// rectangle as fractions of the capture area, the window frame that shows it,
// and the clamped result of a move. Pure; every coordinate has its origin at
// the top-left and y downward (X11 root pixels for frames and moves).

#include <optional>

#include "models/capture_model.h"
#include "recording/recording_request.h"
#include "video_edit_models/edit_geometry.h"

namespace velmora::native::recording::CameraOverlayLayout {

using video_edit_models::NormalizedVideoRectDTO;

// The bubble in output pixels: a fifth of the width (at most 384, even), 3:4
// high, 24 px from the corner, or the placement's share of the free room.
models::Rect rect(models::Size canvas, CameraPosition position,
                  const std::optional<RecordingCameraPlacementDTO>& placement);

// `pixels` over the output size (the plan's own size, not the clamped one).
NormalizedVideoRectDTO normalized(const models::Rect& pixels, models::Size output);

// The window frame in root pixels: the bubble keeps its share of the capture
// area, not its output-pixel size.
models::Rect panel_frame(const NormalizedVideoRectDTO& r, const models::Rect& capture);

// The rectangle moved by (dx, dy) root pixels and kept inside the capture
// area; none when the origin stays where it was.
std::optional<NormalizedVideoRectDTO> moved(const NormalizedVideoRectDTO& r, double dx, double dy,
                                            const models::Rect& capture);

}  // namespace velmora::native::recording::CameraOverlayLayout
