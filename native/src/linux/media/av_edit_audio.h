#pragma once
// The audio stream of an edit render, encoded with FFmpeg's AAC: the clips of
// the source's one audio track, or the sum of several (the mix of the roles,
// see export_audio_mix). Produced in steps so that
// the muxer can interleave it with the video. Inside linux/ only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/media/av_clip_audio.h"
#include "linux/media/av_edit_output.h"
#include "protocol/native_failure.h"

namespace velmora::native::linux_platform::media {

// One source track heard in an output stream, with its clips' gains.
struct AudioTrackSource {
  std::int64_t track_index = 0;
  std::vector<AudioClip> clips;
};

class AvEditAudioTrack {
 public:
  // Adds the output stream, the default audio track. One source keeps its
  // rate and channels; several are summed at the first one's rate in the
  // widest of their layouts. Every source must have the same clips.
  static protocol::NativeResult<std::unique_ptr<AvEditAudioTrack>> open(const std::string& path,
                                                                    std::vector<AudioTrackSource> sources,
                                                                    AvMp4Output& output);
  ~AvEditAudioTrack();

  // Writes the encoded audio of the output up to `output_ms`.
  protocol::NativeResult<void> produce_until(std::int64_t output_ms);
  // Writes the rest and drains the encoder.
  protocol::NativeResult<void> finish();
  // The output time the track ends at.
  std::int64_t end_ms() const;
  // Hands each encoded packet (its times in the output stream's time base) to
  // `sink` rather than the muxer; `sink` may take its reference.
  void send_packets_to(std::function<protocol::NativeResult<void>(AVPacket*)> sink) { sink_ = std::move(sink); }

 private:
  AvEditAudioTrack() = default;
  // Encodes the next `samples` of every source, summed.
  protocol::NativeResult<void> encode(int samples);
  protocol::NativeResult<void> drain_encoder();
  std::int64_t samples_at(std::int64_t ms) const;

  std::vector<std::unique_ptr<AvClipAudio>> sources_;
  CodecContext encoder_;
  AVStream* out_stream_ = nullptr;
  AvMp4Output* output_ = nullptr;
  std::int64_t encoded_ = 0;  // output samples handed to the encoder
  std::vector<float> scratch_;
  Packet packet_{av_packet_alloc()};
  std::function<protocol::NativeResult<void>(AVPacket*)> sink_;
};

}  // namespace velmora::native::linux_platform::media
