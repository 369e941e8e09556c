/*
 * Turns a media file's container headers into a duration and one entry per stream, in container
 * order, so an entry's position equals the container's stream index. The duration is the
 * container's own when it states one, otherwise that of the longest stream. The context is owned
 * as soon as the open succeeds, so later returns close it.
 */
#include "linux/media/av_media_probe.h"

#include <string>

#include "core/log.h"
#include "linux/media/av_handles.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace velmora::native::linux_platform::media {

using native::media::AffineTransform;
using native::media::MediaProbeError;
using native::media::ProbedMedia;
using native::media::ProbedStream;
using native::media::StreamKind;

namespace {

// The display matrix holds a, b and c, d in 16.16 fixed point, the translation
// in the third row.
AffineTransform display_transform(const AVStream* stream) {
  const auto* m =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (m == nullptr) return {};
  constexpr double kFixed = 65536.0;
  // Entries 2, 5 and 8, the projective column, are left out. A quarter turn stored as 0, 65536,
  // -65536, 0 gives a = 0, b = 1, c = -1, d = 0.
  return AffineTransform{m[0] / kFixed, m[1] / kFixed, m[3] / kFixed, m[4] / kFixed, m[6] / kFixed, m[7] / kFixed};
}

std::optional<double> longest_stream_seconds(const AVFormatContext* input) {
  std::optional<double> longest;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* s = input->streams[i];
    if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) continue;
    // Durations count in each stream's own time base, so they compare only as seconds: 90000 ticks
    // of 1/30000 are 3 s.
    const double seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
    if (!longest || seconds > *longest) longest = seconds;
  }
  return longest;
}

StreamKind kind_of(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return StreamKind::video;
    case AVMEDIA_TYPE_AUDIO: return StreamKind::audio;
    default: return StreamKind::other;
  }
}

}  // namespace

std::expected<ProbedMedia, MediaProbeError> AvMediaProbe::probe(const std::string& path) const {
  // The helper's standard error carries only its own single-line events.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (opened < 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(opened, reason, sizeof reason);
    core::log::line("media-probe-open-failed", {{"error", reason}});
    return std::unexpected(MediaProbeError::openFailed);
  }
  // Ownership starts only here, because a failed open has already freed the context.
  const FormatInput input(raw);
  // No avformat_find_stream_info: it may decode samples, and an MP4's headers
  // already state sizes, codecs and durations.
  ProbedMedia out;
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
    out.duration_seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
  } else {
    // Stays empty when no stream states a positive length either.
    out.duration_seconds = longest_stream_seconds(input.get());
  }
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* s = input->streams[i];
    const AVCodecParameters* p = s->codecpar;
    ProbedStream stream;
    stream.kind = kind_of(p->codec_type);
    // Asks only whether the linked FFmpeg has a decoder for the codec; none is opened.
    stream.decodable = avcodec_find_decoder(p->codec_id) != nullptr;
    if (stream.kind == StreamKind::video) {
      stream.width = p->width;
      stream.height = p->height;
      stream.transform = display_transform(s);
    }
    out.streams.push_back(stream);
  }
  return out;
}

}  // namespace velmora::native::linux_platform::media
