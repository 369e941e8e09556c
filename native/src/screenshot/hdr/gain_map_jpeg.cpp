/*
 * Joins a standard-range picture and a map of per-channel log2 gains into one file of two JPEGs,
 * and turns such a file back into HDR rows. Encoding compresses the primary on its own thread
 * while the calling thread makes the map; the primary's index starts with zeros and is patched
 * once both sizes are known. Decoding finds the map through that index, then decompresses both
 * images side by side. GainMapExpansion builds look-up tables from the result and keeps a
 * reference to it, so the decoded images must outlive the expansion.
 */
#include "screenshot/hdr/gain_map_jpeg.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::native::screenshot::hdr {
namespace {

// The explicit length keeps the terminating zero byte, which is part of the identifier: 27
// characters and the zero make 28.
constexpr std::string_view kIsoId{"urn:iso:std:iso:ts:21496:-1\0", 28};
constexpr std::string_view kMpfId{"MPF\0", 4};
// Added to both sides of the ratio so that black never divides by zero or takes the log of zero:
// black over black gives log2(1) = 0.
constexpr double kOffset = 1.0 / 64.0;
// Fractions are written in millionths, so 1/64 is stored exactly as 15625/1000000.
constexpr std::uint32_t kDenominator = 1'000'000;
constexpr std::size_t kMpfBodyBytes = 82;  // TIFF header, one IFD of three entries, two MP entries

// ---- libjpeg plumbing: errors jump back; every C++ object lives outside.

struct JpegError {
  // Must stay the first member: on_error gets a pointer to this base and casts it to the whole
  // JpegError.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
// Lands at the setjmp of compress_into or decompress_into, which destroys the libjpeg object and
// returns false. The jump runs no destructors, so those two functions take their buffers from the
// caller instead of owning them.
void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Replaces libjpeg's printing of warnings and traces with nothing; errors still go through
// on_error.
void quiet(j_common_ptr, int) {}

// The payload excludes the two length bytes, which jpeg_write_marker adds itself.
struct Marker {
  int code;
  std::string bytes;
};

// Compressed bytes go straight into a string, a chunk at a time.
struct StringDestination {
  // First member for the same reason as in JpegError: cinfo->dest points here and is cast back to
  // the whole struct.
  jpeg_destination_mgr base;
  FileBytes* out;
  std::array<JOCTET, 65536> chunk;
};
// Serves as libjpeg's init_destination and also runs after each flush, handing the entire chunk
// back as free space.
void start_chunk(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
  d->base.next_output_byte = d->chunk.data();
  d->base.free_in_buffer = d->chunk.size();
}
void append_chunk(j_compress_ptr cinfo, std::size_t length) {
  auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
  try {
    d->out->append(reinterpret_cast<const char*>(d->chunk.data()), length);
  } catch (...) {  // no exception may cross libjpeg; its error path jumps instead
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  }
}
// libjpeg calls this when the chunk is full, and its contract is to write the whole buffer
// whatever free_in_buffer says at that moment; hence the full size here. TRUE reports that
// compression can go on.
boolean flush_chunk(j_compress_ptr cinfo) {
  append_chunk(cinfo, reinterpret_cast<StringDestination*>(cinfo->dest)->chunk.size());
  start_chunk(cinfo);
  return TRUE;
}
// The last chunk is usually partly filled: with 60,000 of 65,536 bytes still free, 5,536 are
// appended.
void finish_chunks(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<StringDestination*>(cinfo->dest);
  append_chunk(cinfo, d->chunk.size() - d->base.free_in_buffer);
}

// `fill(y, row)` makes row y (width × 3 samples) just before it is compressed.
using JpegRow = std::function<void(std::uint32_t y, JSAMPLE* rgb)>;

// Returns false after any libjpeg error, and `destination.out` may then hold part of a stream, so
// the caller discards it. `line` must hold one row of width × 3 samples.
bool compress_into(PixelSize size, const JpegRow& fill, const std::string& icc, const std::vector<Marker>& markers,
                   StringDestination& destination, std::vector<JSAMPLE>& line) {
  jpeg_compress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = on_error;
  error.base.emit_message = quiet;
  // Has to come before the first libjpeg call that can fail. It returns 0 when set up and 1 when
  // on_error jumps back; the zeroed struct can be destroyed even if creation did not complete.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // The destination is attached after jpeg_create_compress, because that call clears the struct
  // apart from its error manager.
  destination.base.init_destination = start_chunk;
  destination.base.empty_output_buffer = flush_chunk;
  destination.base.term_destination = finish_chunks;
  cinfo.dest = &destination.base;
  cinfo.image_width = size.width;
  cinfo.image_height = size.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space to choose the stored colour space, so the input format must be set first,
  // and the quality after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers are allowed between jpeg_start_compress and the first scanline. The profile goes
  // first, so the position of later markers depends on its length.
  if (!icc.empty())
    jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(icc.data()), static_cast<unsigned>(icc.size()));
  for (const auto& m : markers)
    jpeg_write_marker(&cinfo, m.code, reinterpret_cast<const JOCTET*>(m.bytes.data()), static_cast<unsigned>(m.bytes.size()));
  // jpeg_write_scanlines advances next_scanline, which ends the loop; one buffer serves row after
  // row.
  while (cinfo.next_scanline < cinfo.image_height) {
    fill(cinfo.next_scanline, line.data());
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Owns what a longjmp would otherwise skip: the output string, the destination and the row buffer.
// The destination is on the heap because its chunk alone takes 64 KiB.
std::optional<FileBytes> compress(PixelSize size, const JpegRow& fill, const std::string& icc,
                                  const std::vector<Marker>& markers) {
  FileBytes out;
  auto destination = std::make_unique<StringDestination>();
  destination->out = &out;
  std::vector<JSAMPLE> line(std::size_t{size.width} * 3);
  if (!compress_into(size, fill, icc, markers, *destination, line)) return std::nullopt;
  return out;
}

// `take(y, row)` receives row y (width × 3 samples) as it is decompressed.
using JpegRowSink = std::function<void(std::uint32_t y, const JSAMPLE* rgb)>;

// The size is reported through `start(size)` before any row; false from it stops.
bool decompress_into(std::string_view bytes, const std::function<bool(PixelSize)>& start, const JpegRowSink& take,
                     std::vector<JSAMPLE>& line) {
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = on_error;
  error.base.emit_message = quiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, since jpeg_read_header picks its own default output space, and
  // before decompression starts, which fixes it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // `start` is tested last, so it sees a size only after the limits and the row buffer have been
  // checked against it. Any refusal ends here without a row delivered.
  if (cinfo.output_components != 3 || cinfo.output_width > kMaxHdrSide || cinfo.output_height > kMaxHdrSide ||
      line.size() < std::size_t{cinfo.output_width} * 3 || !start({cinfo.output_width, cinfo.output_height})) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines moves output_scanline on to the next row.
    const std::uint32_t y = cinfo.output_scanline;
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
    take(y, line.data());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// A JPEG decompressed into its RGB samples as stored.
bool decompress_samples(std::string_view bytes, PixelSize& size, PixelBuffer<std::uint8_t>& rgb) {
  // The buffer must exist before the size is known, so it fits the widest row that decompress_into
  // accepts.
  std::vector<JSAMPLE> line(std::size_t{kMaxHdrSide} * 3);
  return decompress_into(
      bytes,
      [&](PixelSize decoded) {
        size = decoded;
        // Done once, before the first row arrives; a buffer reused from an earlier picture takes
        // the new size here.
        rgb.resize(std::size_t{size.width} * size.height * 3);
        return true;
      },
      [&](std::uint32_t y, const JSAMPLE* row) {
        std::memcpy(&rgb[std::size_t{y} * size.width * 3], row, std::size_t{size.width} * 3);
      },
      line);
}

// ---- big-endian fields

void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v >> 8 & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}
void set32(FileBytes& s, std::size_t at, std::uint32_t v) {
  // Overwrites four existing bytes, most significant first, so the string keeps its length; the
  // caller ensures that `at` + 4 lies within it.
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}
// Reads up to four bytes without a range check of its own. For little-endian input it walks
// backwards: bytes 34 12 are taken as 12, then 34, giving 0x1234.
std::uint32_t get(std::string_view s, std::size_t at, int bytes, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + static_cast<std::size_t>(little ? bytes - 1 - i : i)]));
    v = v << 8 | b;
  }
  return v;
}

