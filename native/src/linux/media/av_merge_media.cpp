#include "linux/media/av_merge_media.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "linux/file_clone.h"
#include "linux/media/av_handles.h"
#include "linux/media/av_merge_io.h"
#include "linux/media/av_merge_reencode.h"
#include "linux/media/av_stream_info.h"

extern "C" {
#include <libavutil/avutil.h>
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

bool same_parameters(const AVCodecParameters* a, const AVCodecParameters* b) {
  if (a->codec_id != b->codec_id || a->codec_tag != b->codec_tag || a->width != b->width ||
      a->height != b->height || a->sample_rate != b->sample_rate ||
      a->ch_layout.nb_channels != b->ch_layout.nb_channels || a->format != b->format ||
      a->extradata_size != b->extradata_size)
    return false;
  return a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0;
}

// One open file of a slot and the output tracks it feeds.
struct SlotFile {
  FormatInput input;
  std::map<int, std::size_t> track_of_stream;  // input stream -> output track
  Packet next{av_packet_alloc()};
  bool ended = false;
};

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

}  // namespace

std::expected<MediaFileInfo, MergeMediaError> AvMergeMedia::inspect(const std::string& path) const {
  auto input = open_merge_input(path);
  if (!input) return std::unexpected(input.error());
  MediaFileInfo out;
  if (auto end = longest_end_micros(input->get())) out.duration_seconds = static_cast<double>(*end) / AV_TIME_BASE;
  for (unsigned i = 0; i < (*input)->nb_streams; ++i) out.streams.push_back(stream_info((*input)->streams[i]));
  return out;
}

std::expected<void, MergeMediaError> AvMergeMedia::join(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                        int fd) const {
  if (slots.empty() || slots.front().picks.empty()) return std::unexpected(MergeMediaError::missingTrack);
  const std::size_t tracks = slots.front().picks.size();

  auto output = MergeOutput::create(container, fd);
  if (!output) return std::unexpected(output.error());
  AVFormatContext* out = (*output)->format();

  std::vector<const AVCodecParameters*> first_parameters;
  std::vector<FormatInput> first_inputs;  // kept open so the parameters stay valid
  std::vector<std::int64_t> last_dts(tracks, std::numeric_limits<std::int64_t>::min());
  std::int64_t cursor = 0;  // microseconds

  for (std::size_t slot_index = 0; slot_index < slots.size(); ++slot_index) {
    const JoinSlot& slot = slots[slot_index];
    if (slot.picks.size() != tracks) return std::unexpected(MergeMediaError::missingTrack);
    std::vector<SlotFile> files;
    std::map<std::string, std::size_t> file_of_path;
    std::vector<std::pair<std::size_t, int>> source(tracks);  // file, stream
    for (std::size_t j = 0; j < tracks; ++j) {
      const auto& pick = slot.picks[j];
      auto [it, added] = file_of_path.try_emplace(pick.path, files.size());
      if (added) {
        auto input = open_merge_input(pick.path, cancelled_.get());
        if (!input) return std::unexpected(input.error());
        files.emplace_back().input = std::move(*input);
      }
      SlotFile& file = files[it->second];
      const int stream = find_stream(file.input.get(), pick.kind, pick.index);
      if (stream < 0 || file.track_of_stream.contains(stream)) return std::unexpected(MergeMediaError::missingTrack);
      file.track_of_stream[stream] = j;
      source[j] = {it->second, stream};
    }
    const auto slot_length = longest_end_micros(files[source[0].first].input.get());
    if (!slot_length || *slot_length <= 0) return std::unexpected(MergeMediaError::emptySlot);

    for (std::size_t j = 0; j < tracks; ++j) {
      const AVStream* in = files[source[j].first].input->streams[source[j].second];
      if (slot_index == 0) {
        AVStream* s = avformat_new_stream(out, nullptr);
        if (s == nullptr || avcodec_parameters_copy(s->codecpar, in->codecpar) < 0)
          return std::unexpected(MergeMediaError::writeFailed);
        // Video keeps its sample entry (hvc1 rather than the muxer's hev1); audio takes the muxer's.
        if (in->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) s->codecpar->codec_tag = 0;
        s->time_base = in->time_base;
        std::size_t size = 0;
        if (const std::uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
          std::uint8_t* copy = av_stream_new_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, size);
          if (copy == nullptr) return std::unexpected(MergeMediaError::writeFailed);
          std::memcpy(copy, matrix, size);
        }
        first_parameters.push_back(in->codecpar);
      } else if (!same_parameters(first_parameters[j], in->codecpar)) {
        return std::unexpected(MergeMediaError::parametersDiffer);
      }
    }
    if (slot_index == 0 && avformat_write_header(out, nullptr) < 0)
      return std::unexpected(MergeMediaError::writeFailed);

    std::vector<bool> track_stopped(tracks, false);
    for (auto& f : files) advance(f);
    for (;;) {
      if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
      // The file whose waiting packet comes first, so the output interleaves.
      SlotFile* pick = nullptr;
      std::int64_t pick_at = 0;
      for (auto& f : files) {
        if (f.ended) continue;
        const AVStream* s = f.input->streams[f.next->stream_index];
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
      const AVStream* o = out->streams[j];
      // A damaged packet ends its track in this slot: what follows cannot decode.
      if ((pkt->flags & AV_PKT_FLAG_CORRUPT) != 0 || pkt->pts == AV_NOPTS_VALUE) track_stopped[j] = true;
      // Video counts from the segment's own zero; audio from where its track begins.
      const std::int64_t origin = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : stream_start(in);
      if (!track_stopped[j] && av_rescale_q(pkt->pts - origin, in->time_base, kMicros) < *slot_length) {
        const std::int64_t shift = av_rescale_q(cursor, kMicros, o->time_base);
        const std::int64_t pts = av_rescale_q(pkt->pts - origin, in->time_base, o->time_base) + shift;
        std::int64_t dts =
            pkt->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(pkt->dts - origin, in->time_base, o->time_base) + shift;
        if (dts <= last_dts[j]) dts = last_dts[j] + 1;
        pkt->pts = std::max(pts, dts);
        pkt->dts = dts;
        pkt->duration = av_rescale_q(pkt->duration, in->time_base, o->time_base);
        pkt->stream_index = static_cast<int>(j);
        pkt->pos = -1;
        last_dts[j] = dts;
        if (av_interleaved_write_frame(out, pkt) < 0) return std::unexpected(MergeMediaError::writeFailed);
      }
      advance(*pick);
    }
    cursor += *slot_length;
    if (slot_index == 0) {
      for (auto& f : files) first_inputs.push_back(std::move(f.input));
    }
  }
  // An interrupted read looks like the end of its file: never finish that one.
  if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
  return (*output)->finish();
}

std::expected<void, MergeMediaError> AvMergeMedia::reencode(const std::vector<JoinSlot>& slots, JoinContainer container,
                                                            int fd) const {
  // The fallback is not interrupted midway; a stop cancelled meanwhile still
  // fails it, and the merger removes what it wrote.
  if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
  auto written = reencode_join(slots, container, fd);
  if (cancelled()) return std::unexpected(MergeMediaError::writeFailed);
  return written;
}

bool AvMergeMedia::clone_file(int from, int to) const { return clone_or_copy_file(from, to); }

}  // namespace velmora::native::linux_platform::media
