#pragma once
// Stream-copy joins, the re-encoding fallback and container reads over
// libavformat.

#include "recording/merge_media.h"

namespace velmora::native::linux_platform::media {

class AvMergeMedia final : public recording::MergeMedia {
 public:
  std::expected<recording::MediaFileInfo, recording::MergeMediaError> inspect(const std::string& path) const override;
  std::expected<void, recording::MergeMediaError> join(const std::vector<recording::JoinSlot>& slots,
                                                       recording::JoinContainer container, int fd) const override;
  std::expected<void, recording::MergeMediaError> reencode(const std::vector<recording::JoinSlot>& slots,
                                                           recording::JoinContainer container, int fd) const override;
  bool clone_file(int from, int to) const override;
};

}  // namespace velmora::native::linux_platform::media
