#pragma once
// Joins that copy every track whose segments agree and encode the others
// again, and container reads, over libavformat.

#include <atomic>
#include <memory>

#include "recording/merge_media.h"

namespace velmora::native::linux_platform::media {

class AvMergeMedia final : public recording::MergeMedia {
 public:
  AvMergeMedia() = default;
  // Once `cancelled` turns true, reads give up at their next look at it and a
  // join in progress fails instead of finishing a file cut short.
  explicit AvMergeMedia(std::shared_ptr<const std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

  std::expected<recording::MediaFileInfo, recording::MergeMediaError> inspect(const std::string& path) const override;
  std::expected<void, recording::MergeMediaError> join(const std::vector<recording::JoinSlot>& slots,
                                                       recording::JoinContainer container, int fd) const override;
  std::expected<void, recording::MergeMediaError> reencode(const std::vector<recording::JoinSlot>& slots,
                                                           recording::JoinContainer container, int fd) const override;
  bool share_file(const std::string& from, const std::string& to) const override;

 private:
  bool cancelled() const { return cancelled_ && cancelled_->load(); }
  std::expected<void, recording::MergeMediaError> write_join(const std::vector<recording::JoinSlot>& slots,
                                                             recording::JoinContainer container, int fd,
                                                             bool reencode_every_track) const;

  std::shared_ptr<const std::atomic<bool>> cancelled_;
};

}  // namespace velmora::native::linux_platform::media
