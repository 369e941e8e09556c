#pragma once
// The video stream of an edit render. For each output frame at time t, in
// clip k: source time = clip start + (t - output start) x source length /
// output length; the latest source frame at or before it (the camera's
// likewise, within its clamped range) goes through the effect compositor,
// then to 4:2:0 and the encoder; an instruction that only crops, zooms and
// redacts is drawn on the decoded 4:2:0 planes instead. Decoding and composing
// run ahead on their own threads through short queues. Without an instruction
// the source frames are encoded as stored, carrying the source's display
// matrix. Inside linux/ only.

#include <functional>
#include <memory>

#include "linux/media/av_edit_output.h"
#include "linux/media/av_video_feed.h"
#include "protocol/native_failure.h"
#include "video_edit_exporter/edit_media.h"

namespace velmora::native::linux_platform::media {

class AvEditVideoStream {
 public:
  // Adds the output stream; the header is not written yet.
  static protocol::NativeResult<std::unique_ptr<AvEditVideoStream>> open(const video_edit_exporter::RenderJob& job,
                                                                     AvMp4Output& output);
  ~AvEditVideoStream();

  // Encodes every frame; before each, `audio_until` writes the audio up to
  // that frame's time so the muxer interleaves as it goes.
  protocol::NativeResult<void> write_frames(const std::function<protocol::NativeResult<void>(std::int64_t)>& audio_until);

 private:
  AvEditVideoStream() = default;
  protocol::NativeResult<void> drain();

  const video_edit_exporter::BuiltComposition* built_ = nullptr;
  std::string source_path_;
  std::optional<std::string> camera_path_;
  AvMp4Output* output_ = nullptr;
  CodecContext encoder_;
  AVStream* stream_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::int64_t frame_count_ = 0;
  Packet packet_{av_packet_alloc()};
};

}  // namespace velmora::native::linux_platform::media