// A signed value is stored in two's complement: -1.5 becomes -1500000 over 1000000. An unsigned
// field turns a negative value into 0.
void put_rational(std::string& s, double value, bool is_signed) {
  const double scaled = std::round(value * kDenominator);
  put32(s, is_signed ? static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)) : static_cast<std::uint32_t>(std::max(0.0, scaled)));
  put32(s, kDenominator);
}

// The full ISO 21496-1 record: versions, flags (multi-channel), the headrooms
// and per channel the gain range, gamma and offsets, each as a fraction.
std::string iso_record(const GainMapMetadata& m) {
  // The order and widths here must match parse_iso_record: 28 bytes of identifier, 4 of versions,
  // 1 of flags, 16 of headrooms and 3 × 40 of channel values, 169 in all.
  std::string s(kIsoId);
  put16(s, 0);  // minimum version
  put16(s, 0);  // writer version
  s += static_cast<char>(0x80);
  put_rational(s, m.base_headroom, false);
  put_rational(s, m.alternate_headroom, false);
  for (std::size_t c = 0; c < 3; ++c) {
    put_rational(s, m.gain_min[c], true);
    put_rational(s, m.gain_max[c], true);
    put_rational(s, m.gamma[c], false);
    put_rational(s, m.base_offset[c], true);
    put_rational(s, m.alternate_offset[c], true);
  }
  return s;
}

