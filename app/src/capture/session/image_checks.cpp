/*
 * Inspects image bytes by their headers and turns colour text into one canonical form. Callers say
 * whether they expect JPEG, and that flag picks the signature to compare and the parser that reads
 * the dimensions. The parsers fetch bytes through helpers that do no bounds checking, so a length
 * test has to come before each read. A file's colour space comes from a text search over its
 * opening bytes, with "srgb" as the answer on failure. Nothing is kept between calls.
 */
#include "capture/session/image_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/unique_fd.h"
#include "core/unicode_text.h"

namespace velmora::capture::session {

namespace {

using bridge::CommandError;
using bridge::PublicErrorCode;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegStart("\xff\xd8\xff", 3);
constexpr std::string_view kDisplayP3Suffix = " (Display P3)";

// The unsigned cast keeps bytes above 0x7f from turning negative when they are widened. The caller
// must already know that i is in range.
std::uint8_t at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

// Widening each byte before the shift keeps a high first byte out of the sign bit of an int. Bytes
// 00 00 07 80 give 1920.
std::uint32_t big_endian32(std::string_view bytes, std::size_t i) {
  return std::uint32_t{at(bytes, i)} << 24 | std::uint32_t{at(bytes, i + 1)} << 16 |
         std::uint32_t{at(bytes, i + 2)} << 8 | std::uint32_t{at(bytes, i + 3)};
}

std::uint32_t big_endian16(std::string_view bytes, std::size_t i) {
  return std::uint32_t{at(bytes, i)} << 8 | std::uint32_t{at(bytes, i + 1)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::string_view bytes) {
  // The 24 bytes are the 8-byte signature, the chunk length, the chunk type at 12, the width at 16
  // and the height at 20.
  if (bytes.size() < 24 || !bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  std::uint32_t width = big_endian32(bytes, 16);
  std::uint32_t height = big_endian32(bytes, 20);
  if (width == 0 || height == 0) return std::nullopt;
  return std::pair{width, height};
}

// C4, C8 and CC lie inside the frame marker range but do not start a frame: two define coding
// tables and one is reserved.
bool is_frame_marker(std::uint8_t code) {
  return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

// Walks the marker segments up to the first frame header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_dimensions(std::string_view bytes) {
  if (bytes.size() < 6 || !bytes.starts_with(kJpegStart)) return std::nullopt;
  // Skips the two-byte start marker; the signature has already shown that byte 2 is 0xff.
  std::size_t pos = 2;
  for (;;) {
    // A segment must begin with 0xff. JPEG allows extra 0xff fill bytes before the marker code, so
    // the whole run is skipped.
    if (pos >= bytes.size() || at(bytes, pos) != 0xff) return std::nullopt;
    while (pos < bytes.size() && at(bytes, pos) == 0xff) ++pos;
    if (pos >= bytes.size()) return std::nullopt;
    std::uint8_t code = at(bytes, pos++);
    // These markers stand alone without a length field, so the next marker follows at once.
    if (code == 0xd8 || code == 0xd9 || code == 0x01) continue;
    if (pos + 2 > bytes.size()) return std::nullopt;
    // The length counts its own two bytes, so less than 2 is malformed. With pos at 4 and a length
    // of 16, the next segment starts at 20.
    std::size_t length = big_endian16(bytes, pos);
    if (length < 2 || pos + length > bytes.size()) return std::nullopt;
    std::size_t next = pos + length;
    if (is_frame_marker(code)) {
      // Seven bytes cover the length, one precision byte, then the height and the width, in that
      // order.
      if (length < 7) return std::nullopt;
      std::uint32_t height = big_endian16(bytes, pos + 3);
      std::uint32_t width = big_endian16(bytes, pos + 5);
      if (width == 0 || height == 0) return std::nullopt;
      return std::pair{width, height};
    }
    // Another marker and its length need four more bytes. Since length is at least 2, pos moves
    // forward on every pass and the walk ends.
    if (next + 4 > bytes.size()) return std::nullopt;
    pos = next;
  }
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hex_color(std::string_view text) {
  // Accepts the #RGB and #RRGGBB lengths, and makes the read of text[0] valid.
  if (text.size() != 4 && text.size() != 7) return false;
  return text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex_digit);
}

bool is_formula_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view(" #%(),-.:").find(c) != std::string_view::npos;
}

}  // namespace

std::expected<void, CommandError> validate_image_bytes(std::string_view bytes, bool jpeg) {
  if (bytes.empty() || bytes.size() > kImageByteLimit) {
    return std::unexpected(CommandError(PublicErrorCode::output_failed, "The rendered screenshot has an invalid size.", true));
  }
  if (!bytes.starts_with(jpeg ? kJpegStart : kPngSignature)) {
    return std::unexpected(
        CommandError(PublicErrorCode::output_failed, "The rendered screenshot does not match its output format.", true));
  }
  return {};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::string_view bytes, bool jpeg) {
  return jpeg ? jpeg_dimensions(bytes) : png_dimensions(bytes);
}

std::optional<std::string> normalized_color_text(std::string_view raw) {
  std::string_view text = core::unicode_text::trim_white_space(raw);
  if (text.empty() || text.size() > 256) return std::nullopt;
  // Control characters and non-ASCII bytes are refused here, whether char is signed or not.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; })) return std::nullopt;

  std::string_view body = text;
  bool display_p3 = text.size() >= kDisplayP3Suffix.size() && text.ends_with(kDisplayP3Suffix);
  // The suffix is set aside so that the hex test sees only the colour: "#ff8800 (Display P3)"
  // becomes "#FF8800" and then gets its suffix back.
  if (display_p3) body.remove_suffix(kDisplayP3Suffix.size());
  if (is_hex_color(body)) {
    std::string out(body);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c; });
    if (display_p3) out += kDisplayP3Suffix;
    return out;
  }

  static constexpr std::array<std::string_view, 9> kPrefixes = {
      "sRGB rgb(",         "sRGB hsl(",          "Display P3 rgb(",   "Display P3 hsl(",       "color(display-p3 ",
      "Color(red: ",       "Color(.displayP3, ", "NSColor(srgbRed: ", "NSColor(displayP3Red: ",
  };
  bool known = std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
  // Formula text is matched by prefix, closing parenthesis and character set, and is returned with
  // its case unchanged. The numbers inside are not parsed.
  if (!known || !text.ends_with(')') || !std::all_of(text.begin(), text.end(), is_formula_char)) return std::nullopt;
  return std::string(text);
}

namespace blocking {

std::string png_color_space(const std::filesystem::path& path) {
  core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return "srgb";
  std::string window(kColorSpaceScanWindow, '\0');
  std::size_t filled = 0;
  // One read may return less than was asked for, so reading goes on until the window is full or
  // the file ends. An interrupted read is repeated.
  while (filled < window.size()) {
    ssize_t n = ::read(file.get(), window.data() + filled, window.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "srgb";
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Drops the unused zero bytes, so a short file is searched only over what was read.
  window.resize(filled);
  std::transform(window.begin(), window.end(), window.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (window.find("display p3") != std::string::npos || window.find("displayp3") != std::string::npos) {
    return "display-p3";
  }
  return "srgb";
}

}  // namespace blocking

}  // namespace velmora::capture::session
