/*
 * Walks a media file's packets and hands a visitor the timing, size and state of those in the
 * wanted streams, leaving the payload undecoded. Opening gives a file object that owns the demuxer
 * and describes its streams once, up front. Reads share that demuxer's position, so a later read
 * continues after the last packet taken instead of starting over.
 */
#include "linux/media/av_encoded_samples.h"

#include <limits>

#include "linux/media/av_handles.h"
#include "linux/media/av_stream_info.h"

extern "C" {
#include <libavutil/log.h>
}

namespace velmora::native::linux_platform::media {

using recording::EncodedSample;
using recording::EncodedSampleError;
using recording::EncodedSampleFile;
using recording::MediaStreamInfo;
using recording::MediaTime;

namespace {

MediaTime stream_time(std::int64_t ticks, AVRational base) {
  if (ticks == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0) return MediaTime::invalid();
  if (base.num == 1) return MediaTime::make(ticks, base.den);
  // A time base with a numerator is rare in MP4; keep exact when it fits.
  if (ticks > std::numeric_limits<std::int64_t>::max() / base.num ||
      ticks < std::numeric_limits<std::int64_t>::min() / base.num)
    return MediaTime::invalid();
  // Five ticks at 1001/30000 become 5005 over 30000; the bounds above keep the product within 64
  // bits.
  return MediaTime::make(ticks * base.num, base.den);
}

class AvEncodedSampleFile final : public EncodedSampleFile {
 public:
  explicit AvEncodedSampleFile(FormatInput input) : input_(std::move(input)) {
    for (unsigned i = 0; i < input_->nb_streams; ++i) streams_.push_back(stream_info(input_->streams[i]));
  }

  const std::vector<MediaStreamInfo>& streams() const override { return streams_; }

  bool read(const std::vector<std::size_t>& wanted, const std::function<bool(const EncodedSample&)>& visit) override {
    // A discarded stream's packets are skipped by the demuxer without reading them.
    for (unsigned i = 0; i < input_->nb_streams; ++i) input_->streams[i]->discard = AVDISCARD_ALL;
    // The flags are reset on each read, so an earlier selection does not linger. Indexes past the
    // last stream are ignored, and an empty list visits nothing.
    for (std::size_t i : wanted)
      if (i < input_->nb_streams) input_->streams[i]->discard = AVDISCARD_DEFAULT;
    Packet packet(av_packet_alloc());
    if (!packet) return false;
    for (;;) {
      const int rc = av_read_frame(input_.get(), packet.get());
      if (rc == AVERROR_EOF) return true;
      if (rc < 0) return false;
      const AVStream* stream = input_->streams[packet->stream_index];
      // A corrupt packet is still visited, marked as not ready; a duration of zero or less counts
      // as unknown.
      const EncodedSample sample{
          .stream = static_cast<std::size_t>(packet->stream_index),
          .pts = stream_time(packet->pts, stream->time_base),
          .dts = stream_time(packet->dts, stream->time_base),
          .duration = packet->duration > 0 ? stream_time(packet->duration, stream->time_base) : MediaTime::invalid(),
          .sample_count = 1,
          .size = packet->size,
          .data_ready = (packet->flags & AV_PKT_FLAG_CORRUPT) == 0,
      };
      const bool go_on = stream->discard != AVDISCARD_ALL ? visit(sample) : true;
      // The payload is released before the packet is filled again. A visitor that stops early
      // gives true, just as the end does; false means a failure.
      av_packet_unref(packet.get());
      if (!go_on) return true;
    }
  }

 private:
  FormatInput input_;
  std::vector<MediaStreamInfo> streams_;
};

}  // namespace

std::expected<std::unique_ptr<EncodedSampleFile>, EncodedSampleError> AvEncodedSampleReader::open(
    const std::string& path) const {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  // "file:" keeps a colon in the path from being read as a protocol name.
  if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
    return std::unexpected(EncodedSampleError::openFailed);
  // A failed open frees the context itself, so ownership starts here.
  return std::make_unique<AvEncodedSampleFile>(FormatInput(raw));
}

}  // namespace velmora::native::linux_platform::media
