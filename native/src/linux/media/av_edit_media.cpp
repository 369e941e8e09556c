/*
 * Gives the edit export its media operations on FFmpeg: listing a source's streams, fetching still
 * frames, deciding whether clips can be cut without re-encoding, and writing the MP4 by rendering
 * or by packet copy. The listing and the copy check borrow one open demuxer through take_input and
 * hand it back with keep_input; copy takes it and lets it close, since it changes the discard
 * flags and read position. Both writers follow one order: add the streams, write the header, feed
 * packets, write out the remaining audio, finish. Clip times are in milliseconds from a stream's
 * start and are turned into that stream's ticks before they are compared with packets.
 */
#include "linux/media/av_edit_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <sys/stat.h>

#include "linux/media/av_audio_ahead.h"
#include "linux/media/av_edit_audio.h"
#include "linux/media/av_edit_output.h"
#include "linux/media/av_edit_video_stream.h"
#include "linux/media/av_stream_info.h"
#include "linux/media/av_video_feed.h"
#include "video_edit_exporter/export_audio_mix.h"

extern "C" {
#include <libavutil/log.h>
}

namespace velmora::native::linux_platform::media {
namespace {

using protocol::NativeFailure;
using protocol::NativeResult;
using protocol::VideoEditExportError;
using video_edit_exporter::BuiltComposition;
using video_edit_exporter::EditAsset;
using video_edit_exporter::EditVideoTrack;
using video_edit_exporter::VideoEditCompositionInsertion;

std::unexpected<NativeFailure> failed(VideoEditExportError e) { return std::unexpected(NativeFailure{e}); }

// FormatInput takes over the raw context as soon as it is open, so a failed probe still closes it;
// a failed avformat_open_input frees its own. The log level is set for the whole process, not just
// this input.
NativeResult<FormatInput> open_input(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return failed(VideoEditExportError::invalidMedia);
  FormatInput input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return failed(VideoEditExportError::invalidMedia);
  return input;
}

std::int64_t stream_start(const AVStream* s) { return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time; }

// Rounds to the nearest tick: 1500 ms in a 1/90000 time base is 135000. The result is a length
// from zero, so callers add stream_start to get a packet time.
std::int64_t to_ts(std::int64_t ms, const AVStream* s) { return av_rescale_q(ms, AVRational{1, 1000}, s->time_base); }

// Cover art is stored as a video stream with one attached picture, so it is passed over; -1 means
// no real video.
int first_video_stream(const AVFormatContext* input) {
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
      return static_cast<int>(i);
  return -1;
}

// The key frame at or before `ms` from the stream's start; none without one.
std::optional<std::int64_t> key_frame_at_or_before(AVStream* s, std::int64_t ms) {
  const std::int64_t ts = stream_start(s) + to_ts(ms, s);
  // Searches the demuxer's index and reads no packets. Backward picks the nearest key frame not
  // after `ts`, and a negative result means the index has none there.
  const int at = av_index_search_timestamp(s, ts, AVSEEK_FLAG_BACKWARD);
  if (at < 0) return std::nullopt;
  const AVIndexEntry* entry = avformat_index_get_entry(s, at);
  if (entry == nullptr || (entry->flags & AVINDEX_KEYFRAME) == 0) return std::nullopt;
  return entry->timestamp;
}

// The export's audio stream: the clips of every source audio track at their
// planned gains, rates and places, summed; none without audio.
NativeResult<std::unique_ptr<AvEditAudioTrack>> open_audio_mix(const std::string& path, const BuiltComposition& built,
                                                              AvMp4Output& output) {
  // A null pointer here is a success that means no audio, so callers test the pointer as well as
  // the result.
  if (built.audio_track_count <= 0) return std::unique_ptr<AvEditAudioTrack>{};
  std::vector<AudioTrackSource> sources;
  for (std::int64_t j = 0; j < built.audio_track_count; ++j) {
    AudioTrackSource source{j, {}};
    // Each source gets the same insertions in the same order, as AvEditAudioTrack::open requires;
    // between tracks, just the gain differs.
    for (std::size_t k = 0; k < built.plan.insertions.size(); ++k) {
      const auto& insertion = built.plan.insertions[k];
      source.clips.push_back({insertion.source_range,
                              {insertion.output_start_ms, insertion.output_duration_ms},
                              insertion.rate,
                              video_edit_exporter::clip_gain(built.plan, built.audio_mix, k, j)});
    }
    sources.push_back(std::move(source));
  }
  return AvEditAudioTrack::open(path, std::move(sources), output);
}

}  // namespace

// Without an identity, when stat fails, an input is neither reused nor kept.
std::optional<AvEditMedia::FileIdentity> AvEditMedia::identify(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The path counts too, so the same inode reached by another name is opened afresh.
bool AvEditMedia::same(const FileIdentity& a, const FileIdentity& b) {
  return a.path == b.path && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// The identity is read before the file is opened. If the file is replaced in between, the input
// carries the old identity, fails the next comparison and is reopened; read afterwards, it could
// label an old input as the new file.
NativeResult<AvEditMedia::Source> AvEditMedia::take_input(const std::string& path) const {
  Source source{identify(path), nullptr};
  {
    std::lock_guard lock(kept_mutex_);
    const bool reusable = source.identity && kept_identity_ && same(*kept_identity_, *source.identity);
    // The kept input leaves the cache whether or not it matches, so two calls can't read through
    // one context at once. One that doesn't match is closed as `kept` goes out of scope.
    kept_identity_.reset();
    FormatInput kept = std::move(kept_);
    if (reusable && kept) {
      source.input = std::move(kept);
      return source;
    }
  }
  // Probing is slow, so it runs after the lock is released.
  auto opened = open_input(path);
  if (!opened) return std::unexpected(opened.error());
  source.input = std::move(*opened);
  return source;
}

// Takes the input over for the next call and closes any it replaces. Callers must be done with
// pointers into it, as another thread may take it at once.
void AvEditMedia::keep_input(Source source) const {
  if (!source.identity) return;
  std::lock_guard lock(kept_mutex_);
  kept_identity_ = std::move(source.identity);
  kept_ = std::move(source.input);
}

NativeResult<EditAsset> AvEditMedia::open(const std::string& path) const {
  auto source = take_input(path);
  if (!source) return std::unexpected(source.error());
  EditAsset asset;
  asset.composable = true;
  const AVFormatContext* f = source->input.get();
  // The container's duration is in microseconds: 12,500,000 gives 12.5 seconds. An unknown or zero
  // one leaves the asset's default.
  if (f->duration != AV_NOPTS_VALUE && f->duration > 0) asset.duration_seconds = f->duration / double(AV_TIME_BASE);
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* s = f->streams[i];
    const auto type = s->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    if (avcodec_find_decoder(s->codecpar->codec_id) == nullptr) asset.composable = false;
    if (type == AVMEDIA_TYPE_AUDIO) {
      ++asset.audio_track_count;
      continue;
    }
    if ((s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    EditVideoTrack track;
    track.width = s->codecpar->width;
    track.height = s->codecpar->height;
    track.transform = stream_info(s).transform;
    // NaN marks an unknown frame rate, where dividing by a zero denominator would give a
    // misleading number.
    track.nominal_frame_rate =
        s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? av_q2d(s->avg_frame_rate) : std::nan("");
    // Falls back to the container's duration, then to 0. For example, 450000 ticks of 1/90000 give
    // 5000 ms.
    const std::int64_t duration =
        s->duration != AV_NOPTS_VALUE && s->duration > 0
            ? av_rescale_q(s->duration, s->time_base, AVRational{1, 1000})
            : (f->duration > 0 ? av_rescale(f->duration, 1000, AV_TIME_BASE) : 0);
    track.time_range = {0, duration};
    asset.video.push_back(track);
  }
  keep_input(std::move(*source));
  return asset;
}

NativeResult<std::map<std::int64_t, image::Image>> AvEditMedia::freeze_frames(
    const std::string& path, std::span<const std::int64_t> times_ms) const {
  std::map<std::int64_t, image::Image> frames;
  // Returns before the file is opened, so an empty request succeeds even for an unreadable path.
  if (times_ms.empty()) return frames;
  auto feed = AvVideoFeed::open(path, 0);
  if (!feed) return std::unexpected(feed.error());
  for (const std::int64_t t : times_ms) {
    // One time without its exact frame fails the whole request, so a returned map has a picture
    // for every time asked. A repeated time keeps its first picture.
    auto frame = (*feed)->exactly_at(t);
    if (!frame) return failed(VideoEditExportError::invalidMedia);
    frames.emplace(t, std::move(*frame));
  }
  return frames;
}

NativeResult<bool> AvEditMedia::can_copy_clips(const std::string& path,
                                               std::span<const VideoEditCompositionInsertion> clips) const {
  auto source = take_input(path);
  if (!source) return std::unexpected(source.error());
  const int video = first_video_stream(source->input.get());
  if (video < 0) return failed(VideoEditExportError::invalidMedia);
  AVStream* s = source->input->streams[video];
  // Frames shown out of decode order would make a cut at the clip's end
  // show a frame past it or drop one before it.
  bool copyable = s->codecpar->video_delay == 0;
  for (const auto& clip : clips) {
    if (!copyable) break;
    const auto key = key_frame_at_or_before(s, clip.source_range.start_ms);
    // In a 1/90000 time base a millisecond is 90 ticks: for a clip at 180000, a key frame at
    // 179950 is close enough and one at 177000 is not. The key frame is never later than the
    // clip's start, so the difference can't hide a late one.
    const std::int64_t wanted = stream_start(s) + to_ts(clip.source_range.start_ms, s);
    // Within a millisecond counts as on the clip's first frame.
    copyable = key && wanted - *key <= to_ts(1, s);
  }
  keep_input(std::move(*source));
  return copyable;
}

NativeResult<void> AvEditMedia::render(const video_edit_exporter::RenderJob& job,
                                       const video_edit_exporter::RenderTarget& target) const {
  const BuiltComposition& built = *job.composition;
  auto output = AvMp4Output::create(target.fd);
  if (!output) return std::unexpected(output.error());
  auto video = AvEditVideoStream::open(job, **output);
  if (!video) return std::unexpected(video.error());

  // Holds one track at most, and none when the composition has no audio. It is declared before
  // `ahead`, so the tracks outlive the workers that refer to them.
  std::vector<std::unique_ptr<AvEditAudioTrack>> audio;
  auto mix = open_audio_mix(job.source_path, built, **output);
  if (!mix) return std::unexpected(mix.error());
  if (*mix) audio.push_back(std::move(*mix));
  if (auto header = (*output)->write_header(); !header) return header;

  // Each track encodes on its own thread; this one muxes.
  std::vector<std::unique_ptr<AvAudioAhead>> ahead;
  for (auto& track : audio) ahead.push_back(std::make_unique<AvAudioAhead>(*track));
  // The video stream calls this with a frame's time before encoding that frame, which keeps audio
  // and video close together in the muxer. A failure here ends the video loop.
  const auto produce_audio = [&](std::int64_t output_ms) -> NativeResult<void> {
    for (auto& track : ahead)
      if (auto done = track->write_until(output_ms, **output); !done) return done;
    return {};
  };
  if (auto frames = (*video)->write_frames(produce_audio); !frames) return frames;
  // Audio can run past the last frame's start, so the rest goes in before the trailer closes the
  // file.
  for (auto& track : ahead)
    if (auto done = track->write_rest(**output); !done) return done;
  return (*output)->finish();
}

NativeResult<void> AvEditMedia::copy(const std::string& source_path, const BuiltComposition& built,
                                     const video_edit_exporter::RenderTarget& target) const {
  auto source = take_input(source_path);
  if (!source) return std::unexpected(source.error());
  AVFormatContext* in = source->input.get();
  const int video = first_video_stream(in);
  if (video < 0) return failed(VideoEditExportError::invalidMedia);
  auto output = AvMp4Output::create(target.fd);
  if (!output) return std::unexpected(output.error());

  // Input stream index to output stream, each copied: the video first, then
  // a lone audio track. Several audio tracks give the mix of them in their
  // place, encoded as the copy goes (the samples of a mix are not any track's).
  std::vector<AVStream*> mapped(in->nb_streams, nullptr);
  std::vector<int> order{video};
  int audio_tracks = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    ++audio_tracks;
    if (built.audio_track_count == 1) order.push_back(static_cast<int>(i));
  }
  // The composition was built from an earlier look at the file; a different number of audio tracks
  // now means that its plan no longer fits.
  if (audio_tracks != built.audio_track_count) return failed(VideoEditExportError::invalidMedia);
  for (const int i : order) {
    const AVStream* s = in->streams[i];
    AVStream* out = avformat_new_stream((*output)->format(), nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, s->codecpar) < 0)
      return failed(VideoEditExportError::exportFailed);
    // A tag from the source's container may not be valid in MP4, so 0 lets the muxer choose. HEVC
    // is marked hvc1, the form Apple's players accept.
    out->codecpar->codec_tag = s->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
    out->time_base = s->time_base;
    std::size_t size = 0;
    // The rotation lives in stream side data, which the parameter copy above doesn't carry;
    // without it a turned recording would play unturned.
    if (const std::uint8_t* matrix = av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
      std::uint8_t* copied = av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, size);
      if (copied == nullptr) return failed(VideoEditExportError::exportFailed);
      std::memcpy(copied, matrix, size);
    }
    if (i != video) out->disposition = AV_DISPOSITION_DEFAULT;
    mapped[static_cast<std::size_t>(i)] = out;
  }
  std::unique_ptr<AvEditAudioTrack> mix;
  if (built.audio_track_count > 1) {
    auto opened = open_audio_mix(source_path, built, **output);
    if (!opened) return std::unexpected(opened.error());
    mix = std::move(*opened);
  }
  // Unmapped streams are dropped in the demuxer. With a mix these include the source's audio
  // tracks, which the mix reads through the path it was given.
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (mapped[i] == nullptr) in->streams[i]->discard = AVDISCARD_ALL;
  if (auto header = (*output)->write_header(); !header) return header;
  // The mix encodes on its own thread while this one copies the samples: its
  // AAC encoding is most of a pass-through export's work. The muxer orders
  // the packets by their times, so the file is the same either way.
  std::unique_ptr<AvAudioAhead> ahead = mix ? std::make_unique<AvAudioAhead>(*mix) : nullptr;

  // Kept across clips, by input stream index; the lowest value lets the first packet pass
  // unchanged.
  std::vector<std::int64_t> last_dts(in->nb_streams, std::numeric_limits<std::int64_t>::min());
  Packet packet(av_packet_alloc());
  if (!packet) return failed(VideoEditExportError::exportFailed);
  for (const auto& clip : built.plan.insertions) {
    AVStream* v = in->streams[video];
    const auto key = key_frame_at_or_before(v, clip.source_range.start_ms);
    // The copy has to begin on a key frame, since a decoder can't start on a frame that depends on
    // earlier ones.
    if (!key || av_seek_frame(in, video, *key, AVSEEK_FLAG_BACKWARD) < 0)
      return failed(VideoEditExportError::invalidMedia);
    // Streams interleave in chunks, so each is read until it passes the end.
    std::vector<bool> past_end(in->nb_streams, false);
    std::size_t streams_left = order.size();
    while (streams_left > 0) {
      const int r = av_read_frame(in, packet.get());
      // The end of the file also ends the clip, as a stream may have no packet past the clip's end
      // to count it off.
      if (r == AVERROR_EOF) break;
      if (r < 0) return failed(VideoEditExportError::invalidMedia);
      const std::size_t index = static_cast<std::size_t>(packet->stream_index);
      AVStream* out = index < mapped.size() ? mapped[index] : nullptr;
      const AVStream* s = out ? in->streams[index] : nullptr;
      if (out == nullptr || packet->pts == AV_NOPTS_VALUE) {
        av_packet_unref(packet.get());
        continue;
      }
      // Video counts from the key frame itself, which may lie just before the clip's start.
      // Measured from the nominal start, that key frame would be dropped below and the frames
      // after it could not be decoded.
      const std::int64_t first = static_cast<int>(index) == video ? *key : stream_start(s) + to_ts(clip.source_range.start_ms, s);
      const std::int64_t end = stream_start(s) + to_ts(clip.source_range.end_ms(), s);
      if (packet->pts >= end && !past_end[index]) {
        past_end[index] = true;
        --streams_left;
      }
      // An audio packet that runs past the clip's end is left out: its tail
      // would make the file longer than the plan.
      const bool is_video = static_cast<int>(index) == video;
      // With a clip end at 48000, a 1024-tick audio packet at 46976 ends on 47999 and stays; one
      // at 47104 ends on 48127 and is left out.
      const std::int64_t last = is_video ? packet->pts : packet->pts + std::max<std::int64_t>(packet->duration, 1) - 1;
      if (packet->pts < first || last >= end) {
        av_packet_unref(packet.get());
        continue;
      }
      // Moves the clip to its place in the output: with `first` at 450000 and an output start of
      // 2000 ms (180000 ticks of 1/90000), the shift is -270000, and a packet at 453000 lands on
      // 183000.
      const std::int64_t shift = to_ts(clip.output_start_ms, s) - first;
      packet->pts += shift;
      packet->dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts + shift;
      // The muxer needs rising decode times, and rounding at a join can break that: after 5000, a
      // packet at 4990 becomes 5001. The next line then keeps the display time from falling before
      // it.
      if (packet->dts <= last_dts[index]) packet->dts = last_dts[index] + 1;
      if (packet->pts < packet->dts) packet->pts = packet->dts;
      last_dts[index] = packet->dts;
      // Brings the mix up to this packet's time first, so the muxer needn't queue much video while
      // it waits for audio.
      if (ahead) {
        const std::int64_t at_ms = av_rescale_q(packet->pts, s->time_base, AVRational{1, 1000});
        if (auto mixed = ahead->write_until(at_ms, **output); !mixed) return mixed;
      }
      // Writing the header may have changed the output stream's time base, so times are converted
      // to the one now in force.
      av_packet_rescale_ts(packet.get(), s->time_base, out->time_base);
      packet->stream_index = out->index;
      packet->pos = -1;
      // The muxer takes the packet's reference, which leaves it blank for the next read without an
      // unref here.
      if (auto written = (*output)->write(packet.get()); !written) return written;
    }
  }
  if (ahead) {
    if (auto mixed = ahead->write_rest(**output); !mixed) return mixed;
  }
  return (*output)->finish();
}

}  // namespace velmora::native::linux_platform::media
