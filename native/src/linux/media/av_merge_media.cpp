/*
 * Joins segments into one MP4 or M4A, slot after slot on one clock, copying the packets of a track
 * whose stream parameters match in every slot and encoding the others again. The first slot
 * defines the output tracks, and the header is written before any packet. Each slot's files are
 * then read in time order, its packets going to the muxer or to their track's re-encoder, and the
 * clock moves on by the slot's length. Cancelling makes the join fail before the trailer is
 * written.
 */
#include "linux/media/av_merge_media.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "core/file_clone.h"
#include "core/log.h"
#include "linux/media/av_handles.h"
#include "linux/media/av_merge_io.h"
#include "linux/media/av_merge_reencode.h"
#include "linux/media/av_stream_info.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace velmora::native::linux_platform::media {

using native::media::StreamKind;
using recording::JoinContainer;
using recording::JoinSlot;
using recording::MediaFileInfo;
using recording::MediaStreamInfo;
using recording::MergeMediaError;

namespace {

// What a stream copy needs to hold: a track written with one sample entry plays
// only when every segment's samples were made with the same parameters.
bool same_parameters(const AVCodecParameters* a, const AVCodecParameters* b) {
  if (a->codec_type != b->codec_type || a->codec_id != b->codec_id || a->codec_tag != b->codec_tag ||
      a->format != b->format || a->profile != b->profile || a->level != b->level || a->width != b->width ||
      a->height != b->height || av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) != 0 ||
      a->field_order != b->field_order || a->color_range != b->color_range ||
      a->color_primaries != b->color_primaries || a->color_trc != b->color_trc ||
      a->color_space != b->color_space || a->chroma_location != b->chroma_location ||
      a->video_delay != b->video_delay || a->bits_per_coded_sample != b->bits_per_coded_sample ||
      a->sample_rate != b->sample_rate || av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0 ||
      a->extradata_size != b->extradata_size)
    return false;
  // The sizes are equal by now, so the comparison stays within both buffers; an empty one is
  // settled first because its pointer may be null.
  return a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0;
}

// One open file of a slot and the output tracks it feeds.
struct SlotFile {
  MergeInput input;
  std::map<int, std::size_t> track_of_stream;  // input stream -> output track
  // One packet of lookahead, which the join compares across the slot's files to choose the
  // earliest.
  Packet next{av_packet_alloc()};
  bool ended = false;
};

// A slot's files, each opened once however many of its tracks the slot takes.
struct OpenSlot {
  std::vector<SlotFile> files;
  std::vector<std::pair<std::size_t, int>> source;  // per output track: file, stream
  std::int64_t length = 0;                          // microseconds, the length of the first pick's file

  // The stream belongs to the slot's input, so the pointer is valid only while that slot is open.
  const AVStream* stream(std::size_t track) const {
    return files[source[track].first].input->streams[source[track].second];
  }
};

