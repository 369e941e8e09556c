#pragma once
// Full-colour GIF frames kept three bytes a pixel while they wait for the
// palette: in an opaque RGB32 picture the alpha byte says nothing, so it is
// dropped when the frame is stored and put back when the frame is mapped.

#include "linux/media/av_handles.h"

namespace velmora::native::linux_platform::media {

// A BGR24 copy of an opaque RGB32 frame, its properties included; any other
// frame (one with a pixel that is not opaque, or when memory ran out) comes
// back as it was.
Frame packed_opaque(Frame frame);
// The RGB32 frame a packed one was made from, in a buffer of its own; any
// other frame comes back as it was. Null when memory ran out.
Frame unpacked(Frame frame);
// Whether a frame is a packed one.
bool is_packed(const AVFrame* frame);

}  // namespace velmora::native::linux_platform::media
