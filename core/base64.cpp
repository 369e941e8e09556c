/*
 * Converts between bytes and Base64 text, three bytes to four characters. Both directions rest on
 * the same alphabet: encode indexes it directly, while decode uses an inverse table built from it
 * at compile time. decode gives up at the first broken rule and returns no partial output.
 */
#include "core/base64.h"

#include <array>

namespace velmora::core::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Has an entry for every unsigned char, so decode can look up any input byte without a range
// check. Characters outside the alphabet, "=" among them, map to -1.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or above would otherwise sign-extend
    // over its neighbours. "Man" packs to 0x4D616E, which splits into 19, 22, 5 and 46, or "TWFu".
    std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing low bits are zero: "M" becomes 0x4D0000, giving 19 and 16, so "TQ==".
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string encode(const std::vector<std::uint8_t>& bytes) {
  return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Sized as if there were no padding; the resize at the end trims up to two bytes.
  std::string out(text.size() / 4 * 3, '\0');
  // Plain pointers: pages send hundreds of megabytes, and the unoptimised
  // builds the tests run would otherwise call a function per character.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();
  const int* const table = kTable.data();
  char* put = out.data();
  for (; in != end; in += 4) {
    const bool last = in + 4 == end;
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = in[k];
      if (c == '=') {
        // Padding only in the last group, and only in its last one or two places.
        if (!last || k < 2) return std::nullopt;
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;
      v[k] = table[c];
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    // Bits that belong to no output byte must be zero, so each byte string has one accepted
    // spelling. "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused.
    if (pad == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (pad == 1 && (n & 0xFF) != 0) return std::nullopt;
    *put++ = static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) *put++ = static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) *put++ = static_cast<char>(n & 0xFF);
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return out;
}

}  // namespace velmora::core::base64
