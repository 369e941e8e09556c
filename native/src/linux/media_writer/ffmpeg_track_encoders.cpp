#include "linux/media_writer/ffmpeg_track_encoders.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>

namespace velmora::native::linux_platform {
namespace {

// Slices of one picture encoded side by side: 1080p at 30 frames per second
// stays well inside a frame interval on a busy machine.
constexpr int kEncoderSlices = 4;
constexpr std::int64_t kAudioBitRate = 192'000;

}  // namespace

media::CodecContext open_video_encoder(const recording::VideoTrackSettings& s, bool global_header) {
  const bool hevc = s.codec == recording::VideoCodec::hevc;
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (codec == nullptr || s.width < 2 || s.height < 2 || s.frame_rate < 1) return nullptr;
  // x265 refuses pictures below 16x16, and leaks while it does; ask it nothing.
  if (hevc && (s.width < 16 || s.height < 16)) return nullptr;
  media::CodecContext enc(avcodec_alloc_context3(codec));
  if (!enc) return nullptr;
  enc->width = s.width;
  enc->height = s.height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = AVRational{1, s.frame_rate};
  enc->framerate = AVRational{s.frame_rate, 1};
  enc->gop_size = s.frame_rate;
  enc->max_b_frames = 0;
  enc->bit_rate = s.average_bit_rate;
  enc->color_primaries = AVCOL_PRI_BT709;
  enc->color_trc = AVCOL_TRC_BT709;
  enc->colorspace = AVCOL_SPC_BT709;
  enc->color_range = AVCOL_RANGE_MPEG;
  if (global_header) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  if (hevc) {
    av_opt_set(enc->priv_data, "x265-params", "log-level=error", 0);
  } else {
    // A recording is encoded as it happens: each picture on slices side by
    // side, out as soon as it is in. Frame threads and the look-ahead would
    // each hold pictures of their own (x264's default on 8 cores held about
    // 40 of them, over 300 MB at 1080p) and only delay the packets.
    enc->thread_count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kEncoderSlices);
    enc->thread_type = FF_THREAD_SLICE;
    // Without look-ahead there is no macroblock tree; saying so keeps x264 from
    // warning about it on standard error.
    av_opt_set(enc->priv_data, "x264-params", "rc-lookahead=0:sync-lookahead=0:mbtree=0", 0);
  }
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) return nullptr;
  return enc;
}

media::CodecContext open_audio_encoder(bool global_header) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) return nullptr;
  media::CodecContext enc(avcodec_alloc_context3(codec));
  if (!enc) return nullptr;
  enc->sample_rate = kSoundSampleRate;
  av_channel_layout_default(&enc->ch_layout, kSoundChannels);
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->bit_rate = kAudioBitRate;
  enc->time_base = AVRational{1, kSoundSampleRate};
  if (global_header) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) return nullptr;
  return enc;
}

}  // namespace velmora::native::linux_platform
