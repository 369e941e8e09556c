/*
 * Translates FFmpeg's stream headers into the recorder's own stream description without decoding
 * anything. Fields common to all streams are filled first, then the kind decides whether the
 * picture or the sound fields follow; what does not apply or is unknown keeps its default.
 */
#include "linux/media/av_stream_info.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velmora::native::linux_platform::media {

using native::media::AffineTransform;
using native::media::StreamKind;
using recording::AudioFormat;
using recording::MediaStreamInfo;

StreamKind stream_kind(AVMediaType type) {
  if (type == AVMEDIA_TYPE_VIDEO) return StreamKind::video;
  if (type == AVMEDIA_TYPE_AUDIO) return StreamKind::audio;
  return StreamKind::other;
}

// The result is an index among all the container's streams, not among the audio ones: with video,
// audio, audio and `n` of 1, it is 2.
std::optional<int> nth_audio_stream(const AVFormatContext* input, std::size_t n) {
  std::size_t seen = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (seen++ == n) return static_cast<int>(i);
  }
  return std::nullopt;
}

namespace {

// Takes the lowest byte first, as FFmpeg stores tags: 0x31637661 becomes "avc1". A zero tag gives
// four NUL characters, not an empty string.
std::string fourcc(std::uint32_t tag) {
  std::string out(4, ' ');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((tag >> (8 * i)) & 0xff);
  return out;
}

// The object type of the AudioSpecificConfig: 2 is plain AAC, 5 adds spectral
// band replication, 29 adds parametric stereo on top of it.
AudioFormat audio_format_of(const AVCodecParameters* p) {
  if (p->codec_id != AV_CODEC_ID_AAC) return AudioFormat::other;
  // Without two bytes of configuration there is nothing to parse, so the profile FFmpeg reports
  // decides; the check also makes reading extradata[1] below valid.
  if (p->extradata == nullptr || p->extradata_size < 2) {
    if (p->profile == FF_PROFILE_AAC_LOW) return AudioFormat::aacLc;
    if (p->profile == FF_PROFILE_AAC_HE) return AudioFormat::aacHe;
    if (p->profile == FF_PROFILE_AAC_HE_V2) return AudioFormat::aacHeV2;
    return AudioFormat::other;
  }
  // The type is the top five bits: a first byte of 0x12 gives 2. The value 31 is an escape, with
  // six more bits split across both bytes and added to 32, so 0xf9 0x40 gives 32 + 10 = 42, which
  // ends as other.
  int type = p->extradata[0] >> 3;
  if (type == 31) type = 32 + (((p->extradata[0] & 0x07) << 3) | (p->extradata[1] >> 5));
  switch (type) {
    case 2: return AudioFormat::aacLc;
    case 5: return AudioFormat::aacHe;
    case 29: return AudioFormat::aacHeV2;
    default: return AudioFormat::other;
  }
}

AffineTransform display_transform(const AVStream* stream) {
  const auto* m =
      reinterpret_cast<const std::int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  // No matrix means the stream asks for no transform, so the default one is returned.
  if (m == nullptr) return {};
  constexpr double kFixed = 65536.0;
  // The matrix is three by three in row order, and these six entries are 16.16 fixed point, so
  // 65536 becomes 1.0. Entries 2, 5 and 8 form the projective column, which an affine transform
  // has no place for.
  return AffineTransform{m[0] / kFixed, m[1] / kFixed, m[3] / kFixed, m[4] / kFixed, m[6] / kFixed, m[7] / kFixed};
}

}  // namespace

MediaStreamInfo stream_info(const AVStream* s) {
  const AVCodecParameters* p = s->codecpar;
  MediaStreamInfo info;
  info.kind = stream_kind(p->codec_type);
  info.codec_tag = fourcc(p->codec_tag);
  // Times are in time_base ticks: 45000 at 1/90000 is 0.5 seconds. AV_NOPTS_VALUE marks an unknown
  // time and must not be scaled as if it were a number.
  if (s->start_time != AV_NOPTS_VALUE) info.start_seconds = static_cast<double>(s->start_time) * av_q2d(s->time_base);
  if (s->duration != AV_NOPTS_VALUE) info.duration_seconds = static_cast<double>(s->duration) * av_q2d(s->time_base);
  if (info.kind == StreamKind::video) {
    info.width = p->width;
    info.height = p->height;
    info.transform = display_transform(s);
  } else if (info.kind == StreamKind::audio) {
    info.audio_format = audio_format_of(p);
    info.sample_rate = p->sample_rate;
    info.channels = p->ch_layout.nb_channels;
  }
  return info;
}

}  // namespace velmora::native::linux_platform::media
