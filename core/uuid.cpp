/*
 * Makes random UUIDs and converts them to and from text, with the sixteen bytes held in the order
 * they are written. The strict parser does all the digit decoding; the lenient one picks a form by
 * its length, strips or adds what differs, and hands over a 36-character text.
 */
#include "core/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace velmora::core {

Uuid Uuid::v4() {
  Uuid u;
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what is already filled.
  while (filled < u.bytes_.size()) {
    ssize_t n = getrandom(u.bytes_.data() + filled, u.bytes_.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // getrandom only fails on kernels older than 3.17; nothing sensible remains.
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  // The version and variant bits overwrite random ones: 0xAB becomes 0x4B here, and 0xFF in byte 8
  // becomes 0xBF.
  u.bytes_[6] = static_cast<std::uint8_t>((u.bytes_[6] & 0x0F) | 0x40);
  u.bytes_[8] = static_cast<std::uint8_t>((u.bytes_[8] & 0x3F) | 0x80);
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid u;
  std::size_t b = 0;
  for (std::size_t i = 0; i < 36;) {
    // Each group between hyphens has an even number of digits, so a pair never straddles a hyphen
    // and the last one starts at 34, keeping i + 1 inside the text.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hex(text[i]);
    int lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes_[b++] = static_cast<std::uint8_t>((hi << 4) | lo);
    i += 2;
  }
  return u;
}

std::optional<Uuid> Uuid::parse_any(std::string_view text) {
  if (text.size() == 36) return parse(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse(text.substr(1, 36));
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 45 && text.substr(0, kUrn.size()) == kUrn) return parse(text.substr(kUrn.size()));
  if (text.size() == 32) {
    std::string hyphenated;
    hyphenated.reserve(36);
    for (std::size_t i = 0; i < 32; ++i) {
      // Counted in digits, not in output positions, hence 12, 16 and 20 where parse looks at 13,
      // 18 and 23.
      if (i == 8 || i == 12 || i == 16 || i == 20) hyphenated += '-';
      if (text[i] == '-') return std::nullopt;
      hyphenated += text[i];
    }
    return parse(hyphenated);
  }
  return std::nullopt;
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0x0F];
  }
  return out;
}

}  // namespace velmora::core
