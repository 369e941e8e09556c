#pragma once
// A two-colour linear gradient: the colour runs from `from` at p0 to `to` at
// p1 (pixels, origin top-left) and stays at the end colours beyond them.

#include "image/band_pool.h"
#include "image/image.h"
#include "image/painter.h"

namespace velmora::native::image {

// Sets the pixels of `rect`. Colours are straight and blend unpremultiplied;
// equal end points give `from` everywhere.
void fill_linear_gradient(Image& dst, const PixelRect& rect, PointF p0, PointF p1, const Rgba& from, const Rgba& to,
                          BandPool* bands = nullptr);

}  // namespace velmora::native::image
