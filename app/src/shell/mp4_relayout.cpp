#include "shell/mp4_relayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "shell/mp4_fragments.h"

namespace velmora::shell::mp4_relayout {
namespace {

// A box larger than this is not a header we read into memory.
constexpr std::uint64_t kMaxHeaderBox = 64ull * 1024 * 1024;
// Samples of all tracks: more than ten hours of a recording at 60 frames a
// second with two sound tracks. A file claiming more is served as it is.
constexpr std::size_t kMaxSamples = std::size_t{1} << 23;

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::size_t open_box(std::string& out, std::uint32_t type) {
  const std::size_t start = out.size();
  put(out, 0, 4);
  put(out, type, 4);
  return start;
}

// Sets the 32-bit size of the box that starts at `start` to reach the end of `out`.
void close_box(std::string& out, std::size_t start) {
  const std::uint64_t size = out.size() - start;
  for (int i = 0; i < 4; ++i) out[start + i] = static_cast<char>((size >> (8 * (3 - i))) & 0xff);
}

void append(std::string& out, std::span<const std::uint8_t> bytes, const Box& box) {
  out.append(reinterpret_cast<const char*>(bytes.data() + box.start), static_cast<std::size_t>(box.end - box.start));
}

std::uint32_t be32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Overwrites `width` bytes at `at` of `out` with `value`; false when it does not fit them.
bool patch(std::string& out, std::size_t at, std::uint64_t value, int width) {
  if (width == 4 && value > 0xffffffffull) return false;
  if (at + static_cast<std::size_t>(width) > out.size()) return false;
  for (int i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xff);
  return true;
}

constexpr std::uint32_t kNonSyncSample = 0x00010000;

// A run of one track's samples laid out one after the other in the served data.
struct Chunk {
  std::size_t first = 0;  // sample index in the track
  std::size_t count = 0;
  std::uint64_t offset = 0;  // from the start of the served mdat's payload
};

// One track of the served movie.
struct TrackPlan {
  std::uint32_t timescale = 0;
  std::vector<Sample> samples;  // in decode order, each lasting up to the next
  std::vector<Chunk> chunks;
  std::uint64_t media_duration = 0;  // in the track's time scale
  std::uint64_t movie_duration = 0;  // in the movie's
  std::uint64_t movie_start = 0;     // the first sample's time, in the movie's time scale
};

struct MoviePlan {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  std::map<std::uint32_t, TrackPlan> tracks;
};

// The payload offset of the duration field of an mvhd, mdhd (`track_header`
// false) or tkhd, and its width.
std::pair<std::size_t, int> duration_field(std::uint8_t version, bool track_header) {
  if (track_header) return version == 1 ? std::pair<std::size_t, int>{28, 8} : std::pair<std::size_t, int>{20, 4};
  return version == 1 ? std::pair<std::size_t, int>{24, 8} : std::pair<std::size_t, int>{16, 4};
}

// Appends a copy of a full box with its duration set.
bool append_with_duration(std::string& out, std::span<const std::uint8_t> bytes, const Box& box, bool track_header,
                          std::uint64_t duration) {
  if (box.end - box.payload < 4) return false;
  const std::size_t start = out.size();
  append(out, bytes, box);
  const auto [at, width] = duration_field(bytes[box.payload], track_header);
  return patch(out, start + static_cast<std::size_t>(box.payload - box.start) + at, duration, width);
}

void append_stbl(std::string& out, std::span<const std::uint8_t> stbl, const std::vector<Box>& tables,
                 const TrackPlan& track, std::uint64_t data_base) {
  const std::size_t box = open_box(out, fourcc("stbl"));
  for (const auto& table : tables)
    if (table.type == fourcc("stsd")) append(out, stbl, table);
  const auto& samples = track.samples;

  // Durations, run-length.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // count, value
  const auto add = [&runs](std::uint32_t value) {
    if (!runs.empty() && runs.back().second == value) ++runs.back().first;
    else runs.push_back({1, value});
  };
  for (const Sample& s : samples) add(s.duration);
  std::size_t at = open_box(out, fourcc("stts"));
  put(out, 0, 4);
  put(out, runs.size(), 4);
  for (const auto& [count, value] : runs) {
    put(out, count, 4);
    put(out, value, 4);
  }
  close_box(out, at);

  const bool reordered = std::ranges::any_of(samples, [](const Sample& s) { return s.composition_offset != 0; });
  if (reordered) {
    runs.clear();
    for (const Sample& s : samples) add(static_cast<std::uint32_t>(s.composition_offset));
    const bool negative = std::ranges::any_of(samples, [](const Sample& s) { return s.composition_offset < 0; });
    at = open_box(out, fourcc("ctts"));
    put(out, negative ? 0x01000000 : 0, 4);
    put(out, runs.size(), 4);
    for (const auto& [count, value] : runs) {
      put(out, count, 4);
      put(out, value, 4);
    }
    close_box(out, at);
  }

  if (std::ranges::any_of(samples, [](const Sample& s) { return (s.flags & kNonSyncSample) != 0; })) {
    std::vector<std::uint32_t> sync;
    for (std::size_t i = 0; i < samples.size(); ++i)
      if ((samples[i].flags & kNonSyncSample) == 0) sync.push_back(static_cast<std::uint32_t>(i + 1));
    at = open_box(out, fourcc("stss"));
    put(out, 0, 4);
    put(out, sync.size(), 4);
    for (const std::uint32_t n : sync) put(out, n, 4);
    close_box(out, at);
  }

  at = open_box(out, fourcc("stsz"));
  put(out, 0, 4);
  const bool same = std::ranges::all_of(samples, [&](const Sample& s) { return s.size == samples.front().size; });
  put(out, same && !samples.empty() ? samples.front().size : 0, 4);
  put(out, samples.size(), 4);
  if (!same)
    for (const Sample& s : samples) put(out, s.size, 4);
  close_box(out, at);

  // Chunks of a count and description, run-length by first chunk.
  std::vector<std::array<std::uint32_t, 3>> groups;  // first chunk, samples per chunk, description
  for (std::size_t c = 0; c < track.chunks.size(); ++c) {
    const Chunk& chunk = track.chunks[c];
    const std::uint32_t count = static_cast<std::uint32_t>(chunk.count);
    const std::uint32_t description = samples[chunk.first].description;
    if (groups.empty() || groups.back()[1] != count || groups.back()[2] != description)
      groups.push_back({static_cast<std::uint32_t>(c + 1), count, description});
  }
  at = open_box(out, fourcc("stsc"));
  put(out, 0, 4);
  put(out, groups.size(), 4);
  for (const auto& g : groups)
    for (const std::uint32_t v : g) put(out, v, 4);
  close_box(out, at);

  at = open_box(out, fourcc("co64"));
  put(out, 0, 4);
  put(out, track.chunks.size(), 4);
  for (const Chunk& chunk : track.chunks) put(out, data_base + chunk.offset, 8);
  close_box(out, at);
  close_box(out, box);
}

// An edit list that starts the track at its first sample's time: an empty
// edit up to it, then the whole track.
void append_edits(std::string& out, const TrackPlan& track) {
  const std::size_t edts = open_box(out, fourcc("edts"));
  const std::size_t elst = open_box(out, fourcc("elst"));
  put(out, 0x01000000, 4);
  put(out, 2, 4);
  put(out, track.movie_start, 8);
  put(out, ~0ull, 8);  // media time -1: empty
  put(out, 0x00010000, 4);
  put(out, track.movie_duration, 8);
  put(out, 0, 8);
  put(out, 0x00010000, 4);
  close_box(out, elst);
  close_box(out, edts);
}

// A copy of the track's edit list where an edit of no stated length (as a
// fragmented movie leaves them) lasts the whole track.
bool append_edits_copy(std::string& out, std::span<const std::uint8_t> trak, const Box& edts, const TrackPlan& track) {
  const std::size_t start = out.size();
  append(out, trak, edts);
  const auto inside = children(payload_of(trak, edts));
  if (!inside) return false;
  for (const auto& elst : *inside) {
    if (elst.type != fourcc("elst")) continue;
    const std::size_t payload = start + static_cast<std::size_t>(edts.payload - edts.start + elst.payload);
    const std::size_t end = start + static_cast<std::size_t>(edts.payload - edts.start + elst.end);
    if (end - payload < 8) return false;
    const bool wide = out[payload] == 1;
    const std::size_t entry = wide ? 20 : 12;
    const std::uint64_t count = be32(out, payload + 4);
    if (count > (end - payload - 8) / entry) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t at = payload + 8 + static_cast<std::size_t>(i) * entry;
      const std::uint64_t length = wide ? (std::uint64_t(be32(out, at)) << 32) | be32(out, at + 4) : be32(out, at);
      if (length == 0 && !patch(out, at, track.movie_duration, wide ? 8 : 4)) return false;
    }
  }
  return true;
}

std::optional<std::uint32_t> track_id(std::span<const std::uint8_t> trak, const std::vector<Box>& inside) {
  const Box* tkhd = find(inside, fourcc("tkhd"));
  if (tkhd == nullptr) return std::nullopt;
  Cursor t(payload_of(trak, *tkhd));
  const int version = static_cast<int>(t.uint(1));
  t.skip(3);
  t.skip(version == 1 ? 16 : 8);
  const std::uint32_t id = t.u32();
  return t.ok() ? std::optional(id) : std::nullopt;
}

// Appends the container `box` of `bytes` with its children passed to `child`,
// which appends each one as it should be served; false when one fails.
template <class Child>
bool append_container(std::string& out, std::span<const std::uint8_t> bytes, const Box& box, Child child) {
  const auto payload = payload_of(bytes, box);
  const auto inside = children(payload);
  if (!inside) return false;
  const std::size_t start = open_box(out, box.type);
  for (const auto& c : *inside)
    if (!child(payload, *inside, c)) return false;
  close_box(out, start);
  return true;
}

// The movie box as served: every track's samples listed in its tables, no
// fragment extension, durations set. `data_base` is the served offset of the
// mdat payload.
std::optional<std::string> movie_box(std::span<const std::uint8_t> moov, const MoviePlan& movie, std::uint64_t data_base) {
  std::string out;
  const TrackPlan* track = nullptr;
  const auto in_minf = [&](std::span<const std::uint8_t> bytes, const std::vector<Box>&, const Box& b) {
    if (b.type != fourcc("stbl")) {
      append(out, bytes, b);
      return true;
    }
    const auto tables = children(payload_of(bytes, b));
    if (!tables || find(*tables, fourcc("stsd")) == nullptr) return false;
    append_stbl(out, payload_of(bytes, b), *tables, *track, data_base);
    return true;
  };
  const auto in_mdia = [&](std::span<const std::uint8_t> bytes, const std::vector<Box>&, const Box& b) {
    if (b.type == fourcc("mdhd")) return append_with_duration(out, bytes, b, false, track->media_duration);
    if (b.type == fourcc("minf")) return append_container(out, bytes, b, in_minf);
    append(out, bytes, b);
    return true;
  };
  const auto in_trak = [&](std::span<const std::uint8_t> bytes, const std::vector<Box>& siblings, const Box& b) {
    if (b.type == fourcc("tkhd")) {
      if (!append_with_duration(out, bytes, b, true, track->movie_duration)) return false;
      if (track->movie_start > 0 && find(siblings, fourcc("edts")) == nullptr) append_edits(out, *track);
      return true;
    }
    if (b.type == fourcc("edts")) return track->movie_start == 0 && append_edits_copy(out, bytes, b, *track);
    if (b.type == fourcc("mdia")) return append_container(out, bytes, b, in_mdia);
    append(out, bytes, b);
    return true;
  };
  const auto in_moov = [&](std::span<const std::uint8_t> bytes, const std::vector<Box>&, const Box& b) {
    if (b.type == fourcc("mvex")) return true;
    if (b.type == fourcc("mvhd")) return append_with_duration(out, bytes, b, false, movie.duration);
    if (b.type != fourcc("trak")) {
      append(out, bytes, b);
      return true;
    }
    const auto inside = children(payload_of(bytes, b));
    const auto id = inside ? track_id(payload_of(bytes, b), *inside) : std::nullopt;
    const auto found = id ? movie.tracks.find(*id) : movie.tracks.end();
    if (found == movie.tracks.end()) return false;
    track = &found->second;
    return append_container(out, bytes, b, in_trak);
  };
  const auto inside = children(moov);
  if (!inside) return std::nullopt;
  const std::size_t start = open_box(out, fourcc("moov"));
  for (const auto& b : *inside)
    if (!in_moov(moov, *inside, b)) return std::nullopt;
  close_box(out, start);
  if (out.size() > 0xffffffffull) return std::nullopt;
  return out;
}

std::uint64_t rescale(std::uint64_t value, std::uint64_t from, std::uint64_t to) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * to / from);
}

