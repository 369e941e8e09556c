#pragma once
// The join of last resort for a track file whose segments cannot be copied
// as they are (their codec parameters differ): every segment's one track is
// decoded and encoded again on the same back-to-back timeline as the
// stream-copy join. Video takes the first segment's codec, picture size and
// pixel format; audio becomes AAC at 48,000 Hz in stereo. Inside linux/ only.

#include <expected>
#include <vector>

#include "recording/merge_media.h"

namespace velmora::native::linux_platform::media {

// Slots of exactly one pick each, written into the open, empty, seekable `fd`.
std::expected<void, recording::MergeMediaError> reencode_join(const std::vector<recording::JoinSlot>& slots,
                                                              recording::JoinContainer container, int fd);

}  // namespace velmora::native::linux_platform::media
