#pragma once
// image::Painter over Cairo, with Pango for text. The annotation face is TeX
// Gyre Heros Bold, then Liberation Sans Bold, then Noto Sans CJK for the glyphs
// neither has; fontconfig resolves the list.

#include "image/painter.h"

namespace velmora::native::linux_platform {

inline constexpr const char* kAnnotationFamilies = "TeX Gyre Heros,Liberation Sans,Noto Sans CJK SC";

}  // namespace velmora::native::linux_platform