// Expects a payload that starts with kIsoId, as its caller has checked. Gives nothing for a short
// record, a zero denominator or a gamma that is not positive.
std::optional<GainMapMetadata> parse_iso_record(std::string_view s) {
  std::size_t at = kIsoId.size() + 4;
  if (s.size() < at + 1) return std::nullopt;
  const bool multichannel = (static_cast<unsigned char>(s[at]) & 0x80) != 0;
  ++at;
  const std::size_t channels = multichannel ? 3 : 1;
  // One check covers the fractions read below: from position 33, a single channel needs 16 + 40
  // more bytes (89 in all) and three channels need 16 + 120 (169).
  if (s.size() < at + 16 + channels * 40) return std::nullopt;
  // Each call consumes eight bytes by moving `at`, so the order of the calls is the layout of the
  // record.
  auto fraction = [&](bool is_signed) -> std::optional<double> {
    const std::uint32_t n = get(s, at, 4, false), d = get(s, at + 4, 4, false);
    at += 8;
    if (d == 0) return std::nullopt;
    return (is_signed ? static_cast<double>(static_cast<std::int32_t>(n)) : static_cast<double>(n)) / d;
  };
  GainMapMetadata m;
  auto base = fraction(false), alternate = fraction(false);
  if (!base || !alternate) return std::nullopt;
  m.base_headroom = *base;
  m.alternate_headroom = *alternate;
  for (std::size_t c = 0; c < channels; ++c) {
    // Variables in one declaration are initialised from left to right, which keeps these reads in
    // stored order. Passing the calls as function arguments would not guarantee that.
    auto lo = fraction(true), hi = fraction(true), gamma = fraction(false), bo = fraction(true), ao = fraction(true);
    // Gamma is divided by when the map is expanded, so zero is refused along with negative values.
    if (!lo || !hi || !gamma || *gamma <= 0 || !bo || !ao) return std::nullopt;
    m.gain_min[c] = *lo, m.gain_max[c] = *hi, m.gamma[c] = *gamma, m.base_offset[c] = *bo, m.alternate_offset[c] = *ao;
  }
  // A single-channel record applies to red, green and blue alike; with three channels this loop
  // does not run.
  for (std::size_t c = channels; c < 3; ++c) {
    m.gain_min[c] = m.gain_min[0], m.gain_max[c] = m.gain_max[0], m.gamma[c] = m.gamma[0];
    m.base_offset[c] = m.base_offset[0], m.alternate_offset[c] = m.alternate_offset[0];
  }
  return m;
}

