/*
 * Has ImageMagick make a small gradient in each listed format, then overwrites the size fields in
 * the encoded bytes and leaves the picture data alone. Each format has a patch function that
 * returns false when it cannot find the fields it needs. One failure empties the whole result, so
 * a caller gets every format or none. The byte helpers do no bounds checks of their own; the patch
 * functions check sizes before they call them.
 */
#include "support/oversized_images.h"

#include "support/fixture_tool.h"

namespace velmora::native::testing {
namespace {

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
void put_be16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void put_le16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put_le24(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// Goes from the highest address down, so the bytes 10 27 (hex) give 0x2710. The cast keeps bytes
// from 0x80 up from being sign-extended.
std::uint32_t get_le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The bracketed difference is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Has to stay within 65,535, because JPEG, GIF and the TIFF SHORT type store a side in 16 bits.
constexpr std::uint32_t kClaim = 60'000;
// WebP's lossless header holds 14 bits a side.
constexpr std::uint32_t kWebpClaim = 16'384;

bool patch_png(std::string& png) {
  // The 8-byte signature is followed by the IHDR chunk: its length at 8, type at 12, width at 16,
  // height at 20 and checksum at 29, ending at 33.
  if (png.size() < 33 || png.substr(12, 4) != "IHDR") return false;
  put_be32(png, 16, kClaim);
  put_be32(png, 20, kClaim);
  // The checksum covers the type and the 13 data bytes, 17 in all, so it is computed after both
  // sizes are in place.
  put_be32(png, 29, crc32(std::string_view(png).substr(12, 17)));
  return true;
}

bool patch_jpeg(std::string& jpeg) {
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
      // The marker takes two bytes, the segment length two and the sample precision one, which
      // puts the height at offset 5 and the width at 7.
      put_be16(jpeg, at + 5, kClaim);  // lines
      put_be16(jpeg, at + 7, kClaim);  // samples a line
      return true;
    }
  }
  return false;
}

// The logical screen only: it alone decides the canvas a decoder makes.
bool patch_gif(std::string& gif) {
  if (gif.size() < 13) return false;
  put_le16(gif, 6, kClaim);
  put_le16(gif, 8, kClaim);
  return true;
}

bool patch_tiff(std::string& tiff) {
  // Accepts little-endian files only. The offset at byte 4 leads to the first directory: a 16-bit
  // count, then entries of 12 bytes each.
  if (tiff.size() < 8 || tiff.substr(0, 4) != std::string("II*\0", 4)) return false;
  const std::uint32_t ifd = get_le(tiff, 4, 4);
  if (ifd + 2 > tiff.size()) return false;
  const std::uint32_t entries = get_le(tiff, ifd, 2);
  int patched = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (entry + 12 > tiff.size()) return false;
    const std::uint32_t tag = get_le(tiff, entry, 2);
    const std::uint32_t type = get_le(tiff, entry + 2, 2);
    // 256 is the image width tag and 257 the image height tag.
    if (tag != 256 && tag != 257) continue;
    if (type == 3) {
      put_le16(tiff, entry + 8, kClaim);
    } else if (type == 4) {
      // 60,000 is 0xEA60 and fits the low half of the 32-bit value, so the high half is cleared.
      put_le16(tiff, entry + 8, kClaim);
      put_le16(tiff, entry + 10, 0);
    } else {
      return false;
    }
    ++patched;
  }
  // Width and height must both have been rewritten; a directory with only one of them is a
  // failure.
  return patched == 2;
}

bool patch_webp(std::string& webp) {
  bool patched = false;
  if (auto at = webp.find("VP8X"); at != std::string::npos && at + 18 <= webp.size()) {
    // The fields follow the chunk name, its size and four bytes of flags. They hold each side less
    // one, so 16,384 is stored as 16,383.
    put_le24(webp, at + 12, kWebpClaim - 1);
    put_le24(webp, at + 15, kWebpClaim - 1);
    patched = true;
  }
  if (auto at = webp.find("VP8L"); at != std::string::npos && at + 13 <= webp.size() &&
                                   static_cast<unsigned char>(webp[at + 8]) == 0x2F) {
    const std::uint32_t bits = get_le(webp, at + 9, 4);
    const std::uint32_t sizes = (kWebpClaim - 1) | ((kWebpClaim - 1) << 14);
    // The low 28 bits hold width and height, each less one, in 14 bits apiece. The top four bits
    // are not part of the size and are kept.
    const std::uint32_t patched_bits = (bits & ~0x0FFFFFFFu) | sizes;
    for (int i = 0; i < 4; ++i) webp[at + 9 + i] = static_cast<char>(patched_bits >> (8 * i));
    patched = true;
  }
  return patched;
}

bool patch_heic(std::string& heic) {
  const auto at = heic.find("ispe");
  if (at == std::string::npos || at + 16 > heic.size()) return false;
  // The box name is followed by four bytes of version and flags, then the width and the height.
  put_be32(heic, at + 8, kClaim);
  put_be32(heic, at + 12, kClaim);
  return true;
}

}  // namespace

std::vector<OversizedImage> oversized_images(const TempFolder& scratch) {
  struct Format {
    const char* extension;
    std::vector<std::string> options;
    bool (*patch)(std::string&);
    // Must agree with what patch writes, since it is reported as the width and height of the
    // result.
    std::uint32_t claim;
  };
  // WebP is made lossless so that the file carries the VP8L chunk patch_webp looks for.
  const Format formats[] = {
      {"png", {}, patch_png, kClaim},
      {"jpg", {}, patch_jpeg, kClaim},
      {"gif", {}, patch_gif, kClaim},
      {"tif", {"-compress", "none"}, patch_tiff, kClaim},
      {"webp", {"-define", "webp:lossless=true"}, patch_webp, kWebpClaim},
      {"heic", {}, patch_heic, kClaim},
  };
  std::vector<OversizedImage> out;
  for (const Format& format : formats) {
    const std::string path = scratch.file(std::string("small.") + format.extension);
    std::vector<std::string> command{kConvert, "-size", "8x8", "gradient:red-blue"};
    command.insert(command.end(), format.options.begin(), format.options.end());
    command.push_back(path);
    if (!run_fixture_tool(command)) return {};
    std::string bytes = read_file(path);
    if (!format.patch(bytes)) return {};
    out.push_back({format.extension, std::move(bytes), format.claim, format.claim});
  }
  return out;
}

}  // namespace velmora::native::testing
