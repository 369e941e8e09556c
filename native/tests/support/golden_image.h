#pragma once
// Drawn images against reviewed pictures in native/tests/fixtures/drawing/.
// The PNGs hold the image's premultiplied samples as RGBA, so no rounding of
// our own comes between the two. After an intended change of drawing, rerun
// with VELMORA_UPDATE_GOLDENS=1, look at the new files and commit them.

#include <string>

#include "image/image.h"

namespace velmora::native::testing {

// Compares `drawn` with the picture `name`.png within 2 per sample; with
// VELMORA_UPDATE_GOLDENS set it writes the picture instead and skips.
void expect_matches_golden(const image::Image& drawn, const std::string& name);

}  // namespace velmora::native::testing