// Picks of a.mp4 video, a.mp4 audio and b.m4a audio open two files; with the video as stream 0 and
// the audio as stream 1 of a.mp4, source becomes {0,0}, {0,1}, {1,0}.
std::expected<OpenSlot, MergeMediaError> open_slot(const JoinSlot& slot, std::size_t tracks,
                                                   const std::atomic<bool>* cancelled) {
  if (slot.picks.size() != tracks) return std::unexpected(MergeMediaError::missingTrack);
  OpenSlot open;
  std::map<std::string, std::size_t> file_of_path;
  open.source.resize(tracks);
  for (std::size_t j = 0; j < tracks; ++j) {
    const auto& pick = slot.picks[j];
    // For a new path the stored value is the index its file is about to take; a known path keeps
    // its earlier index.
    auto [it, added] = file_of_path.try_emplace(pick.path, open.files.size());
    if (added) {
      auto input = open_merge_input(pick.path, cancelled);
      if (!input) return std::unexpected(input.error());
      open.files.emplace_back().input = std::move(*input);
    }
    // Taken after the insertion above, which may move the vector's elements.
    SlotFile& file = open.files[it->second];
    const int stream = find_stream(file.input.get(), pick.kind, pick.index);
    // One input stream can feed only one output track, so picking it twice is refused like a
    // missing one.
    if (stream < 0 || file.track_of_stream.contains(stream)) return std::unexpected(MergeMediaError::missingTrack);
    file.track_of_stream[stream] = j;
    open.source[j] = {it->second, stream};
  }
  // The first track's file sets the length for the whole slot: longer tracks are cut to it, and
  // shorter ones leave a gap.
  const auto length = longest_end_micros(open.files[open.source[0].first].input.get());
  if (!length || *length <= 0) return std::unexpected(MergeMediaError::emptySlot);
  open.length = *length;
  // The demuxer then skips the samples of every other track instead of reading them.
  for (auto& f : open.files)
    for (unsigned i = 0; i < f.input->nb_streams; ++i)
      if (!f.track_of_stream.contains(static_cast<int>(i))) f.input->streams[i]->discard = AVDISCARD_ALL;
  return open;
}

// Leaves the next packet of a wanted stream in `next`, or sets `ended`. The join goes by `ended`,
// so it can ignore the result.
bool advance(SlotFile& f) {
  while (!f.ended) {
    av_packet_unref(f.next.get());
    // A read error is a file cut short by a killed writer: what came before it stands.
    if (av_read_frame(f.input.get(), f.next.get()) < 0) {
      f.ended = true;
      break;
    }
    if (f.track_of_stream.contains(f.next->stream_index)) return true;
  }
  return false;
}

// Which output tracks must be encoded again: those whose streams in some slot
// differ from the first slot's. Every later slot is opened once for its headers.
std::expected<std::vector<bool>, MergeMediaError> tracks_to_reencode(const std::vector<JoinSlot>& slots,
                                                                     const OpenSlot& first,
                                                                     const std::atomic<bool>* cancelled) {
  const std::size_t tracks = first.source.size();
  std::vector<bool> differ(tracks, false);
  for (std::size_t i = 1; i < slots.size(); ++i) {
    // Closed again at the end of each round, so only one later slot is open at a time beside the
    // first. A missing track or an empty slot is found here, before any output is made.
    auto later = open_slot(slots[i], tracks, cancelled);
    if (!later) return std::unexpected(later.error());
    // Comparing with the first slot is enough: streams that all equal the first also equal each
    // other.
    for (std::size_t j = 0; j < tracks; ++j)
      if (!same_parameters(first.stream(j)->codecpar, later->stream(j)->codecpar)) differ[j] = true;
  }
  return differ;
}

}  // namespace

std::expected<MediaFileInfo, MergeMediaError> AvMergeMedia::inspect(const std::string& path) const {
  // No cancel flag is passed, so this read cannot be interrupted through the object.
  auto input = open_merge_input(path);
  if (!input) return std::unexpected(input.error());
  MediaFileInfo out;
  if (auto end = longest_end_micros(input->get())) out.duration_seconds = static_cast<double>(*end) / AV_TIME_BASE;
  for (unsigned i = 0; i < (*input)->nb_streams; ++i) out.streams.push_back(stream_info((*input)->streams[i]));
  return out;
}

std::expected<void, MergeMediaError> AvMergeMedia::join(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                        int fd) const {
  return write_join(slots, container, fd, false);
}

std::expected<void, MergeMediaError> AvMergeMedia::reencode(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                            int fd) const {
  return write_join(slots, container, fd, true);
}

