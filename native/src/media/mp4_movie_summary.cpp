#include "media/mp4_movie_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/huge_page_buffer.h"
#include "core/unique_fd.h"

namespace velmora::native::media {

MovieSummary summary_of(const ProbedMedia& media) {
  MovieSummary summary;
  summary.duration_seconds = media.duration_seconds;
  for (const ProbedStream& stream : media.streams) {
    if (stream.kind == StreamKind::audio) ++summary.audio_tracks;
    if (stream.kind == StreamKind::video && !summary.video_width) {
      summary.video_width = stream.width;
      summary.video_height = stream.height;
    }
  }
  return summary;
}

namespace blocking {
namespace {

using Bytes = std::span<const unsigned char>;

// A movie box this large belongs to no recording the application makes.
constexpr std::uint64_t kLargestMovieBox = 256ull << 20;

std::uint32_t be16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint64_t be64(Bytes b, std::size_t at) { return (std::uint64_t{be32(b, at)} << 32) | be32(b, at + 4); }

struct Box {
  std::string_view type;
  Bytes body;
};

std::string_view type_at(Bytes b, std::size_t at) {
  return {reinterpret_cast<const char*>(b.data() + at), 4};
}

// The boxes that fill `body` exactly, or none when one does not fit: a size
// below its own header or past the end, or 0 ("to the end"), which only a
// top-level box may use.
std::optional<std::vector<Box>> children(Bytes body) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (at < body.size()) {
    if (body.size() - at < 8) return std::nullopt;
    std::uint64_t size = be32(body, at);
    std::size_t header = 8;
    if (size == 1) {
      if (body.size() - at < 16) return std::nullopt;
      size = be64(body, at + 8);
      header = 16;
    }
    if (size < header || size > body.size() - at) return std::nullopt;
    boxes.push_back(Box{type_at(body, at + 4), body.subspan(at + header, static_cast<std::size_t>(size) - header)});
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

// Every child's type is one of `known`, and those of `once` appear exactly once.
bool only_known(const std::vector<Box>& boxes, std::initializer_list<std::string_view> known,
                std::initializer_list<std::string_view> once) {
  for (const Box& box : boxes)
    if (std::ranges::find(known, box.type) == known.end()) return false;
  return std::ranges::all_of(once, [&](std::string_view type) {
    return std::ranges::count(boxes, type, &Box::type) == 1;
  });
}

const Box* first(const std::vector<Box>& boxes, std::string_view type) {
  const auto at = std::ranges::find(boxes, type, &Box::type);
  return at == boxes.end() ? nullptr : &*at;
}

// A full box's table: version and flags, `before` bytes of fields, an entry
// count, then that many entries of `entry` bytes, all inside the body.
std::optional<std::uint32_t> table_count(Bytes body, std::size_t before, std::size_t entry) {
  if (body.size() < 8 + before) return std::nullopt;
  const std::uint32_t count = be32(body, 4 + before);
  if (std::uint64_t{count} * entry > body.size() - 8 - before) return std::nullopt;
  return count;
}

int version_of(Bytes body) { return body.empty() ? -1 : body[0]; }

// The sample tables the MP4 reader checks while opening, each complete. A
// table that would make it fail (a count past its box, contradicting
// sample-to-chunk runs) makes this reader say nothing too.
bool sample_tables_whole(const std::vector<Box>& table) {
  if (!only_known(table, {"stsd", "stts", "stss", "ctts", "sdtp", "stsc", "stsz", "stco", "co64", "sgpd", "sbgp"},
                  {"stsd", "stts", "stsc", "stsz"}))
    return false;
  if (std::ranges::count(table, "stco", &Box::type) + std::ranges::count(table, "co64", &Box::type) != 1) return false;
  const Box* chunk_offsets = first(table, "stco") ? first(table, "stco") : first(table, "co64");
  const auto chunks = table_count(chunk_offsets->body, 0, chunk_offsets->type == "stco" ? 4 : 8);
  const auto times = table_count(first(table, "stts")->body, 0, 8);
  const auto runs = table_count(first(table, "stsc")->body, 0, 12);
  if (!chunks || !times || !runs || *chunks == 0 || *times == 0 || *runs == 0) return false;
  // Runs start at chunk 1 and ascend, each within the chunks there are.
  const Bytes stsc = first(table, "stsc")->body;
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < *runs; ++i) {
    const std::uint32_t first_chunk = be32(stsc, 8 + 12 * i);
    const std::uint32_t per_chunk = be32(stsc, 12 + 12 * i);
    const std::uint32_t description = be32(stsc, 16 + 12 * i);
    if (first_chunk <= previous || (i == 0 && first_chunk != 1) || first_chunk > *chunks || per_chunk == 0 ||
        description != 1)
      return false;
    previous = first_chunk;
  }
  const Bytes stsz = first(table, "stsz")->body;
  if (stsz.size() < 12) return false;
  const bool one_size = be32(stsz, 4) != 0;
  const auto samples = table_count(stsz, 4, one_size ? 0 : 4);
  if (!samples || *samples == 0) return false;
  for (const Box& box : table) {
    std::optional<std::uint32_t> count = 0;
    if (box.type == "stss") count = table_count(box.body, 0, 4);
    if (box.type == "ctts") count = table_count(box.body, 0, 8);
    // One byte a sample after version and flags: any whole box is read whole.
    if (box.type == "sdtp" && box.body.size() < 4) return false;
    if (box.type == "sbgp") count = table_count(box.body, version_of(box.body) == 1 ? 8 : 4, 8);
    if (box.type == "sgpd") {
      // Only entries of one stated length can be measured.
      if (version_of(box.body) != 1 || box.body.size() < 16 || be32(box.body, 8) == 0) return false;
      count = table_count(box.body, 8, be32(box.body, 8));
    }
    if (!count) return false;
  }
  return true;
}

// Every data reference is "this file".
bool self_contained(const std::vector<Box>& media_information) {
  const Box* dinf = first(media_information, "dinf");
  const auto references = children(dinf->body);
  if (!references || !only_known(*references, {"dref"}, {"dref"})) return false;
  const Bytes dref = first(*references, "dref")->body;
  if (dref.size() < 8 || be32(dref, 4) == 0) return false;
  const auto entries = children(dref.subspan(8));
  if (!entries || entries->size() != be32(dref, 4)) return false;
  return std::ranges::all_of(*entries, [](const Box& e) {
    return e.type == "url " && e.body.size() >= 4 && (e.body[3] & 1) != 0;
  });
}

struct Track {
  bool video = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// A video track of H.264 or HEVC, or an audio track of AAC, with one sample
// description and every box of the track whole.
std::optional<Track> read_track(Bytes trak_body) {
  const auto trak = children(trak_body);
  if (!trak || !only_known(*trak, {"tkhd", "edts", "mdia"}, {"tkhd", "mdia"})) return std::nullopt;
  const Bytes tkhd = first(*trak, "tkhd")->body;
  if (version_of(tkhd) > 1 || tkhd.size() < (version_of(tkhd) == 1 ? 96u : 84u)) return std::nullopt;
  if (const Box* edts = first(*trak, "edts")) {
    const auto edits = children(edts->body);
    if (!edits || !only_known(*edits, {"elst"}, {"elst"})) return std::nullopt;
    const Bytes elst = first(*edits, "elst")->body;
    if (version_of(elst) > 1 || !table_count(elst, 0, version_of(elst) == 1 ? 20 : 12)) return std::nullopt;
  }
  const auto mdia = children(first(*trak, "mdia")->body);
  if (!mdia || !only_known(*mdia, {"mdhd", "hdlr", "minf"}, {"mdhd", "hdlr", "minf"})) return std::nullopt;
  const Bytes mdhd = first(*mdia, "mdhd")->body;
  if (version_of(mdhd) > 1 || mdhd.size() < (version_of(mdhd) == 1 ? 32u : 20u)) return std::nullopt;
  const std::uint32_t media_timescale = be32(mdhd, version_of(mdhd) == 1 ? 20 : 12);
  if (media_timescale == 0 || media_timescale > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  const Bytes hdlr = first(*mdia, "hdlr")->body;
  if (hdlr.size() < 12) return std::nullopt;
  const std::string_view handler = type_at(hdlr, 8);
  if (handler != "vide" && handler != "soun") return std::nullopt;
  const bool video = handler == "vide";

  const auto minf = children(first(*mdia, "minf")->body);
  const std::string_view header = video ? "vmhd" : "smhd";
  if (!minf || !only_known(*minf, {header, "dinf", "stbl"}, {header, "dinf", "stbl"}) || !self_contained(*minf))
    return std::nullopt;
  const auto stbl = children(first(*minf, "stbl")->body);
  if (!stbl || !sample_tables_whole(*stbl)) return std::nullopt;
  const Bytes stsd = first(*stbl, "stsd")->body;
  if (stsd.size() < 8 || be32(stsd, 4) != 1) return std::nullopt;
  const auto descriptions = children(stsd.subspan(8));
  if (!descriptions || descriptions->size() != 1) return std::nullopt;
  const Box& entry = descriptions->front();
  // The sample entry's fixed fields, then boxes of its own (avcC, esds...).
  const std::size_t fixed = video ? 78 : 28;
  if (entry.body.size() < fixed || !children(entry.body.subspan(fixed))) return std::nullopt;
  Track track{.video = video};
  if (video) {
    constexpr std::array kVideo = {std::string_view("avc1"), std::string_view("avc3"), std::string_view("hvc1"),
                                   std::string_view("hev1")};
    if (std::ranges::find(kVideo, entry.type) == kVideo.end()) return std::nullopt;
    track.width = be16(entry.body, 24);
    track.height = be16(entry.body, 26);
  } else if (entry.type != "mp4a" || be16(entry.body, 8) != 0) {
    return std::nullopt;  // AAC in a plain (version 0) audio sample entry only
  }
  return track;
}

// The movie header's duration in microseconds, rounded to nearest as the MP4
// reader rescales it; none when it states none or cannot be rescaled.
std::optional<std::int64_t> movie_microseconds(Bytes mvhd) {
  const int version = version_of(mvhd);
  if (version > 1 || mvhd.size() < (version == 1 ? 32u : 20u)) return std::nullopt;
  const std::uint32_t timescale = be32(mvhd, version == 1 ? 20 : 12);
  const std::uint64_t duration = version == 1 ? be64(mvhd, 24) : be32(mvhd, 16);
  if (timescale == 0 || timescale > std::numeric_limits<std::int32_t>::max() || duration == 0 ||
      duration > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  const unsigned __int128 micros = (static_cast<unsigned __int128>(duration) * 1'000'000 + timescale / 2) / timescale;
  if (micros > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(micros);
}

std::optional<MovieSummary> summarize_movie(Bytes moov_body) {
  const auto moov = children(moov_body);
  if (!moov || !only_known(*moov, {"mvhd", "trak", "udta", "iods"}, {"mvhd"})) return std::nullopt;
  const auto micros = movie_microseconds(first(*moov, "mvhd")->body);
  if (!micros) return std::nullopt;
  MovieSummary summary;
  summary.duration_seconds = static_cast<double>(*micros) / 1'000'000;
  for (const Box& box : *moov) {
    if (box.type != "trak") continue;
    const auto track = read_track(box.body);
    if (!track) return std::nullopt;
    if (!track->video) {
      ++summary.audio_tracks;
    } else if (!summary.video_width) {
      summary.video_width = track->width;
      summary.video_height = track->height;
    }
  }
  return summary;
}

bool read_exactly(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

std::optional<MovieSummary> read_mp4_movie_summary(const std::string& path) {
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);

  // The top level: "ftyp" first, then whole boxes up to the end of the file,
  // with one movie box and no movie fragments.
  std::uint64_t at = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> movie;  // body offset and size
  while (at < file_size) {
    std::array<unsigned char, 16> header{};
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(16, file_size - at));
    if (wanted < 8 || !read_exactly(fd.get(), header.data(), wanted, at)) return std::nullopt;
    const Bytes h(header.data(), wanted);
    std::uint64_t size = be32(h, 0);
    std::uint64_t header_size = 8;
    if (size == 1) {
      if (wanted < 16) return std::nullopt;
      size = be64(h, 8);
      header_size = 16;
    } else if (size == 0) {
      size = file_size - at;
    }
    const std::string_view type = type_at(h, 4);
    if (size < header_size || size > file_size - at || (at == 0) != (type == "ftyp")) return std::nullopt;
    if (type == "moof" || type == "mfra" || (type == "moov" && movie)) return std::nullopt;
    if (type == "moov") movie = std::pair{at + header_size, size - header_size};
    at += size;
  }
  if (!movie || movie->second > kLargestMovieBox) return std::nullopt;
  auto body = core::HugePageBuffer::allocate(static_cast<std::size_t>(movie->second));
  if (!body || !read_exactly(fd.get(), body->data(), body->size(), movie->first)) return std::nullopt;
  return summarize_movie(body->bytes());
}

}  // namespace blocking
}  // namespace velmora::native::media
