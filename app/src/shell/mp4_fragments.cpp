/*
 * Turns box bytes already in memory into sample lists: children splits a payload into boxes,
 * read_movie takes each track's time scale and defaults from the movie box, and read_fragment
 * applies them to one moof at a time. Box offsets are relative to the span passed in, so each
 * nested level is read against its own payload_of span, while sample offsets are places in the
 * file. Fragments must be passed in file order with the same next_time map, since a track that
 * states no time continues from there. Input that is malformed or not supported gives nullopt.
 */
#include "shell/mp4_fragments.h"

namespace velmora::shell::mp4_relayout {
namespace {

// More samples than a recorder's fragment ever holds (ten seconds of every
// track at any frame rate or sample rate it uses), so that the counts read
// from a file bound the work.
constexpr std::uint64_t kMaxFragmentSamples = 1u << 20;

}  // namespace

// The boxes inside `bytes` (a payload read into memory), offsets relative to it.
std::optional<std::vector<Box>> children(std::span<const std::uint8_t> bytes) {
  std::vector<Box> boxes;
  Cursor c(bytes);
  while (c.left() > 0) {
    const std::uint64_t start = c.at();
    std::uint64_t size = c.u32();
    const std::uint32_t type = c.u32();
    std::uint64_t header = 8;
    // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
    // span.
    if (size == 1) {
      size = c.u64();
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - start;
    }
    // The size counts the header too, so a smaller one would make the subtraction in the skip
    // below wrap. Comparing with the bytes after start avoids an addition that could overflow. One
    // to seven stray bytes at the end also fail here, as they cannot hold a header.
    if (!c.ok() || size < header || size > bytes.size() - start) return std::nullopt;
    boxes.push_back({type, start, start + header, start + size});
    c.skip(static_cast<std::size_t>(size - header));
  }
  return boxes;
}

// Returns the first match as a pointer into `boxes`, valid only while that vector lives unchanged.
const Box* find(const std::vector<Box>& boxes, std::uint32_t type) {
  for (const auto& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

// `box` must come from children() of these same bytes; its offsets are not checked again here.
std::span<const std::uint8_t> payload_of(std::span<const std::uint8_t> bytes, const Box& box) {
  return bytes.subspan(static_cast<std::size_t>(box.payload), static_cast<std::size_t>(box.end - box.payload));
}

// Tracks by id, from the movie box: their time scales and fragment defaults.
std::optional<std::map<std::uint32_t, TrackDefaults>> read_movie(std::span<const std::uint8_t> moov) {
  auto boxes = children(moov);
  if (!boxes) return std::nullopt;
  const Box* mvex = find(*boxes, fourcc("mvex"));
  if (mvex == nullptr) return std::nullopt;  // not fragmented
  std::map<std::uint32_t, TrackDefaults> tracks;
  for (const auto& trak : *boxes) {
    if (trak.type != fourcc("trak")) continue;
    const auto trak_bytes = payload_of(moov, trak);
    auto inside = children(trak_bytes);
    if (!inside) return std::nullopt;
    const Box* tkhd = find(*inside, fourcc("tkhd"));
    const Box* mdia = find(*inside, fourcc("mdia"));
    if (tkhd == nullptr || mdia == nullptr) return std::nullopt;
    Cursor t(payload_of(trak_bytes, *tkhd));
    const int version = static_cast<int>(t.uint(1));
    t.skip(3);
    // Steps over the creation and modification times, 8 bytes each in version 1 and 4 each
    // otherwise, to reach the track id.
    t.skip(version == 1 ? 16 : 8);
    const std::uint32_t id = t.u32();
    const auto mdia_bytes = payload_of(trak_bytes, *mdia);
    auto media = children(mdia_bytes);
    if (!t.ok() || !media) return std::nullopt;
    const Box* mdhd = find(*media, fourcc("mdhd"));
    if (mdhd == nullptr) return std::nullopt;
    Cursor m(payload_of(mdia_bytes, *mdhd));
    const int mversion = static_cast<int>(m.uint(1));
    m.skip(3);
    m.skip(mversion == 1 ? 16 : 8);
    const std::uint32_t timescale = m.u32();
    // plan divides by the time scale, so zero is refused here. A repeated id would merge two
    // tracks into one entry.
    if (!m.ok() || timescale == 0 || tracks.contains(id)) return std::nullopt;
    // Only a movie whose tracks list no samples of their own: every sample is
    // in the fragments.
    const Box* minf = find(*media, fourcc("minf"));
    if (minf == nullptr) return std::nullopt;
    const auto minf_bytes = payload_of(mdia_bytes, *minf);
    auto info = children(minf_bytes);
    const Box* stbl = info ? find(*info, fourcc("stbl")) : nullptr;
    if (stbl == nullptr) return std::nullopt;
    const auto stbl_bytes = payload_of(minf_bytes, *stbl);
    auto tables = children(stbl_bytes);
    if (!tables) return std::nullopt;
    for (const auto& table : *tables) {
      if (table.type != fourcc("stts") && table.type != fourcc("stco") && table.type != fourcc("co64")) continue;
      Cursor t(payload_of(stbl_bytes, table));
      t.skip(4);
      // The word after version and flags is the entry count; anything but zero means samples
      // listed outside the fragments.
      if (t.u32() != 0 || !t.ok()) return std::nullopt;
    }
    tracks[id].timescale = timescale;
  }
  const auto mvex_bytes = payload_of(moov, *mvex);
  auto extends = children(mvex_bytes);
  if (!extends) return std::nullopt;
  for (const auto& trex : *extends) {
    if (trex.type != fourcc("trex")) continue;
    Cursor c(payload_of(mvex_bytes, trex));
    c.skip(4);
    const std::uint32_t id = c.u32();
    auto it = tracks.find(id);
    // Defaults for a track that the movie does not have are refused. A track without a trex keeps
    // the initial values of TrackDefaults.
    if (it == tracks.end()) return std::nullopt;
    it->second.description = c.u32();
    it->second.duration = c.u32();
    it->second.size = c.u32();
    it->second.flags = c.u32();
    if (!c.ok()) return std::nullopt;
  }
  return tracks;
}

// The samples of one movie fragment, track by track, with their places in the
// file; `next_time` carries each track's decode time over fragments that
// state none.
std::optional<std::vector<Run>> read_fragment(std::span<const std::uint8_t> moof, std::uint64_t moof_start,
                                              const std::map<std::uint32_t, TrackDefaults>& tracks,
                                              std::map<std::uint32_t, std::uint64_t>& next_time) {
  auto boxes = children(moof);
  if (!boxes) return std::nullopt;
  std::vector<Run> runs;
  std::uint64_t fragment_samples = 0;
  std::optional<std::uint64_t> previous_end;  // the data end of the traf before
  for (const auto& traf : *boxes) {
    if (traf.type != fourcc("traf")) continue;
    const auto traf_bytes = payload_of(moof, traf);
    auto inside = children(traf_bytes);
    if (!inside) return std::nullopt;
    const Box* tfhd = find(*inside, fourcc("tfhd"));
    if (tfhd == nullptr) return std::nullopt;
    Cursor h(payload_of(traf_bytes, *tfhd));
    const std::uint32_t hflags = h.u32() & 0xffffff;
    const std::uint32_t id = h.u32();
    const auto track = tracks.find(id);
    if (track == tracks.end()) return std::nullopt;
    TrackDefaults d = track->second;
    // Later lines override earlier ones: an explicit offset beats the moof start, which beats the
    // data end of the previous traf. The optional fields below lie in this order in the box, so
    // the reads must keep it.
    std::uint64_t base = previous_end.value_or(moof_start);
    if ((hflags & 0x020000) != 0) base = moof_start;
    if ((hflags & 0x000001) != 0) base = h.u64();
    if ((hflags & 0x000002) != 0) d.description = h.u32();
    if ((hflags & 0x000008) != 0) d.duration = h.u32();
    if ((hflags & 0x000010) != 0) d.size = h.u32();
    if ((hflags & 0x000020) != 0) d.flags = h.u32();
    if (!h.ok()) return std::nullopt;

    Run run{id, d.description, {}};
    std::uint64_t time = next_time[id];
    if (const Box* tfdt = find(*inside, fourcc("tfdt"))) {
      Cursor c(payload_of(traf_bytes, *tfdt));
      const int version = static_cast<int>(c.uint(1));
      c.skip(3);
      // A stated decode time replaces the one carried over from the previous fragment.
      time = version == 1 ? c.u64() : c.u32();
      if (!c.ok()) return std::nullopt;
    }
    std::uint64_t data = base;
    bool first_run = true;
    for (const auto& trun : *inside) {
      if (trun.type != fourcc("trun")) continue;
      Cursor c(payload_of(traf_bytes, trun));
      const int version = static_cast<int>(c.uint(1));
      const std::uint32_t flags = static_cast<std::uint32_t>(c.uint(3));
      const std::uint32_t count = c.u32();
      fragment_samples += count;
      // The total runs over all the fragment's tracks and is checked before the loop, because a
      // run with no per-sample fields can claim a huge count in a few bytes.
      if (fragment_samples > kMaxFragmentSamples) return std::nullopt;
      if ((flags & 0x000001) != 0) {
        const auto offset = static_cast<std::int32_t>(c.u32());
        if (offset < 0 && std::uint64_t(-static_cast<std::int64_t>(offset)) > base) return std::nullopt;
        // Sign extension makes the unsigned addition subtract: base 1000 with offset -100 gives
        // 900. The check above refuses an offset that would go below zero.
        data = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
      } else if (first_run) {
        // A later run without an offset skips this and goes on where the previous run's data
        // ended.
        data = base;
      }
      first_run = false;
      const bool first_flags = (flags & 0x000004) != 0;
      const std::uint32_t first_sample_flags = first_flags ? c.u32() : 0;
      // Each flagged field takes 4 bytes per sample: flags 0x300 give 8, so 80 bytes left hold at
      // most 10 samples and a count of 11 is refused.
      const std::size_t per_sample = 4u * static_cast<std::size_t>(((flags & 0x100) != 0) + ((flags & 0x200) != 0) +
                                                                  ((flags & 0x400) != 0) + ((flags & 0x800) != 0));
      if (!c.ok() || (per_sample > 0 && c.left() / per_sample < count)) return std::nullopt;
      for (std::uint32_t i = 0; i < count; ++i) {
        Sample s;
        s.decode_time = time;
        s.duration = (flags & 0x100) != 0 ? c.u32() : d.duration;
        s.size = (flags & 0x200) != 0 ? c.u32() : d.size;
        s.flags = (flags & 0x400) != 0 ? c.u32() : d.flags;
        // Replaces the flags only after the per-sample word has been read, so the cursor stays in
        // step.
        if (i == 0 && first_flags) s.flags = first_sample_flags;
        if ((flags & 0x800) != 0) {
          const std::uint32_t raw = c.u32();
          // Version 0 offsets are unsigned, so a value above the signed 32-bit range would turn
          // negative in the cast. Other versions are read as signed.
          if (version == 0 && raw > 0x7fffffffu) return std::nullopt;
          s.composition_offset = static_cast<std::int32_t>(raw);
        }
        s.offset = data;
        s.description = d.description;
        data += s.size;
        time += s.duration;
        run.samples.push_back(s);
      }
      if (!c.ok()) return std::nullopt;
    }
    // Stored even when the traf had no samples, so a stated time still carries over to the track's
    // next traf.
    next_time[id] = time;
    previous_end = data;
    if (!run.samples.empty()) runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace velmora::shell::mp4_relayout