std::expected<void, MergeMediaError> AvMergeMedia::write_join(const std::vector<JoinSlot>& slots,
                                                              JoinContainer container, int fd,
                                                              bool reencode_every_track) const {
  // Must come first, since the track count is taken from the first slot's picks; open_slot then
  // holds every slot to that count.
  if (slots.empty() || slots.front().picks.empty()) return std::unexpected(MergeMediaError::missingTrack);
  const std::size_t tracks = slots.front().picks.size();
  auto first = open_slot(slots.front(), tracks, cancelled_.get());
  if (!first) return std::unexpected(first.error());
  // When every track is encoded again there is nothing to compare, so later slots are first opened
  // when their turn comes.
  std::vector<bool> reencoded(tracks, true);
  if (!reencode_every_track) {
    auto differ = tracks_to_reencode(slots, *first, cancelled_.get());
    if (!differ) return std::unexpected(differ.error());
    reencoded = std::move(*differ);
  }

  auto output = MergeOutput::create(container, fd);
  if (!output) return std::unexpected(output.error());
  AVFormatContext* out = (*output)->format();
  // An empty entry marks a copied track. Declared after the output, the encoders are destroyed
  // before the format context they were created with.
  std::vector<std::unique_ptr<TrackReencoder>> encoders(tracks);
  std::vector<std::int64_t> last_dts(tracks, std::numeric_limits<std::int64_t>::min());  // of the copied tracks
  for (std::size_t j = 0; j < tracks; ++j) {
    const AVStream* in = first->stream(j);
    if (reencoded[j]) {
      auto encoder = TrackReencoder::create(in, out);
      if (!encoder) return std::unexpected(encoder.error());
      encoders[j] = std::move(*encoder);
      continue;
    }
    // Tracks are added in pick order, because the copy below finds its stream as out->streams[j].
    AVStream* s = avformat_new_stream(out, nullptr);
    if (s == nullptr || avcodec_parameters_copy(s->codecpar, in->codecpar) < 0)
      return std::unexpected(MergeMediaError::writeFailed);
    // Video keeps its sample entry (hvc1 rather than the muxer's hev1); audio takes the muxer's.
    if (in->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) s->codecpar->codec_tag = 0;
    // Only a request: writing the header may change it, which is why the copy below rescales to
    // the output stream's time base.
    s->time_base = in->time_base;
    std::size_t size = 0;
    // The display matrix is side data of the stream, not part of the copied codec parameters;
    // without it rotated video would lose its orientation.
    if (const std::uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
      std::uint8_t* copy = av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, size);
      if (copy == nullptr) return std::unexpected(MergeMediaError::writeFailed);
      std::memcpy(copy, matrix, size);
    }
  }
  if (avformat_write_header(out, nullptr) < 0) return std::unexpected(MergeMediaError::writeFailed);

  // The first slot is still open and unread, so it is used as it is.
  OpenSlot slot = std::move(*first);
  std::int64_t cursor = 0;  // microseconds
  for (std::size_t slot_index = 0; slot_index < slots.size(); ++slot_index) {
    if (slot_index > 0) {
      auto opened = open_slot(slots[slot_index], tracks, cancelled_.get());
      if (!opened) return std::unexpected(opened.error());
      slot = std::move(*opened);
    }
    for (std::size_t j = 0; j < tracks; ++j) {
      if (!encoders[j]) continue;
      // Each encoder learns the slot's start and length before its first packet arrives.
      if (auto begun = encoders[j]->begin_slot(slot.stream(j), cursor, slot.length); !begun) return begun;
    }

    // Made anew for each slot, so damage costs a track only the rest of that slot.
    std::vector<bool> track_stopped(tracks, false);
    // Fills each file's lookahead; the loop below relies on every file either holding a packet or
    // being ended.
    for (auto& f : slot.files) advance(f);
    for (;;) {
      if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
      // The file whose waiting packet comes first, so the output interleaves.
      SlotFile* pick = nullptr;
      std::int64_t pick_at = 0;
      for (auto& f : slot.files) {
        if (f.ended) continue;
        const AVStream* s = f.input->streams[f.next->stream_index];
        // Decode time is preferred because packets are stored in that order. A packet with neither
        // time counts as 0, so it is taken early and stops its track.
        const std::int64_t ts = f.next->dts != AV_NOPTS_VALUE ? f.next->dts : f.next->pts;
        const std::int64_t at = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, s->time_base, kMicros);
        if (pick == nullptr || at < pick_at) {
          pick = &f;
          pick_at = at;
        }
      }
      if (pick == nullptr) break;
      AVPacket* pkt = pick->next.get();
      const std::size_t j = pick->track_of_stream.at(pkt->stream_index);
      const AVStream* in = pick->input->streams[pkt->stream_index];
      // A damaged packet ends its track in this slot: what follows cannot decode.
      if ((pkt->flags & AV_PKT_FLAG_CORRUPT) != 0 || pkt->pts == AV_NOPTS_VALUE) track_stopped[j] = true;
      if (!track_stopped[j] && encoders[j]) {
        if (auto fed = encoders[j]->feed(pkt); !fed) return fed;
      } else if (!track_stopped[j]) {
        const AVStream* o = out->streams[j];
        // Video counts from the segment's own zero; audio from where its track begins.
        const std::int64_t origin = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : stream_start(in);
        // A packet that starts at or past the slot's end is dropped. In a 5 s slot, audio starting
        // at tick 1024 of 1/48000 loses the packet at 241024: less its start it is at 240000,
        // exactly 5 s.
        if (av_rescale_q(pkt->pts - origin, in->time_base, kMicros) < slot.length) {
          // With the cursor at 5000000 microseconds and a 1/48000 time base the shift is 240000,
          // so audio that began at 1024 moves its packet at 2048 to 241024.
          const std::int64_t shift = av_rescale_q(cursor, kMicros, o->time_base);
          const std::int64_t pts = av_rescale_q(pkt->pts - origin, in->time_base, o->time_base) + shift;
          std::int64_t dts =
              pkt->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(pkt->dts - origin, in->time_base, o->time_base) + shift;
          // The muxer needs rising decode times, but a slot's first packets can fall at or before
          // the last one's: 240000 after 240100 becomes 240101.
          if (dts <= last_dts[j]) dts = last_dts[j] + 1;
          // Presentation may not come before decoding, so a raised decode time can push it along.
          pkt->pts = std::max(pts, dts);
          pkt->dts = dts;
          pkt->duration = av_rescale_q(pkt->duration, in->time_base, o->time_base);
          pkt->stream_index = static_cast<int>(j);
          pkt->pos = -1;
          last_dts[j] = dts;
          // The muxer takes over the packet's data and leaves the packet blank, ready to be filled
          // again.
          if (av_interleaved_write_frame(out, pkt) < 0) return std::unexpected(MergeMediaError::writeFailed);
        }
      }
      // Only the chosen file moves on; the others keep their waiting packets for the next
      // comparison.
      advance(*pick);
    }
    for (auto& encoder : encoders) {
      if (!encoder) continue;
      // Each encoder closes its slot before the cursor moves and the slot's files are replaced.
      if (auto ended = encoder->end_slot(); !ended) return ended;
    }
    // Moves by the full length even where a track ended early, so all tracks enter the next slot
    // together.
    cursor += slot.length;
  }
  // An interrupted read looks like the end of its file: never finish that one.
  if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
  // Encoders finish before the trailer, after which no packet can be added.
  for (auto& encoder : encoders) {
    if (!encoder) continue;
    if (auto finished = encoder->finish(); !finished) return finished;
  }
  return (*output)->finish();
}

bool AvMergeMedia::share_file(const std::string& from, const std::string& to) const {
  // A failure is logged and returned as false; no other way of copying is tried here.
  const auto shared = core::share_file(from, to);
  if (!shared) core::log::line("media-share-failed", {{"errno", std::to_string(shared.error())}});
  return shared.has_value();
}

}  // namespace velmora::native::linux_platform::media
