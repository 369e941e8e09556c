#pragma once
// Mosaic cells over part of a picture. The cell grid is square, `cell` pixels
// a side, with a cell corner on `origin`; each cell takes the mean of the
// picture's pixels inside it (the whole cell, also beyond the part that is
// changed), so a cell reads the same whichever part is asked for.

#include "image/image.h"
#include "image/painter.h"
#include "image/plane.h"

namespace velmora::native::image {

// Changes only the pixels of `part`. A cell of one pixel or less, or a cell
// size or origin that is not finite, leaves the picture as it is.
void pixellate(Image& img, const PixelRect& part, double cell, PointF origin);
// The same on one plane, each cell the rounded mean of its samples.
void pixellate(const Plane& plane, const PixelRect& part, double cell, PointF origin);

}  // namespace velmora::native::image