// Writes the index with zero sizes and offsets, since neither image is compressed yet. Its length
// does not depend on those values, so patching them later moves no bytes.
std::string mpf_placeholder() {
  std::string s(kMpfId);
  s += "MM";
  put16(s, 0x2A);
  put32(s, 8);  // the IFD follows the header
  put16(s, 3);
  // Each entry is tag, type, count and value, 12 bytes in total; the four characters fit in the
  // value field itself.
  put16(s, 0xB000), put16(s, 7), put32(s, 4), s += "0100";
  put16(s, 0xB001), put16(s, 4), put32(s, 1), put32(s, 2);
  // The two MP entries take 2 × 16 = 32 bytes and start 50 bytes after the TIFF header begins: 8
  // of header, 2 of entry count, 3 × 12 of entries and 4 for the next-IFD field.
  // encode_gain_map_jpeg patches at the same 50.
  put16(s, 0xB002), put16(s, 7), put32(s, 32), put32(s, 50);
  put32(s, 0);  // no next IFD
  put32(s, 0x20030000), put32(s, 0), put32(s, 0), put32(s, 0);  // primary: baseline, representative
  put32(s, 0), put32(s, 0), put32(s, 0), put32(s, 0);           // the gain map
  return s;
}

// The APP segments of a JPEG up to its image data, as (marker, payload) pairs.
std::vector<std::pair<int, std::string_view>> app_segments(std::string_view jpeg, std::vector<std::size_t>* offsets = nullptr) {
  // Table segments before the image data are returned too, so callers select by marker. The
  // payloads are views into `jpeg`, and `offsets` gets the position of each payload in the same
  // order.
  std::vector<std::pair<int, std::string_view>> out;
  if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8) return out;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const int marker = static_cast<unsigned char>(jpeg[at + 1]);
    // Stops at start of scan or end of image; the entropy-coded data after a scan header has no
    // segment lengths to follow.
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes: a length of 16 means 14 bytes of payload, and the next
    // marker lies 18 bytes after this one.
    const std::size_t length = get(jpeg, at + 2, 2, false);
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    out.emplace_back(marker, jpeg.substr(at + 4, length - 2));
    if (offsets) offsets->push_back(at + 4);
    at += 2 + length;
  }
  return out;
}

