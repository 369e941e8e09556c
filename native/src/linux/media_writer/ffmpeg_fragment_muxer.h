#pragma once
// The fragmented MP4 file of one segment: an empty moov, then a fragment
// opened at the first screen key frame after 1 s and after every further
// 10 s, each flushed to disk as it is cut, so a crash loses at most the
// fragment being written. Packets from every track's encoder reach the file
// in decode order across the tracks, so each fragment holds the same stretch
// of picture and sound and a killed recorder's file ends its tracks together.
// Safe to call from every track's worker; inside linux/ only.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "linux/media/av_handles.h"
#include "recording/media_writer.h"

namespace velmora::native::linux_platform {

class FfmpegFragmentMuxer {
 public:
  struct OutputCloser {
    void operator()(AVFormatContext* c) const {
      if (c->pb != nullptr) avio_closep(&c->pb);
      avformat_free_context(c);
    }
  };
  using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

  // Where the fragments are cut, in seconds of the screen track: the writer
  // forces a key frame there.
  static constexpr double first_fragment = 1.0;
  static constexpr double fragment_length = 10.0;

  // `output` is an MP4 muxer with its file open.
  explicit FfmpegFragmentMuxer(Output output) : output_(std::move(output)) {}

  // Whether the codecs' parameters belong in the container's header.
  bool needs_global_header() const;
  // A stream for the packets of `encoder`, whose track id is the number of
  // streams added before it; null when the muxer refuses it. Before the header.
  AVStream* add_stream(const AVCodecContext& encoder);
  // The header, on disk at once. FFmpeg's code when it fails, else 0.
  int write_header();
  // Takes a packet of track `id` from its encoder (its time base) and writes
  // what is due. FFmpeg's code when it fails, else 0.
  int write(recording::TrackId id, AVPacket* packet);
  // Every packet still held, then the trailer; and the file's close, which
  // reports what the writes left undone. FFmpeg's code when it fails, else 0.
  int write_rest();
  int write_trailer();
  int close_file();
  // Closes the file as it stands, for a writer that removes it.
  void abandon();

 private:
  struct Lane {
    Lane(AVStream* stream, AVRational encoder_time_base, bool sound)
        : stream(stream), encoder_time_base(encoder_time_base), sound(sound) {}
    // Moved, never copied, when the vector of lanes grows.
    Lane(Lane&&) = default;
    AVStream* stream;
    AVRational encoder_time_base;
    bool sound;
    std::deque<media::Packet> waiting;  // under mutex_
  };

  double decode_seconds(const Lane& lane, const AVPacket& packet) const;
  // Writes the earliest waiting packet for as long as every track has one
  // waiting (or, with `all`, until none is left). Under mutex_.
  int write_in_order(bool all);
  int write_to_file(recording::TrackId id, AVPacket* packet);

  Output output_;
  std::vector<Lane> lanes_;  // one per track, fixed once the header is written
  std::mutex mutex_;         // guards output_'s writing, every lane's `waiting`, next_fragment_
  double next_fragment_ = first_fragment;
};

}  // namespace velmora::native::linux_platform