bool read_box_bytes(const ReadAt& file, const Box& box, std::vector<std::uint8_t>& out) {
  if (box.end - box.payload > kMaxHeaderBox) return false;
  out.resize(static_cast<std::size_t>(box.end - box.payload));
  return file(box.payload, out);
}

}  // namespace

std::optional<std::size_t> Layout::read(const ReadAt& file, std::uint64_t offset, std::span<std::uint8_t> into) const {
  if (offset >= size) return 0;
  std::size_t done = 0;
  auto piece = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                [](std::uint64_t at, const Piece& p) { return at < p.at; });
  --piece;
  while (done < into.size() && piece != pieces.end()) {
    const std::uint64_t within = offset + done - piece->at;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece->length - within, into.size() - done));
    if (piece->from_file) {
      if (!file(piece->source + within, into.subspan(done, n))) return std::nullopt;
    } else {
      std::memcpy(into.data() + done, generated.data() + piece->source + within, n);
    }
    done += n;
    ++piece;
  }
  return done;
}

std::optional<Layout> plan(const ReadAt& file, std::uint64_t file_size, std::uint32_t chunk_ms) {
  if (chunk_ms == 0) return std::nullopt;
  // The top-level boxes: a header, the movie, then fragments.
  std::vector<Box> top;
  for (std::uint64_t at = 0; at < file_size;) {
    std::uint8_t head[16];
    if (file_size - at < 8 || !file(at, std::span(head, 8))) return std::nullopt;
    std::uint64_t size = (std::uint64_t(head[0]) << 24) | (std::uint64_t(head[1]) << 16) | (std::uint64_t(head[2]) << 8) | head[3];
    const std::uint32_t type = static_cast<std::uint32_t>((std::uint64_t(head[4]) << 24) | (std::uint64_t(head[5]) << 16) |
                                                          (std::uint64_t(head[6]) << 8) | head[7]);
    std::uint64_t header = 8;
    if (size == 1) {
      if (file_size - at < 16 || !file(at + 8, std::span(head + 8, 8))) return std::nullopt;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      header = 16;
    } else if (size == 0) {
      size = file_size - at;
    }
    if (size < header || size > file_size - at) return std::nullopt;
    top.push_back({type, at, at + header, at + size});
    at += size;
  }
  if (top.empty() || top.front().type != fourcc("ftyp")) return std::nullopt;

  std::optional<std::map<std::uint32_t, TrackDefaults>> tracks;
  std::vector<std::uint8_t> moov;
  bool seen_fragment = false;
  for (const auto& box : top) {
    if (box.type == fourcc("moof")) {
      seen_fragment = true;
      continue;
    }
    if (seen_fragment) {
      // Fragments, their data and their random access index.
      if (box.type != fourcc("mdat") && box.type != fourcc("mfra") && box.type != fourcc("free") &&
          box.type != fourcc("skip"))
        return std::nullopt;
      continue;
    }
    if (box.type == fourcc("moov")) {
      if (tracks || !read_box_bytes(file, box, moov)) return std::nullopt;
      tracks = read_movie(moov);
      if (!tracks) return std::nullopt;
    } else if (box.type != fourcc("ftyp") && box.type != fourcc("free") && box.type != fourcc("skip")) {
      return std::nullopt;
    }
  }
  if (!tracks || tracks->empty() || !seen_fragment) return std::nullopt;

  MoviePlan movie;
  {
    const auto boxes = children(moov);
    const Box* mvhd = boxes ? find(*boxes, fourcc("mvhd")) : nullptr;
    if (mvhd == nullptr) return std::nullopt;
    Cursor c(payload_of(moov, *mvhd));
    const int version = static_cast<int>(c.uint(1));
    c.skip(3);
    c.skip(version == 1 ? 16 : 8);
    movie.timescale = c.u32();
    if (!c.ok() || movie.timescale == 0) return std::nullopt;
  }
  for (const auto& [id, defaults] : *tracks) movie.tracks[id].timescale = defaults.timescale;

  std::map<std::uint32_t, std::uint64_t> next_time;
  std::vector<std::uint8_t> bytes;
  std::size_t sample_count = 0;
  for (const auto& box : top) {
    if (box.type != fourcc("moof")) continue;
    if (!read_box_bytes(file, box, bytes)) return std::nullopt;
    auto runs = read_fragment(bytes, box.start, *tracks, next_time);
    if (!runs) return std::nullopt;
    for (auto& run : *runs) {
      sample_count += run.samples.size();
      if (sample_count > kMaxSamples) return std::nullopt;
      auto& samples = movie.tracks[run.track].samples;
      for (const auto& s : run.samples) {
        if (s.offset > file_size || s.size > file_size - s.offset) return std::nullopt;
        // A sample lasts until the next one starts: a gap in the decode times
        // stays a gap; times that go back cannot be listed.
        if (!samples.empty()) {
          Sample& last = samples.back();
          if (s.decode_time < last.decode_time) return std::nullopt;
          const std::uint64_t length = s.decode_time - last.decode_time;
          if (length > 0xffffffffull) return std::nullopt;
          last.duration = static_cast<std::uint32_t>(length);
        }
        samples.push_back(s);
      }
    }
  }

  // Chunks: each track's samples of one slice of `chunk_ms`; the served data
  // holds the slices in time order, each track's chunk in turn.
  struct Placed {
    std::uint32_t track;
    std::size_t chunk;
  };
  std::map<std::uint64_t, std::vector<Placed>> slices;
  for (auto& [id, track] : movie.tracks) {
    if (track.samples.empty()) return std::nullopt;
    const std::uint64_t scale = track.timescale;
    const auto slice_of = [&](std::uint64_t t) { return rescale(t, scale, 1000) / chunk_ms; };
    for (std::size_t begin = 0; begin < track.samples.size();) {
      const std::uint64_t slice = slice_of(track.samples[begin].decode_time);
      std::size_t end = begin + 1;
      while (end < track.samples.size() && slice_of(track.samples[end].decode_time) == slice &&
             track.samples[end].description == track.samples[begin].description)
        ++end;
      slices[slice].push_back({id, track.chunks.size()});
      track.chunks.push_back({begin, end - begin, 0});
      begin = end;
    }
    const Sample& first = track.samples.front();
    const Sample& last = track.samples.back();
    track.media_duration = last.decode_time + last.duration - first.decode_time;
    track.movie_duration = rescale(track.media_duration, scale, movie.timescale);
    track.movie_start = rescale(first.decode_time, scale, movie.timescale);
    movie.duration = std::max(movie.duration, track.movie_start + track.movie_duration);
  }

  Layout layout;
  std::uint64_t data_bytes = 0;
  std::vector<Piece> data;  // `at` from the start of the mdat payload
  for (const auto& [slice, placed] : slices) {
    for (const auto& [id, index] : placed) {
      TrackPlan& track = movie.tracks[id];
      Chunk& chunk = track.chunks[index];
      chunk.offset = data_bytes;
      for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
        const Sample& s = track.samples[i];
        if (s.size == 0) continue;
        if (!data.empty() && data.back().source + data.back().length == s.offset) {
          data.back().length += s.size;
        } else {
          data.push_back({data_bytes, s.size, true, s.offset});
        }
        data_bytes += s.size;
      }
    }
  }

  const Box& ftyp = top.front();
  const std::uint64_t ftyp_size = ftyp.end - ftyp.start;
  const bool large = data_bytes + 8 > 0xffffffffull;
  const std::uint64_t mdat_header = large ? 16 : 8;
  // The movie box's size does not depend on the offsets it lists (64-bit
  // each), so a first build tells where the data starts.
  const auto sized = movie_box(moov, movie, 0);
  if (!sized) return std::nullopt;
  const std::uint64_t data_base = ftyp_size + sized->size() + mdat_header;
  auto built = movie_box(moov, movie, data_base);
  if (!built || built->size() != sized->size()) return std::nullopt;

  layout.generated = std::move(*built);
  if (large) {
    put(layout.generated, 1, 4);
    put(layout.generated, fourcc("mdat"), 4);
    put(layout.generated, data_bytes + 16, 8);
  } else {
    put(layout.generated, data_bytes + 8, 4);
    put(layout.generated, fourcc("mdat"), 4);
  }
  layout.pieces.push_back({0, ftyp_size, true, ftyp.start});
  layout.pieces.push_back({ftyp_size, layout.generated.size(), false, 0});
  for (Piece piece : data) {
    piece.at += data_base;
    layout.pieces.push_back(piece);
  }
  layout.size = data_base + data_bytes;
  return layout;
}

}  // namespace velmora::shell::mp4_relayout
