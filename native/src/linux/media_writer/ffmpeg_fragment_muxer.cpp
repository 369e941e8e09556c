#include "linux/media_writer/ffmpeg_fragment_muxer.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace velmora::native::linux_platform {
namespace {

// The video encoder hands its packets out well after the audio of the same
// moment; a track that stays silent longer than this no longer holds the
// others back.
constexpr double kInterleaveWait = 5.0;

}  // namespace

bool FfmpegFragmentMuxer::needs_global_header() const { return (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

AVStream* FfmpegFragmentMuxer::add_stream(const AVCodecContext& encoder) {
  AVStream* stream = avformat_new_stream(output_.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, &encoder) < 0) return nullptr;
  stream->time_base = encoder.time_base;
  lanes_.emplace_back(stream, encoder.time_base, encoder.codec_type == AVMEDIA_TYPE_AUDIO);
  return stream;
}

int FfmpegFragmentMuxer::write_header() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+empty_moov+default_base_moof+frag_custom", 0);
  const int rc = avformat_write_header(output_.get(), &options);
  av_dict_free(&options);
  if (rc < 0) return rc;
  // The header on disk at once: a crash before the first fragment still
  // leaves a file that names its tracks.
  avio_flush(output_->pb);
  return 0;
}

int FfmpegFragmentMuxer::write(recording::TrackId id, AVPacket* packet) {
  Lane& lane = lanes_[id];
  // The AAC encoder's first packet, its priming, lies before zero. Kept, it
  // would make the muxer shift every track by its length, and the screen
  // track's first picture would then last that much longer than the others
  // (no edit list in a fragmented file). Without it the sound still starts
  // at zero, faded in over its first frame.
  if (lane.sound && packet->pts != AV_NOPTS_VALUE && packet->pts < 0) {
    av_packet_unref(packet);
    return 0;
  }
  av_packet_rescale_ts(packet, lane.encoder_time_base, lane.stream->time_base);
  packet->stream_index = lane.stream->index;
  media::Packet kept(av_packet_alloc());
  if (!kept) return AVERROR(ENOMEM);
  av_packet_move_ref(kept.get(), packet);
  std::lock_guard lock(mutex_);
  lane.waiting.push_back(std::move(kept));
  return write_in_order(false);
}

int FfmpegFragmentMuxer::write_rest() {
  std::lock_guard lock(mutex_);
  return write_in_order(true);
}

int FfmpegFragmentMuxer::write_trailer() {
  std::lock_guard lock(mutex_);
  return std::min(av_write_trailer(output_.get()), 0);
}

int FfmpegFragmentMuxer::close_file() {
  std::lock_guard lock(mutex_);
  if (output_->pb == nullptr) return 0;
  avio_flush(output_->pb);
  const int error = std::min(output_->pb->error, 0);
  avio_closep(&output_->pb);
  return error;
}

void FfmpegFragmentMuxer::abandon() {
  if (output_->pb != nullptr) avio_closep(&output_->pb);
}

double FfmpegFragmentMuxer::decode_seconds(const Lane& lane, const AVPacket& packet) const {
  const std::int64_t t = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  return t == AV_NOPTS_VALUE ? -1e9 : static_cast<double>(t) * av_q2d(lane.stream->time_base);
}

int FfmpegFragmentMuxer::write_in_order(bool all) {
  for (;;) {
    std::optional<recording::TrackId> earliest;
    double earliest_at = 0, newest_at = -1e9;
    bool one_empty = false;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      const Lane& lane = lanes_[i];
      if (lane.waiting.empty()) {
        one_empty = true;
        continue;
      }
      const double at = decode_seconds(lane, *lane.waiting.front());
      newest_at = std::max(newest_at, decode_seconds(lane, *lane.waiting.back()));
      if (!earliest || at < earliest_at) {
        earliest = static_cast<recording::TrackId>(i);
        earliest_at = at;
      }
    }
    if (!earliest) return 0;
    if (one_empty && !all && newest_at - earliest_at < kInterleaveWait) return 0;
    Lane& lane = lanes_[*earliest];
    media::Packet packet = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    if (int rc = write_to_file(*earliest, packet.get()); rc < 0) return rc;
  }
}

int FfmpegFragmentMuxer::write_to_file(recording::TrackId id, AVPacket* packet) {
  // The screen track's key frames open the fragments, so every fragment on
  // disk decodes on its own.
  if (id == 0 && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE) {
    const double at = static_cast<double>(packet->pts) * av_q2d(lanes_[id].stream->time_base);
    if (at >= next_fragment_) {
      if (int rc = av_write_frame(output_.get(), nullptr); rc < 0) return rc;
      avio_flush(output_->pb);
      next_fragment_ += fragment_length;
    }
  }
  return std::min(av_write_frame(output_.get(), packet), 0);
}

}  // namespace velmora::native::linux_platform
