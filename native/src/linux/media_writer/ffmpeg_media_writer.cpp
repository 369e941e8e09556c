#include "linux/media_writer/ffmpeg_media_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/media/av_handles.h"
#include "linux/media_writer/ffmpeg_fragment_muxer.h"
#include "linux/media_writer/ffmpeg_picture_renderer.h"
#include "linux/media_writer/ffmpeg_track_encoders.h"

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
// Sound comes in pieces of 20 ms or more, and on a busy machine a source or
// the writer's queue hands over seconds of it at once; a sound track takes as
// much as the muxer may hold back for interleaving before it asks the caller
// to hold back (the caller holds back at most half a second).
constexpr std::int64_t kSoundQueueFrames = 5 * kSoundSampleRate;
// 40 ms: two AAC frames.
constexpr std::int64_t kSoundSlack = kSoundSampleRate / 25;
constexpr std::int64_t kSilenceChunk = 4096;

// Every track is encoded on a thread of its own: a sound sample must never
// wait behind the pictures queued for the video encoder, nor behind the other
// sound track, or a busy machine would hold back more sound than a lane may keep.

MediaWriterError ffmpeg_error(int code) {
  MediaWriterError e{"FFmpeg", code, std::nullopt};
  // AVERROR(e) is -e for system errors; FFmpeg's own codes are tags far beyond errno's range.
  if (code < 0 && code > -4096) e.underlying = std::pair<std::string, std::int64_t>{"POSIX", -code};
  return e;
}

struct ResamplerFreer {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFreer {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

struct Track {
  bool video = false;
  media::CodecContext encoder;
  // Rendering, on the segment writer's queue only.
  std::optional<FfmpegPictureRenderer> renderer;
  // Audio, on the track's worker only.
  std::unique_ptr<SwrContext, ResamplerFreer> resampler;
  std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
  std::optional<std::int64_t> next_audio_pts;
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
  FfmpegMediaWriter(FfmpegFragmentMuxer::Output output, std::string path)
      : muxer_(std::move(output)), path_(std::move(path)) {}

  // A writer that never started leaves no file behind, as if it had never
  // been made; one that started keeps what it wrote.
  ~FfmpegMediaWriter() override {
    stop_thread();
    if (!started_ && status() == MediaWriterStatus::unknown) {
      muxer_.abandon();
      ::unlink(path_.c_str());
    }
  }

  std::optional<TrackId> add_video_track(const recording::VideoTrackSettings& s) override {
    if (started_) return std::nullopt;
    media::CodecContext enc = open_video_encoder(s, muxer_.needs_global_header());
    if (!enc) return std::nullopt;
    Track track;
    track.video = true;
    track.renderer.emplace(enc->width, enc->height);
    AVStream* stream = add_stream(track, std::move(enc));
    if (stream == nullptr) return std::nullopt;
    if (s.codec == recording::VideoCodec::hevc) stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    tracks_.push_back(std::move(track));
    return static_cast<TrackId>(tracks_.size() - 1);
  }