// The second image the MPF index of `jpeg` lists.
std::optional<std::string_view> second_image(std::string_view jpeg) {
  std::vector<std::size_t> offsets;
  auto segments = app_segments(jpeg, &offsets);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    auto [marker, body] = segments[i];
    // APP2 also carries the ICC profile and the ISO version box, so the identifier decides. The
    // size test makes the 8-byte TIFF header readable.
    if (marker != JPEG_APP0 + 2 || !body.starts_with(kMpfId) || body.size() < kMpfId.size() + 8) continue;
    const std::string_view tiff = body.substr(kMpfId.size());
    // Image offsets in the index count from the TIFF header, so its position in the whole file is
    // needed as well as the view.
    const std::size_t tiff_at = offsets[i] + kMpfId.size();
    const bool little = tiff.starts_with("II");
    const std::uint32_t ifd = get(tiff, 4, 4, little);
    if (ifd + 2 > tiff.size()) return std::nullopt;
    const std::uint32_t count = get(tiff, ifd, 2, little);
    for (std::uint32_t e = 0; e < count; ++e) {
      const std::size_t entry = ifd + 2 + e * 12;
      if (entry + 12 > tiff.size()) return std::nullopt;
      if (get(tiff, entry, 2, little) != 0xB002) continue;
      const std::uint32_t length = get(tiff, entry + 4, 4, little), where = get(tiff, entry + 8, 4, little);
      if (length < 32 || where + 32 > tiff.size()) return std::nullopt;
      // Skips the primary's 16-byte entry; within the second, the size is at byte 4 and the offset
      // at byte 8.
      const std::uint32_t size = get(tiff, where + 16 + 4, 4, little), offset = get(tiff, where + 16 + 8, 4, little);
      // An offset of zero is what the placeholder holds and what a primary image has, so it cannot
      // name a second image.
      if (offset == 0 || tiff_at + offset + size > jpeg.size()) return std::nullopt;
      return jpeg.substr(tiff_at + offset, size);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileBytes> encode_gain_map_jpeg(const LinearImage& sdr, const LinearImage& hdr, image::BandPool* pool) {
  // One index addresses both pictures below, so their dimensions and buffer lengths must agree.
  if (!(sdr.size == hdr.size) || sdr.rgba.size() != hdr.rgba.size()) return std::nullopt;
  const std::size_t pixels = std::size_t{sdr.size.width} * sdr.size.height;
  const std::size_t width = sdr.size.width;
  const auto height = static_cast<std::int32_t>(sdr.size.height);
  // Turns bands of rows into ranges of pixels: rows 2 to 4 of a picture 100 wide become pixels 200
  // to 400, the end excluded.
  auto for_pixels = [&](auto&& body) {
    image::for_rows(pool, height, [&](std::int32_t first, std::int32_t end) {
      body(static_cast<std::size_t>(first) * width, static_cast<std::size_t>(end) * width);
    });
  };

  // The primary is what the SDR picture looks like on a standard display, and
  // needs nothing else: it is compressed beside the making of the gain map,
  // each row brought to 8 bits as it is compressed.
  std::string version(kIsoId);
  put16(version, 0), put16(version, 0);
  std::optional<FileBytes> file;
  // The thread writes `file`, which must not be read before the join. The variables it captures
  // are declared earlier, so an early exit joins it before they are destroyed.
  std::jthread primary_thread([&] {
    const JpegRow primary_row = [&](std::uint32_t y, JSAMPLE* rgb) {
      const float* from = &sdr.rgba[std::size_t{y} * width * 4];
      for (std::size_t x = 0; x < width; ++x)
        for (std::size_t c = 0; c < 3; ++c) rgb[x * 3 + c] = display_p3_level(from[x * 4 + c]);
    };
    file = compress(sdr.size, primary_row, display_p3_icc_profile(),
                    {{JPEG_APP0 + 2, mpf_placeholder()}, {JPEG_APP0 + 2, version}});
  });

  // The gain map as sent: per channel log2 of the HDR over the SDR value,
  // with both offset by 1/64, scaled between the channel's extremes. The
  // extremes are only known once every gain is, so the gains are made in one
  // pass and brought to 8 bits in a second.
  GainMapMetadata m;
  m.base_offset.fill(kOffset);
  m.alternate_offset.fill(kOffset);
  // The extremes start inverted so that the first gain replaces both.
  m.gain_min.fill(INFINITY);
  m.gain_max.fill(-INFINITY);
  PixelBuffer<float> gains(pixels * 3);
  float top = 0.0f;
  std::mutex mutex;  // guards m's extremes and top while the bands run
  for_pixels([&](std::size_t first, std::size_t end) {
    // Each band gathers its own extremes and takes the lock once at its end, not for each pixel.
    std::array<double, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    float band_top = 0.0f;
    for (std::size_t i = first; i < end; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        // The base is clamped to 0..1 because the primary can store no more; the HDR side has no
        // upper limit, but negatives would break the logarithm. For 0.5 raised to 2.0 the gain is
        // log2(2.015625 / 0.515625), about 1.967.
        const float base = std::clamp(sdr.rgba[i * 4 + c], 0.0f, 1.0f), raised = std::max(0.0f, hdr.rgba[i * 4 + c]);
        const double g = std::log2((raised + static_cast<float>(kOffset)) / (base + static_cast<float>(kOffset)));
        gains[i * 3 + c] = static_cast<float>(g);
        lo[c] = std::min(lo[c], g);
        hi[c] = std::max(hi[c], g);
        band_top = std::max(band_top, hdr.rgba[i * 4 + c]);
      }
    }
    std::lock_guard lock(mutex);
    for (std::size_t c = 0; c < 3; ++c) {
      m.gain_min[c] = std::min(m.gain_min[c], lo[c]);
      m.gain_max[c] = std::max(m.gain_max[c], hi[c]);
    }
    top = std::max(top, band_top);
  });
  // The floor of 1 keeps the headroom from going negative: a peak of 4 gives 2, a peak of 0.5
  // gives 0.
  m.alternate_headroom = std::log2(std::max(1.0, static_cast<double>(top)));

  // The map as 8-bit samples, so that its compression only copies rows.
  PixelBuffer<std::uint8_t> map(pixels * 3);
  for_pixels([&](std::size_t first, std::size_t end) {
    for (std::size_t i = first * 3; i < end * 3; ++i) {
      const std::size_t c = i % 3;
      const double range = m.gain_max[c] - m.gain_min[c];
      // With extremes 0 and 2, a gain of 1 becomes 0.5 and is stored as 128. A channel with one
      // constant gain would divide by zero, so it stores 0, which expands to gain_min. The clamp
      // absorbs differences between the float gains and the double extremes.
      const double v = range > 1e-9 ? (gains[i] - m.gain_min[c]) / range : 0.0;
      map[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
  });
  const JpegRow map_row = [&](std::uint32_t y, JSAMPLE* rgb) { std::memcpy(rgb, &map[y * width * 3], width * 3); };
  // Needs the final extremes and headroom in `m`, as the record is written ahead of the map's
  // rows.
  std::optional<FileBytes> gain_map = compress(sdr.size, map_row, {}, {{JPEG_APP0 + 2, iso_record(m)}});
  primary_thread.join();
  if (!gain_map || !file) return std::nullopt;

  // Now that both sizes are known, the MP entries are filled in. Offsets count
  // from the MPF's TIFF header.
  std::vector<std::size_t> offsets;
  auto segments = app_segments(*file, &offsets);
  std::size_t tiff_at = 0;
  // Searches for the index because the profile ahead of it varies in length. Zero can mean "not
  // found", since a payload never starts at the first byte of a file.
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].first == JPEG_APP0 + 2 && segments[i].second.starts_with(kMpfId)) tiff_at = offsets[i] + kMpfId.size();
  if (tiff_at == 0) return std::nullopt;
  const std::size_t entries = tiff_at + 50;
  // The sizes must be taken before the map is appended, while `file` holds the primary alone. If
  // that is 100,000 bytes with the TIFF header at 700, the map's offset is 99,300.
  set32(*file, entries + 4, static_cast<std::uint32_t>(file->size()));
  set32(*file, entries + 16 + 4, static_cast<std::uint32_t>(gain_map->size()));
  set32(*file, entries + 16 + 8, static_cast<std::uint32_t>(file->size() - tiff_at));
  file->append(*gain_map);
  return file;
}

std::optional<DecodedGainMapJpeg> decode_gain_map_jpeg(std::string_view bytes) {
  DecodedGainMapJpeg out;
  if (!decode_gain_map_jpeg_into(bytes, out)) return std::nullopt;
  return out;
}

bool decode_gain_map_jpeg_into(std::string_view bytes, DecodedGainMapJpeg& out) {
  // `out` may still describe an earlier file, so its metadata is cleared before anything can fail.
  out.metadata.reset();
  auto map = second_image(bytes);
  if (map) {
    for (auto [marker, body] : app_segments(*map)) {
      // The first matching segment decides, even if it does not parse. A bare version box of 32
      // bytes is too short to match.
      if (marker == JPEG_APP0 + 2 && body.starts_with(kIsoId) && body.size() > kIsoId.size() + 4) {
        out.metadata = parse_iso_record(body);
        break;
      }
    }
  }
  // The two images are separate streams: the map is decompressed beside the
  // primary. Its values are used as stored, without colour management.
  bool map_decoded = false;
  std::jthread map_decoder;
  if (out.metadata)
    map_decoder = std::jthread([&] { map_decoded = decompress_samples(*map, out.map_size, out.gain_map); });
  // The whole file is passed in: libjpeg stops at the primary's end-of-image marker and leaves the
  // map behind it unread.
  const bool primary_decoded = decompress_samples(bytes, out.size, out.primary);
  if (map_decoder.joinable()) map_decoder.join();
  // `map_decoded` is written by the other thread and may be read only after the join. A failed map
  // does not fail the call; clearing the metadata makes the expansion show the primary alone.
  if (!map_decoded) {
    out.metadata.reset();
    out.map_size = {};
    out.gain_map.clear();
  }
  return primary_decoded;
}

GainMapExpansion::GainMapExpansion(const DecodedGainMapJpeg& decoded) : decoded_(decoded) {
  // A picture of 256 × 1 pixels with red running from 0 to 255 yields the linear value of each
  // level through the shared conversion, so both agree exactly.
  const LinearImage levels = [] {
    std::array<std::uint8_t, 256 * 4> rgba{};
    for (std::size_t i = 0; i < 256; ++i) rgba[i * 4] = static_cast<std::uint8_t>(i);
    return from_display_p3_components({256, 1}, rgba);
  }();
  for (std::size_t v = 0; v < 256; ++v) linear_[v] = levels.rgba[v * 4];
  applies_ = decoded.metadata && decoded.map_size.width > 0 && decoded.map_size.height > 0;
  if (!applies_) return;
  // Each stored level of the map stands for one factor per channel.
  const auto& m = *decoded.metadata;
  for (std::size_t c = 0; c < 3; ++c) {
    offset_in_[c] = static_cast<float>(m.base_offset[c]);
    offset_out_[c] = static_cast<float>(m.alternate_offset[c]);
    for (std::size_t v = 0; v < 256; ++v) {
      const float stored = static_cast<float>(v) / 255.0f;
      const float w = m.gamma[c] == 1.0 ? stored : std::pow(stored, static_cast<float>(1.0 / m.gamma[c]));
      // With a gain range of 0 to 2 and gamma 1, level 255 gives a factor of 4 and level 128 about
      // 2.005.
      const float g = static_cast<float>(m.gain_min[c] + (m.gain_max[c] - m.gain_min[c]) * w);
      factor_[c][v] = std::exp2(g);
    }
  }
}

template <class Out, class Put>
void GainMapExpansion::each(std::uint32_t y, Out* rgba, Put&& put) const {
  const PixelSize base = decoded_.size, map = decoded_.map_size;
  // `put` runs once per colour channel and receives that channel, the pixel's alpha and the linear
  // value, so alpha is written three times with the same value.
  const std::uint8_t* from = &decoded_.primary[std::size_t{y} * base.width * 3];
  if (!applies_) {
    for (std::uint32_t x = 0; x < base.width; ++x)
      for (std::size_t c = 0; c < 3; ++c) put(rgba[x * 4 + c], rgba[x * 4 + 3], linear_[from[x * 3 + c]]);
    return;
  }
  // Nearest sample of a map of another size than the picture.
  const std::uint32_t my = std::min(map.height - 1, static_cast<std::uint32_t>(std::uint64_t{y} * map.height / base.height));
  const std::uint8_t* gains = &decoded_.gain_map[std::size_t{my} * map.width * 3];
  for (std::uint32_t x = 0; x < base.width; ++x) {
    const std::uint32_t mx = map.width == base.width
                                 ? x
                                 : std::min(map.width - 1, static_cast<std::uint32_t>(std::uint64_t{x} * map.width / base.width));
    for (std::size_t c = 0; c < 3; ++c) {
      // Undoes the encoder's ratio: 0.5 with a factor of about 3.909 gives 0.515625 × 3.909 -
      // 0.015625, which is 2.0 again.
      const float v = (linear_[from[x * 3 + c]] + offset_in_[c]) * factor_[c][gains[mx * 3 + c]] - offset_out_[c];
      put(rgba[x * 4 + c], rgba[x * 4 + 3], v);
    }
  }
}

void GainMapExpansion::linear_row(std::uint32_t y, float* rgba) const {
  // Opaque: the same value from_display_p3_components gives 255.
  each(y, rgba, [](float& to, float& alpha, float v) {
    to = v;
    alpha = static_cast<float>(255 / 255.0);
  });
}

void GainMapExpansion::pq_row(std::uint32_t y, std::uint16_t* rgba) const {
  each(y, rgba, [](std::uint16_t& to, std::uint16_t& alpha, float v) {
    // pq_level clamps to the PQ range, whereas linear_row passes on values below 0 or above it
    // unchanged.
    to = pq_level(v);
    alpha = alpha_level16(static_cast<float>(255 / 255.0));
  });
}

LinearImage expanded(const DecodedGainMapJpeg& decoded) {
  const GainMapExpansion expansion(decoded);
  LinearImage hdr{decoded.size, PixelBuffer<float>(std::size_t{decoded.size.width} * decoded.size.height * 4)};
  for (std::uint32_t y = 0; y < decoded.size.height; ++y) expansion.linear_row(y, &hdr.rgba[std::size_t{y} * decoded.size.width * 4]);
  return hdr;
}

}  // namespace velmora::native::screenshot::hdr
