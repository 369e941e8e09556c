#pragma once
// One output audio stream of an edit render: the source track's samples of
// each clip, cut to the clip, at the clip's gain and rate (atempo keeps the
// pitch), laid end to end and cut or padded so each clip fills exactly its
// planned output length, then encoded with FFmpeg's AAC. Produced in steps so
// that the muxer can interleave it with the video. Inside linux/ only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/native_failure.h"
#include "linux/media/av_edit_output.h"
#include "video_edit_exporter/composition_plan.h"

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

class AvEditAudioTrack {
 public:
  // The `track_index`-th audio stream of the file; adds its output stream.
  static cli::NativeResult<std::unique_ptr<AvEditAudioTrack>> open(const std::string& path, std::int64_t track_index,
                                                                    std::vector<AudioClip> clips, AvMp4Output& output);
  ~AvEditAudioTrack();

  // Writes the encoded audio of the output up to `output_ms`.
  cli::NativeResult<void> produce_until(std::int64_t output_ms);
  // Writes the rest and drains the encoder.
  cli::NativeResult<void> finish();
  // The output time the track ends at.
  std::int64_t end_ms() const;
  // Hands each encoded packet (its times in the output stream's time base) to
  // `sink` rather than the muxer; `sink` may take its reference.
  void send_packets_to(std::function<cli::NativeResult<void>(AVPacket*)> sink) { sink_ = std::move(sink); }

 private:
  AvEditAudioTrack() = default;
  // One step of the clip walk: open the next clip, decode more, or close it.
  cli::NativeResult<void> advance();
  cli::NativeResult<void> start_clip();
  cli::NativeResult<void> feed();
  cli::NativeResult<void> pull_filtered();
  cli::NativeResult<void> end_clip();
  cli::NativeResult<void> encode(int samples);
  cli::NativeResult<void> drain_encoder();
  std::int64_t samples_at(std::int64_t ms) const;

  FormatInput input_;
  CodecContext decoder_;
  CodecContext encoder_;
  AVStream* in_stream_ = nullptr;
  AVStream* out_stream_ = nullptr;
  AvMp4Output* output_ = nullptr;
  int index_ = -1;
  std::vector<AudioClip> clips_;
  std::size_t clip_ = 0;
  bool clip_open_ = false;
  bool all_done_ = false;
  std::int64_t clip_target_ = 0;     // output samples at the end of the open clip
  std::int64_t queued_ = 0;          // output samples put into the FIFO so far
  std::int64_t encoded_ = 0;         // output samples handed to the encoder
  std::int64_t source_start_ = 0;    // the open clip's source range, in samples
  std::int64_t source_end_ = 0;
  bool source_done_ = false;
  AVAudioFifo* fifo_ = nullptr;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* graph_in_ = nullptr;
  AVFilterContext* graph_out_ = nullptr;
  Packet packet_{av_packet_alloc()};
  Frame frame_{av_frame_alloc()};
  std::function<cli::NativeResult<void>(AVPacket*)> sink_;
};

}  // namespace velmora::native::linux_platform::media
