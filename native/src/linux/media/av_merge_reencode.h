#pragma once
// One output track of a join whose segments cannot be copied as they are
// (their codec parameters or extradata differ, or a copy of the audio failed):
// each segment's track is decoded and encoded again on the same back-to-back
// timeline as the copied tracks beside it. Video takes the first segment's
// codec, picture size, pixel format, sample entry and display matrix; audio
// becomes AAC at 48,000 Hz in stereo. Inside linux/ only.

#include <cstdint>
#include <expected>
#include <memory>

#include "linux/media/av_handles.h"
#include "recording/merge_media.h"

namespace velmora::native::linux_platform::media {

class TrackReencoder {
 public:
  // Adds the track's stream to `out`, whose header is not written yet,
  // shaped after `first`, the first segment's stream. A video codec we
  // cannot encode is `parametersDiffer`: such segments cannot be joined.
  static std::expected<std::unique_ptr<TrackReencoder>, recording::MergeMediaError> create(const AVStream* first,
                                                                                           AVFormatContext* out);
  virtual ~TrackReencoder() = default;

  // The next segment's stream, whose slot begins at `start` and lasts
  // `length` microseconds; every frame outside the slot is dropped.
  std::expected<void, recording::MergeMediaError> begin_slot(const AVStream* in, std::int64_t start,
                                                             std::int64_t length);
  // A packet of the slot's stream, in file order.
  std::expected<void, recording::MergeMediaError> feed(const AVPacket* packet);
  // The frames the slot's decoder still holds.
  std::expected<void, recording::MergeMediaError> end_slot();
  // What the encoder still holds; once, after the last slot.
  virtual std::expected<void, recording::MergeMediaError> finish() = 0;

 protected:
  TrackReencoder(AVFormatContext* out, CodecContext encoder, AVStream* stream);
  virtual std::expected<void, recording::MergeMediaError> slot_started() = 0;
  virtual std::expected<void, recording::MergeMediaError> take(AVFrame* frame) = 0;
  virtual std::expected<void, recording::MergeMediaError> slot_ended() = 0;
  // Hands `frame` (null to flush) to the encoder and writes what comes out.
  std::expected<void, recording::MergeMediaError> encode(const AVFrame* frame);

  AVFormatContext* out_;
  CodecContext encoder_;
  AVStream* stream_;
  const AVStream* in_ = nullptr;
  std::int64_t start_ = 0;   // microseconds
  std::int64_t length_ = 0;  // microseconds
  std::int64_t packet_duration_ = 0;  // encoder ticks, for packets the encoder leaves without one

 private:
  std::expected<void, recording::MergeMediaError> receive_frames();

  CodecContext decoder_;
  Packet packet_{av_packet_alloc()};
  Frame frame_{av_frame_alloc()};
};

}  // namespace velmora::native::linux_platform::media
