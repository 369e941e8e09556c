#include "linux/media_writer/ffmpeg_media_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::native::linux_platform {
namespace {

using recording::AudioBufferPtr;
using recording::MediaPicturePtr;
using recording::MediaTime;
using recording::MediaWriterError;
using recording::MediaWriterStatus;
using recording::TrackId;

// A picture track takes up to three distinct pictures, or half a second of
// frames when they are repeats of one picture (a still screen, a heartbeat
// catching up): a repeat costs a queue entry, not a picture's memory, and a
// busy moment of the encoder then costs no frame.
constexpr int kQueueDepth = 3;
// Slices of one picture encoded side by side: 1080p at 30 frames per second
// stays well inside a frame interval on a busy machine.
constexpr int kEncoderSlices = 4;
// Sound comes in pieces of 20 ms or more, and on a busy machine a source or
// the writer's queue hands over seconds of it at once; a sound track takes as
// much as the muxer may hold back for interleaving before it asks the caller
// to hold back (the caller holds back at most half a second).
constexpr std::int64_t kSoundQueueFrames = 5 * 48'000;
constexpr int kSampleRate = 48'000;
constexpr int kChannels = 2;
constexpr std::int64_t kAudioBitRate = 192'000;
// 40 ms: two AAC frames.
constexpr std::int64_t kSoundSlack = kSampleRate / 25;
constexpr std::int64_t kSilenceChunk = 4096;
constexpr double kFirstFragment = 1.0;
constexpr double kFragment = 10.0;
// Packets go to the file in time order across the tracks, so each fragment
// holds the same stretch of picture and sound and a killed recorder's file
// ends its tracks together. The video encoder hands its packets out well after
// the audio of the same moment; a track that stays silent longer than this no
// longer holds the others back.
constexpr double kInterleaveWait = 5.0;

// Every track is encoded on a thread of its own: a sound sample must never
// wait behind the pictures queued for the video encoder, nor behind the other
// sound track, or a busy machine would hold back more sound than a lane may keep.

MediaWriterError ffmpeg_error(int code) {
  MediaWriterError e{"FFmpeg", code, std::nullopt};
  // AVERROR(e) is -e for system errors; FFmpeg's own codes are tags far beyond errno's range.
  if (code < 0 && code > -4096) e.underlying = std::pair<std::string, std::int64_t>{"POSIX", -code};
  return e;
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct BufferPoolDeleter {
  // The pool itself goes once the last picture taken from it is let go.
  void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct FormatDeleter {
  void operator()(AVFormatContext* c) const {
    if (c->pb != nullptr) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

class Picture final : public recording::MediaPicture {
 public:
  explicit Picture(FramePtr frame) : frame(std::move(frame)) {}
  FramePtr frame;
};

struct Track {
  bool video = false;
  std::unique_ptr<AVCodecContext, CodecDeleter> encoder;
  AVStream* stream = nullptr;
  // Rendering, on the segment writer's queue only.
  std::unique_ptr<SwsContext, SwsDeleter> scaler;
  int scaler_width = 0, scaler_height = 0;
  // Rendered pictures, reused once the encoder and the segment writer let them
  // go: a fresh 1080p picture per frame cost the kernel 760 zeroed pages.
  std::unique_ptr<AVBufferPool, BufferPoolDeleter> pictures;
  std::array<int, 3> picture_linesize{};
  std::array<std::size_t, 3> picture_offset{};
  // Audio, on the track's worker only.
  std::unique_ptr<SwrContext, SwrDeleter> resampler;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
  std::optional<std::int64_t> next_audio_pts;
  std::deque<std::unique_ptr<AVPacket, PacketDeleter>> waiting;  // under the writer's mux_mutex_
};

struct Job {
  enum class Kind { picture, audio } kind;
  TrackId track = 0;
  MediaPicturePtr picture;
  AudioBufferPtr audio;
  MediaTime pts;
};

class FfmpegMediaWriter final : public recording::MediaWriter {
 public:
  FfmpegMediaWriter(std::unique_ptr<AVFormatContext, FormatDeleter> format, std::string path)
      : format_(std::move(format)), path_(std::move(path)) {}

  // A writer that never started leaves no file behind, as if it had never
  // been made; one that started keeps what it wrote.
  ~FfmpegMediaWriter() override {
    stop_thread();
    if (!started_ && status() == MediaWriterStatus::unknown) {
      if (format_->pb != nullptr) avio_closep(&format_->pb);
      ::unlink(path_.c_str());
    }
  }

  std::optional<TrackId> add_video_track(const recording::VideoTrackSettings& s) override {
    if (started_) return std::nullopt;
    const bool hevc = s.codec == recording::VideoCodec::hevc;
    const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (codec == nullptr || s.width < 2 || s.height < 2 || s.frame_rate < 1) return std::nullopt;
    // x265 refuses pictures below 16x16, and leaks while it does; ask it nothing.
    if (hevc && (s.width < 16 || s.height < 16)) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecDeleter> enc(avcodec_alloc_context3(codec));
    if (!enc) return std::nullopt;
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
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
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
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return std::nullopt;
    Track track;
    track.video = true;
    if (!add_stream(track, std::move(enc))) return std::nullopt;
    if (hevc) track.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    tracks_.push_back(std::move(track));
    return static_cast<TrackId>(tracks_.size() - 1);
  }

  std::optional<TrackId> add_audio_track() override {
    if (started_) return std::nullopt;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecDeleter> enc(avcodec_alloc_context3(codec));
    if (!enc) return std::nullopt;
    enc->sample_rate = kSampleRate;
    av_channel_layout_default(&enc->ch_layout, kChannels);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->bit_rate = kAudioBitRate;
    enc->time_base = AVRational{1, kSampleRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) return std::nullopt;
    Track track;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &enc->ch_layout, AV_SAMPLE_FMT_FLTP, kSampleRate, &enc->ch_layout,
                            AV_SAMPLE_FMT_FLT, kSampleRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      return std::nullopt;
    }
    track.resampler.reset(swr);
    track.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, enc->frame_size * 4));
    if (!track.fifo || !add_stream(track, std::move(enc))) return std::nullopt;
    tracks_.push_back(std::move(track));
    return static_cast<TrackId>(tracks_.size() - 1);
  }

  bool start_writing() override {
    if (started_ || tracks_.empty()) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+empty_moov+default_base_moof+frag_custom", 0);
    const int rc = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (rc < 0) {
      set_failed(rc);
      return false;
    }
    // The header on disk at once: a crash before the first fragment still
    // leaves a file that names its tracks.
    avio_flush(format_->pb);
    started_ = true;
    {
      std::lock_guard lock(mutex_);
      status_ = MediaWriterStatus::writing;
      queued_.assign(tracks_.size(), 0);
      queued_pictures_.assign(tracks_.size(), 0);
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.resize(tracks_.size());
      workers_running_ = tracks_.size();
    }
    for (std::size_t i = 0; i < tracks_.size(); ++i)
      threads_.emplace_back([this, i] { run(static_cast<TrackId>(i)); });
    return true;
  }

  MediaPicturePtr render(TrackId id, const recording::BgrxImage& image) override {
    if (!valid(id) || !tracks_[id].video || image.data == nullptr || image.width < 1 || image.height < 1) return nullptr;
    Track& track = tracks_[id];
    const int out_w = track.encoder->width, out_h = track.encoder->height;
    // Aspect fill: the largest centred part of the image with the track's shape.
    const double scale = std::max(static_cast<double>(out_w) / image.width, static_cast<double>(out_h) / image.height);
    const int crop_w = std::clamp(static_cast<int>(std::lround(out_w / scale)), 1, image.width);
    const int crop_h = std::clamp(static_cast<int>(std::lround(out_h / scale)), 1, image.height);
    const int x0 = (image.width - crop_w) / 2, y0 = (image.height - crop_h) / 2;
    if (!track.scaler || track.scaler_width != crop_w || track.scaler_height != crop_h) {
      track.scaler.reset(make_scaler(crop_w, crop_h, out_w, out_h));
      track.scaler_width = crop_w;
      track.scaler_height = crop_h;
    }
    if (!track.scaler) return nullptr;
    FramePtr out(av_frame_alloc());
    if (!out) return nullptr;
    out->format = AV_PIX_FMT_YUV420P;
    out->width = out_w;
    out->height = out_h;
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_range = AVCOL_RANGE_MPEG;
    if (!take_picture_buffer(track, *out)) return nullptr;
    FramePtr in(av_frame_alloc());
    if (!in) return nullptr;
    in->format = AV_PIX_FMT_BGR0;
    in->width = crop_w;
    in->height = crop_h;
    auto* start = const_cast<std::uint8_t*>(image.data) + static_cast<std::ptrdiff_t>(y0) * image.stride + x0 * 4;
    // A borrowed buffer: the scaler takes a reference instead of copying the screen.
    in->buf[0] = av_buffer_create(start, static_cast<std::size_t>(image.stride) * crop_h, [](void*, std::uint8_t*) {},
                                  nullptr, AV_BUFFER_FLAG_READONLY);
    if (in->buf[0] == nullptr) return nullptr;
    in->data[0] = start;
    in->linesize[0] = image.stride;
    if (sws_scale_frame(track.scaler.get(), out.get(), in.get()) < 0) return nullptr;
    return std::make_shared<Picture>(std::move(out));
  }

  bool is_ready(TrackId id) const override {
    std::lock_guard lock(mutex_);
    return started_ && status_ == MediaWriterStatus::writing && valid(id) && has_room(id);
  }

  bool append_picture(TrackId id, const MediaPicturePtr& picture, const MediaTime& pts) override {
    if (!valid(id) || !tracks_[id].video || dynamic_cast<const Picture*>(picture.get()) == nullptr) return false;
    return enqueue(Job{Job::Kind::picture, id, picture, nullptr, pts});
  }

  bool append_audio(TrackId id, const AudioBufferPtr& buffer, const MediaTime& pts) override {
    if (!valid(id) || tracks_[id].video || !buffer || buffer->channels != kChannels ||
        buffer->sample_rate != kSampleRate)
      return false;
    return enqueue(Job{Job::Kind::audio, id, nullptr, buffer, pts});
  }

  void set_readiness_observer(std::function<void()> observer) override {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
  }

  void mark_finished(TrackId) override {}

  void finish_writing(std::function<void()> completion) override {
    std::unique_lock lock(mutex_);
    if (!started_ || status_ != MediaWriterStatus::writing || finishing_) {
      lock.unlock();
      if (completion) completion();
      return;
    }
    finishing_ = true;
    completion_ = std::move(completion);
    wake_.notify_all();
  }

  void cancel_writing() override {
    {
      std::lock_guard lock(mutex_);
      if (status_ == MediaWriterStatus::completed || status_ == MediaWriterStatus::cancelled) return;
      status_ = MediaWriterStatus::cancelled;
      for (auto& jobs : jobs_) jobs.clear();
    }
    stop_thread();
    if (format_->pb != nullptr) avio_closep(&format_->pb);
    ::unlink(path_.c_str());
  }

  MediaWriterStatus status() const override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::optional<MediaWriterError> error() const override {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  bool valid(TrackId id) const { return id >= 0 && static_cast<std::size_t>(id) < tracks_.size(); }
  // Under mutex_: pictures by distinct pictures and by frames, sound by its length.
  bool has_room(TrackId id) const {
    if (!tracks_[id].video) return queued_[id] < kSoundQueueFrames;
    const std::int64_t frames = std::max(kQueueDepth, tracks_[id].encoder->framerate.num / 2);
    return queued_pictures_[id] < kQueueDepth && queued_[id] < frames;
  }

  bool add_stream(Track& track, std::unique_ptr<AVCodecContext, CodecDeleter> enc) {
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, enc.get()) < 0) return false;
    stream->time_base = enc->time_base;
    track.stream = stream;
    track.encoder = std::move(enc);
    return true;
  }

  // The three planes of a YUV 4:2:0 picture of the track's size in one pooled buffer.
  static bool take_picture_buffer(Track& track, AVFrame& out) {
    if (!track.pictures) {
      const int chroma_w = (out.width + 1) / 2, chroma_h = (out.height + 1) / 2;
      track.picture_linesize = {FFALIGN(out.width, 64), FFALIGN(chroma_w, 64), FFALIGN(chroma_w, 64)};
      const auto luma = static_cast<std::size_t>(track.picture_linesize[0]) * static_cast<std::size_t>(out.height);
      const auto chroma = static_cast<std::size_t>(track.picture_linesize[1]) * static_cast<std::size_t>(chroma_h);
      track.picture_offset = {0, luma, luma + chroma};
      // Room past the last row for the SIMD readers that overshoot it.
      track.pictures.reset(av_buffer_pool_init(luma + 2 * chroma + AV_INPUT_BUFFER_PADDING_SIZE, av_buffer_alloc));
      if (!track.pictures) return false;
    }
    out.buf[0] = av_buffer_pool_get(track.pictures.get());
    if (out.buf[0] == nullptr) return false;
    for (int plane = 0; plane < 3; ++plane) {
      out.data[plane] = out.buf[0]->data + track.picture_offset[plane];
      out.linesize[plane] = track.picture_linesize[plane];
    }
    return true;
  }

  static SwsContext* make_scaler(int in_w, int in_h, int out_w, int out_h) {
    SwsContext* c = sws_alloc_context();
    if (c == nullptr) return nullptr;
    av_opt_set_int(c, "srcw", in_w, 0);
    av_opt_set_int(c, "srch", in_h, 0);
    av_opt_set_int(c, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(c, "dstw", out_w, 0);
    av_opt_set_int(c, "dsth", out_h, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    // Slices of one picture on several threads: a 1080p frame stays well
    // inside one frame interval.
    av_opt_set_int(c, "threads", std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4), 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
      sws_freeContext(c);
      return nullptr;
    }
    sws_setColorspaceDetails(c, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    return c;
  }

  bool enqueue(Job job) {
    std::lock_guard lock(mutex_);
    if (!started_ || status_ != MediaWriterStatus::writing || finishing_ || !has_room(job.track)) return false;
    queued_[job.track] += job.audio ? job.audio->frame_count() : 1;
    auto& jobs = jobs_[job.track];
    if (job.picture && (jobs.empty() || jobs.back().picture != job.picture)) ++queued_pictures_[job.track];
    if (job.track == 0 && job.picture) {
      const MediaTime end = job.pts + MediaTime::make(1, tracks_[0].encoder->framerate.num);
      if (end.is_numeric() && (!screen_end_ || *screen_end_ < end)) screen_end_ = end;
    }
    jobs.push_back(std::move(job));
    wake_.notify_all();
    return true;
  }

  void stop_thread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }

  void set_failed(int code) {
    std::lock_guard lock(mutex_);
    if (status_ == MediaWriterStatus::writing || status_ == MediaWriterStatus::unknown) {
      status_ = MediaWriterStatus::failed;
      error_ = ffmpeg_error(code);
    }
  }

  // One track's loop. Once finishing, a worker that has emptied its queue
  // flushes its encoder; the last one to do so closes the file.
  void run(TrackId track) {
    for (;;) {
      Job job;
      std::function<void()> observer;
      {
        std::unique_lock lock(mutex_);
        auto& jobs = jobs_[track];
        wake_.wait(lock, [&] { return stopping_ || !jobs.empty() || finishing_; });
        if (stopping_) return;
        if (jobs.empty()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
        queued_[job.track] -= job.audio ? job.audio->frame_count() : 1;
        if (job.picture && (jobs.empty() || jobs.front().picture != job.picture)) --queued_pictures_[job.track];
        observer = observer_;
      }
      if (observer) observer();
      if (job.kind == Job::Kind::picture) encode_picture(job);
      else encode_audio(job);
    }
    flush_encoder(track);
    std::function<void()> completion;
    {
      std::lock_guard lock(mutex_);
      if (--workers_running_ > 0) return;
      completion = std::move(completion_);
    }
    finish();
    if (completion) completion();
  }

  bool failed() const {
    std::lock_guard lock(mutex_);
    return status_ != MediaWriterStatus::writing;
  }

  void encode_picture(const Job& job) {
    if (failed()) return;
    Track& track = tracks_[job.track];
    const auto* picture = static_cast<const Picture*>(job.picture.get());
    FramePtr frame(av_frame_clone(picture->frame.get()));
    const MediaTime ticks = job.pts.convert_scale(track.encoder->time_base.den);
    if (!frame || !ticks.is_numeric()) return set_failed(AVERROR(EINVAL));
    frame->pts = ticks.value;
    // A key frame at each fragment's time, whatever frames were dropped
    // before it: the fragments are cut there, and a killed recorder's file
    // then holds as much as the fragment intervals promise.
    const double at = static_cast<double>(ticks.value) / track.encoder->time_base.den;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (job.track == 0 && at >= next_forced_key_) {
      frame->pict_type = AV_PICTURE_TYPE_I;
      while (next_forced_key_ <= at) next_forced_key_ += kFragment;
    }
    send(job.track, frame.get());
  }

  // Sound lies on its track at its own time. The track starts with the
  // picture and ends with it: silence stands in before the first sound (a
  // source whose first block comes late), in a hole of the source, and after
  // the last sound up to the screen's end (a source that still holds its last
  // block). Stamps within kSoundSlack of where the track has got to are taken
  // as following on, so the jitter of a source's stamps never cuts the sound.
  void encode_audio(const Job& job) {
    if (failed()) return;
    Track& track = tracks_[job.track];
    const MediaTime start = job.pts.convert_scale(kSampleRate);
    if (!start.is_numeric()) return set_failed(AVERROR(EINVAL));
    if (!track.next_audio_pts) track.next_audio_pts = 0;
    const int frames = static_cast<int>(job.audio->frame_count());
    const std::int64_t gap = start.value - sound_end(track);
    int skipped = 0;
    if (gap > kSoundSlack && !write_silence(job.track, gap)) return;
    if (gap < -kSoundSlack) skipped = static_cast<int>(std::min<std::int64_t>(frames, -gap));
    if (skipped == frames) return;
    std::vector<std::uint8_t*> planes(kChannels);
    std::vector<std::vector<float>> planar(kChannels, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < kChannels; ++c) planes[c] = reinterpret_cast<std::uint8_t*>(planar[c].data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(job.audio->samples.data());
    const int converted = swr_convert(track.resampler.get(), planes.data(), frames, &in, frames);
    if (converted < 0) return set_failed(converted);
    if (converted <= skipped) return;
    for (int c = 0; c < kChannels; ++c) planes[c] += static_cast<std::ptrdiff_t>(skipped) * sizeof(float);
    if (av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(planes.data()), converted - skipped) <
        converted - skipped)
      return set_failed(AVERROR(ENOMEM));
    drain_fifo(job.track, false);
  }

  // Where the sound written so far ends, in samples.
  std::int64_t sound_end(const Track& track) const {
    return track.next_audio_pts.value_or(0) + av_audio_fifo_size(track.fifo.get());
  }

  bool write_silence(TrackId id, std::int64_t frames) {
    static const std::vector<float> zeros(kSilenceChunk);
    std::vector<void*> planes(kChannels, const_cast<float*>(zeros.data()));
    while (frames > 0) {
      const int n = static_cast<int>(std::min<std::int64_t>(frames, kSilenceChunk));
      if (av_audio_fifo_write(tracks_[id].fifo.get(), planes.data(), n) < n) {
        set_failed(AVERROR(ENOMEM));
        return false;
      }
      frames -= n;
      drain_fifo(id, false);
      if (failed()) return false;
    }
    return true;
  }

  // Cuts the FIFO into encoder frames of 1,024 samples; at the end the rest
  // goes out as one shorter frame.
  void drain_fifo(TrackId id, bool final) {
    Track& track = tracks_[id];
    const int frame_size = track.encoder->frame_size;
    while (av_audio_fifo_size(track.fifo.get()) >= frame_size ||
           (final && av_audio_fifo_size(track.fifo.get()) > 0)) {
      const int n = std::min(frame_size, av_audio_fifo_size(track.fifo.get()));
      FramePtr frame(av_frame_alloc());
      if (!frame) return set_failed(AVERROR(ENOMEM));
      frame->nb_samples = n;
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = kSampleRate;
      av_channel_layout_copy(&frame->ch_layout, &track.encoder->ch_layout);
      if (av_frame_get_buffer(frame.get(), 0) < 0) return set_failed(AVERROR(ENOMEM));
      if (av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), n) < n)
        return set_failed(AVERROR(EIO));
      frame->pts = *track.next_audio_pts;
      *track.next_audio_pts += n;
      if (!send(id, frame.get())) return;
    }
  }

  bool send(TrackId id, AVFrame* frame) {
    Track& track = tracks_[id];
    if (int rc = avcodec_send_frame(track.encoder.get(), frame); rc < 0) {
      set_failed(rc);
      return false;
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    for (;;) {
      const int rc = avcodec_receive_packet(track.encoder.get(), packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        set_failed(rc);
        return false;
      }
      if (!write_packet(id, packet.get())) return false;
    }
  }

  bool write_packet(TrackId id, AVPacket* packet) {
    Track& track = tracks_[id];
    // The AAC encoder's first packet, its priming, lies before zero. Kept, it
    // would make the muxer shift every track by its length, and the screen
    // track's first picture would then last that much longer than the others
    // (no edit list in a fragmented file). Without it the sound still starts
    // at zero, faded in over its first frame.
    if (!track.video && packet->pts != AV_NOPTS_VALUE && packet->pts < 0) {
      av_packet_unref(packet);
      return true;
    }
    av_packet_rescale_ts(packet, track.encoder->time_base, track.stream->time_base);
    packet->stream_index = track.stream->index;
    std::unique_ptr<AVPacket, PacketDeleter> kept(av_packet_alloc());
    if (!kept) {
      set_failed(AVERROR(ENOMEM));
      return false;
    }
    av_packet_move_ref(kept.get(), packet);
    std::lock_guard lock(mux_mutex_);
    track.waiting.push_back(std::move(kept));
    return write_in_order(false);
  }

  static double decode_seconds(const Track& track, const AVPacket& packet) {
    const std::int64_t t = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    return t == AV_NOPTS_VALUE ? -1e9 : static_cast<double>(t) * av_q2d(track.stream->time_base);
  }

  // Writes the earliest waiting packet for as long as every track has one
  // waiting (or, with `all`, until none is left). Under mux_mutex_.
  bool write_in_order(bool all) {
    for (;;) {
      std::optional<TrackId> earliest;
      double earliest_at = 0, newest_at = -1e9;
      bool one_empty = false;
      for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const Track& t = tracks_[i];
        if (t.waiting.empty()) {
          one_empty = true;
          continue;
        }
        const double at = decode_seconds(t, *t.waiting.front());
        newest_at = std::max(newest_at, decode_seconds(t, *t.waiting.back()));
        if (!earliest || at < earliest_at) {
          earliest = static_cast<TrackId>(i);
          earliest_at = at;
        }
      }
      if (!earliest) return true;
      if (one_empty && !all && newest_at - earliest_at < kInterleaveWait) return true;
      Track& track = tracks_[*earliest];
      std::unique_ptr<AVPacket, PacketDeleter> packet = std::move(track.waiting.front());
      track.waiting.pop_front();
      if (!write_to_file(*earliest, packet.get())) return false;
    }
  }

  bool write_to_file(TrackId id, AVPacket* packet) {
    // The screen track's key frames open the fragments, so every fragment on
    // disk decodes on its own.
    if (id == 0 && (packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE) {
      const double at = static_cast<double>(packet->pts) * av_q2d(tracks_[id].stream->time_base);
      if (at >= next_fragment_) {
        if (int rc = av_write_frame(format_.get(), nullptr); rc < 0) {
          set_failed(rc);
          return false;
        }
        avio_flush(format_->pb);
        next_fragment_ += kFragment;
      }
    }
    if (int rc = av_write_frame(format_.get(), packet); rc < 0) {
      set_failed(rc);
      return false;
    }
    return true;
  }

  // The sound up to the screen's end and the FIFO's rest, then the encoder's delay.
  void flush_encoder(TrackId id) {
    if (failed()) return;
    if (!tracks_[id].video) {
      Track& track = tracks_[id];
      if (!track.next_audio_pts) track.next_audio_pts = 0;
      std::optional<MediaTime> screen_end;
      {
        std::lock_guard lock(mutex_);
        screen_end = screen_end_;
      }
      const MediaTime end = screen_end ? screen_end->convert_scale(kSampleRate) : MediaTime::invalid();
      if (end.is_numeric() && end.value > sound_end(track) && !write_silence(id, end.value - sound_end(track))) return;
      drain_fifo(id, true);
    }
    if (!failed()) send(id, nullptr);
  }

  // After every worker has flushed: the rest of the packets, the trailer.
  void finish() {
    std::lock_guard mux(mux_mutex_);
    if (!failed()) write_in_order(true);
    if (!failed()) {
      if (int rc = av_write_trailer(format_.get()); rc < 0) set_failed(rc);
    }
    if (format_->pb != nullptr) {
      avio_flush(format_->pb);
      if (format_->pb->error < 0) set_failed(format_->pb->error);
      avio_closep(&format_->pb);
    }
    std::lock_guard lock(mutex_);
    if (status_ == MediaWriterStatus::writing) status_ = MediaWriterStatus::completed;
  }

  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  const std::string path_;
  std::vector<Track> tracks_;  // fixed once writing starts
  bool started_ = false;       // set on the caller's thread before the encoder thread exists
  double next_forced_key_ = kFirstFragment;  // the screen track's worker only

  // Taken before mutex_ when both are needed.
  std::mutex mux_mutex_;  // guards format_'s writing, every track's `waiting`, next_fragment_
  double next_fragment_ = kFirstFragment;

  mutable std::mutex mutex_;  // guards status_, error_, jobs_, queued_, observer_, stopping_, finishing_, ...
  std::condition_variable wake_;
  MediaWriterStatus status_ = MediaWriterStatus::unknown;
  std::optional<MediaWriterError> error_;
  std::vector<std::deque<Job>> jobs_;  // per track
  std::vector<std::int64_t> queued_;  // per track: frames, or sound frames
  std::vector<std::int64_t> queued_pictures_;  // per picture track: runs of one picture among the frames
  std::function<void()> observer_;
  std::optional<MediaTime> screen_end_;  // where the last picture handed in ends
  bool stopping_ = false;
  bool finishing_ = false;
  std::function<void()> completion_;
  std::size_t workers_running_ = 0;
  std::vector<std::thread> threads_;  // per track, made once writing starts
};

}  // namespace

std::expected<std::unique_ptr<recording::MediaWriter>, MediaWriterError> open_ffmpeg_media_writer(
    const std::string& path) {
  // libx264 prints its banner and statistics through libav's log for every
  // segment: in a recorder with hundreds of segments that is what fills the
  // standard error that velmora keeps. Nothing of libav's log is wanted.
  av_log_set_level(AV_LOG_QUIET);
  // The file is made here, exclusively and private to the user, before the
  // muxer opens it by name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(ffmpeg_error(AVERROR(errno)));
  ::close(fd);
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()); rc < 0 || raw == nullptr) {
    ::unlink(path.c_str());
    return std::unexpected(ffmpeg_error(rc < 0 ? rc : AVERROR(ENOMEM)));
  }
  std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);
  // "file:" keeps a colon in the path from being read as a protocol name.
  if (int rc = avio_open(&format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE); rc < 0) {
    ::unlink(path.c_str());
    return std::unexpected(ffmpeg_error(rc));
  }
  return std::make_unique<FfmpegMediaWriter>(std::move(format), path);
}

}  // namespace velmora::native::linux_platform
