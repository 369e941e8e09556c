#pragma once
// The samples of one source audio track on the output timeline of an edit
// render: each clip's source range decoded, cut to the clip, given the clip's
// gain and rate (atempo keeps the pitch), converted to the form the encoder
// takes, and cut or padded so that every clip fills exactly its planned output
// length. Decoded only as far as asked. Inside linux/ only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/media/av_handles.h"
#include "protocol/native_failure.h"
#include "video_edit_exporter/composition_plan.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVAudioFifo;
struct AVFilterGraph;
struct AVFilterContext;

namespace velmora::native::linux_platform::media {

struct AudioClip {
  video_edit_exporter::TimeRangeMs source;
  video_edit_exporter::TimeRangeMs output;
  double rate = 1;
  float volume = 1;
};

class AvClipAudio {
 public:
  // The `track_index`-th audio stream of the file; invalidMedia when it cannot
  // be opened or decoded.
  static protocol::NativeResult<std::unique_ptr<AvClipAudio>> open(const std::string& path, std::int64_t track_index,
                                                               std::vector<AudioClip> clips);
  ~AvClipAudio();
  AvClipAudio(const AvClipAudio&) = delete;
  AvClipAudio& operator=(const AvClipAudio&) = delete;

  int source_sample_rate() const;
  const AVChannelLayout& source_layout() const;

  // The form of the samples handed out: planar float at `sample_rate` in
  // `layout`. Set once, before the first ready().
  protocol::NativeResult<void> deliver_as(int sample_rate, const AVChannelLayout& layout);
  // Output samples of the whole track, at the delivered rate.
  std::int64_t total_samples() const;
  std::int64_t end_ms() const;
  // Decodes until `count` samples are ready or the track is all out; answers
  // how many are ready (fewer than `count` only at the end).
  protocol::NativeResult<int> ready(int count);
  // Moves `count` ready samples into `planes`, one plane per channel.
  protocol::NativeResult<void> take(void* const* planes, int count);

 private:
  AvClipAudio() = default;
  // One step of the clip walk: open the next clip, decode more, or close it.
  protocol::NativeResult<void> advance();
  protocol::NativeResult<void> start_clip();
  protocol::NativeResult<void> feed();
  protocol::NativeResult<void> pull_filtered();
  protocol::NativeResult<void> end_clip();
  std::int64_t output_samples_at(std::int64_t ms) const;
  std::int64_t source_samples_at(std::int64_t ms) const;

  FormatInput input_;
  CodecContext decoder_;
  AVStream* in_stream_ = nullptr;
  int index_ = -1;
  std::vector<AudioClip> clips_;
  int sample_rate_ = 0;  // delivered
  AVChannelLayout layout_{};
  std::size_t clip_ = 0;
  bool clip_open_ = false;
  bool all_done_ = false;
  std::int64_t clip_target_ = 0;   // output samples at the end of the open clip
  std::int64_t queued_ = 0;        // output samples put into the FIFO so far
  std::int64_t source_start_ = 0;  // the open clip's source range, in source samples
  std::int64_t source_end_ = 0;
  bool source_done_ = false;
  AVAudioFifo* fifo_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* graph_in_ = nullptr;
  AVFilterContext* graph_out_ = nullptr;
  Packet packet_{av_packet_alloc()};
  Frame frame_{av_frame_alloc()};
};

}  // namespace velmora::native::linux_platform::media
