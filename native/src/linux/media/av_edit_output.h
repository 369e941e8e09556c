#pragma once
// The MP4 file of an edit render: written through the descriptor of the
// exclusively created temporary file, index moved to the front at the end
// (+faststart), and the encoders of its streams with the settings that every
// edit export uses. Inside linux/ only.

#include <memory>
#include <string>

#include "linux/media/av_handles.h"
#include "protocol/native_failure.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::linux_platform::media {

// The one place the render's encoding choices live.
struct EditEncoding {
  static constexpr const char* kX264Preset = "veryfast";
  // x265 is several times slower; a quick preset keeps long exports within
  // the main application's time-out.
  static constexpr const char* kX265Preset = "superfast";
  static constexpr int kCrf = 18;
  static constexpr int kEncoderThreads = 0;  // the encoder's own choice for the machine
  static constexpr int kAudioBitRate = 128'000;
};

class AvMp4Output {
 public:
  // exportFailed when the muxer cannot be made.
  static protocol::NativeResult<std::unique_ptr<AvMp4Output>> create(int fd);
  ~AvMp4Output();

  AVFormatContext* format() const { return format_; }
  protocol::NativeResult<void> write_header();
  // Takes the packet's reference; its times are in the stream's time base.
  protocol::NativeResult<void> write(AVPacket* packet);
  protocol::NativeResult<void> finish();

 private:
  AvMp4Output() = default;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::unique_ptr<int> fd_ = std::make_unique<int>(-1);
};

// libx264, or libx265 tagged hvc1 for an hevc source, in 4:2:0 at `fps`.
protocol::NativeResult<CodecContext> open_video_encoder(video_edit_models::RecordingCodec codec, int width, int height,
                                                   int fps, const AVFormatContext* output);

}  // namespace velmora::native::linux_platform::media
