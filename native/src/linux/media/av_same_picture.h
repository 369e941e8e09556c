#pragma once
// Whether two frames hold the same picture: the same size, pixel format,
// colour description and bytes in every plane (palette included). Frames in
// hardware memory are never taken for the same.

extern "C" {
#include <libavutil/frame.h>
}

namespace velmora::native::linux_platform::media {

bool same_picture(const AVFrame* a, const AVFrame* b);

}  // namespace velmora::native::linux_platform::media