  std::optional<TrackId> add_audio_track() override {
    if (started_) return std::nullopt;
    media::CodecContext enc = open_audio_encoder(muxer_.needs_global_header());
    if (!enc) return std::nullopt;
    Track track;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &enc->ch_layout, AV_SAMPLE_FMT_FLTP, kSoundSampleRate, &enc->ch_layout,
                            AV_SAMPLE_FMT_FLT, kSoundSampleRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      return std::nullopt;
    }
    track.resampler.reset(swr);
    track.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kSoundChannels, enc->frame_size * 4));
    if (!track.fifo || add_stream(track, std::move(enc)) == nullptr) return std::nullopt;
    tracks_.push_back(std::move(track));
    return static_cast<TrackId>(tracks_.size() - 1);
  }

  bool start_writing() override {
    if (started_ || tracks_.empty()) return false;
    if (int rc = muxer_.write_header(); rc < 0) {
      set_failed(rc);
      return false;
    }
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
    if (!valid(id) || !tracks_[id].video) return nullptr;
    return tracks_[id].renderer->render(image);
  }

  bool is_ready(TrackId id) const override {
    std::lock_guard lock(mutex_);
    return started_ && status_ == MediaWriterStatus::writing && valid(id) && has_room(id);
  }

  bool append_picture(TrackId id, const MediaPicturePtr& picture, const MediaTime& pts) override {
    if (!valid(id) || !tracks_[id].video || dynamic_cast<const FfmpegPicture*>(picture.get()) == nullptr) return false;
    return enqueue(Job{Job::Kind::picture, id, picture, nullptr, pts});
  }

  bool append_audio(TrackId id, const AudioBufferPtr& buffer, const MediaTime& pts) override {
    if (!valid(id) || tracks_[id].video || !buffer || buffer->channels != kSoundChannels ||
        buffer->sample_rate != kSoundSampleRate)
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
    muxer_.abandon();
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

  AVStream* add_stream(Track& track, media::CodecContext enc) {
    AVStream* stream = muxer_.add_stream(*enc);
    if (stream == nullptr) return nullptr;
    track.encoder = std::move(enc);
    return stream;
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
    const auto* picture = static_cast<const FfmpegPicture*>(job.picture.get());
    media::Frame frame(av_frame_clone(picture->frame.get()));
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
      while (next_forced_key_ <= at) next_forced_key_ += FfmpegFragmentMuxer::fragment_length;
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
    const MediaTime start = job.pts.convert_scale(kSoundSampleRate);
    if (!start.is_numeric()) return set_failed(AVERROR(EINVAL));
    if (!track.next_audio_pts) track.next_audio_pts = 0;
    const int frames = static_cast<int>(job.audio->frame_count());
    const std::int64_t gap = start.value - sound_end(track);
    int skipped = 0;
    if (gap > kSoundSlack && !write_silence(job.track, gap)) return;
    if (gap < -kSoundSlack) skipped = static_cast<int>(std::min<std::int64_t>(frames, -gap));
    if (skipped == frames) return;
    std::vector<std::uint8_t*> planes(kSoundChannels);
    std::vector<std::vector<float>> planar(kSoundChannels, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int c = 0; c < kSoundChannels; ++c) planes[c] = reinterpret_cast<std::uint8_t*>(planar[c].data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(job.audio->samples.data());
    const int converted = swr_convert(track.resampler.get(), planes.data(), frames, &in, frames);
    if (converted < 0) return set_failed(converted);
    if (converted <= skipped) return;
    for (int c = 0; c < kSoundChannels; ++c) planes[c] += static_cast<std::ptrdiff_t>(skipped) * sizeof(float);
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
    std::vector<void*> planes(kSoundChannels, const_cast<float*>(zeros.data()));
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
      media::Frame frame(av_frame_alloc());
      if (!frame) return set_failed(AVERROR(ENOMEM));
      frame->nb_samples = n;
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = kSoundSampleRate;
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
    media::Packet packet(av_packet_alloc());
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
    if (int rc = muxer_.write(id, packet); rc < 0) {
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
      const MediaTime end = screen_end ? screen_end->convert_scale(kSoundSampleRate) : MediaTime::invalid();
      if (end.is_numeric() && end.value > sound_end(track) && !write_silence(id, end.value - sound_end(track))) return;
      drain_fifo(id, true);
    }
    if (!failed()) send(id, nullptr);
  }

  // After every worker has flushed: the rest of the packets, the trailer.
  void finish() {
    if (!failed()) {
      if (int rc = muxer_.write_rest(); rc < 0) set_failed(rc);
    }
    if (!failed()) {
      if (int rc = muxer_.write_trailer(); rc < 0) set_failed(rc);
    }
    if (int rc = muxer_.close_file(); rc < 0) set_failed(rc);
    std::lock_guard lock(mutex_);
    if (status_ == MediaWriterStatus::writing) status_ = MediaWriterStatus::completed;
  }

  FfmpegFragmentMuxer muxer_;  // first: the file outlives the tracks that write to it
  const std::string path_;
  std::vector<Track> tracks_;  // fixed once writing starts
  bool started_ = false;       // set on the caller's thread before the encoder thread exists
  double next_forced_key_ = FfmpegFragmentMuxer::first_fragment;  // the screen track's worker only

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
  FfmpegFragmentMuxer::Output format(raw);
  // "file:" keeps a colon in the path from being read as a protocol name.
  if (int rc = avio_open(&format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE); rc < 0) {
    ::unlink(path.c_str());
    return std::unexpected(ffmpeg_error(rc));
  }
  return std::make_unique<FfmpegMediaWriter>(std::move(format), path);
}

}  // namespace velmora::native::linux_platform
