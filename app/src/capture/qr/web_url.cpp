/*
 * Decides whether a decoded text is an http or https link and rewrites it in one normal form.
 * web_url checks the length and the characters, trims the ends and passes the rest to
 * parse_http_url, which cuts it into scheme, authority, path, query and fragment. The host goes
 * through parse_host, which ends in an IPv6 address, an IPv4 address or an ASCII domain, and href
 * joins the pieces again. A part that does not parse makes the whole text no link. Nothing is
 * shared between calls.
 */
#include "capture/qr/web_url.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::capture::qr {

namespace {

// Counts bytes of UTF-8 before trimming, so surrounding white space uses up the limit too.
constexpr std::size_t max_link_bytes = 2048;

// ---- code points -------------------------------------------------------------

// The code point at `at` and its length in bytes; none for malformed UTF-8.
std::optional<std::pair<char32_t, std::size_t>> code_point_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  // Stray continuation bytes and the leads 0xC0 and 0xC1 get length 0. Leads above 0xF4 fall into
  // the three-byte case here and are turned away by the next test, along with sequences cut off by
  // the end of the text.
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
  // The shift leaves the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  // Indexed by length, the smallest value that needs that many bytes. E0 80 AF would give 0x2F,
  // which fits in one byte, so it is refused as overlong; surrogates are refused as well.
  constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{cp, length};
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// These characters change the order in which text is displayed, so a link holding them could read
// differently from what it opens.
bool is_bidi_formatting(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Keeps the byte offset beside the value, so that trimming by characters can be turned back into a
// slice of the original text.
struct CodePoint {
  char32_t value;
  std::size_t at;
  std::size_t length;
};

// One malformed sequence fails the whole text; an empty text gives an empty list, not none.
std::optional<std::vector<CodePoint>> decode(std::string_view text) {
  std::vector<CodePoint> out;
  for (std::size_t at = 0; at < text.size();) {
    auto cp = code_point_at(text, at);
    if (!cp) return std::nullopt;
    out.push_back({cp->first, at, cp->second});
    at += cp->second;
  }
  return out;
}

// ---- percent-encoding ----------------------------------------------------------

enum class EncodeSet { fragment, special_query, path, userinfo };

// Control and non-ASCII bytes are encoded in every set. The percent sign is in none of them, so an
// escape already in the link, such as %20, stays as it is and is not encoded twice.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto among = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::fragment: return among(" \"<>`");
    case EncodeSet::special_query: return among(" \"#<>'");
    case EncodeSet::path: return among(" \"#<>?`{}");
    case EncodeSet::userinfo: return among(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

// Appends to `out` byte by byte, so a character of several bytes becomes several escapes: C3 A9 is
// written as %C3%A9.
void percent_encode(std::string& out, std::string_view bytes, EncodeSet set) {
  constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign without two hex digits after it is kept as it stands. Decoding is a single pass:
// %2541 becomes %41 and not A.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Returns at least one part, and keeps empty ones: "a." gives "a" and an empty part. The parts are
// views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// ---- hosts ---------------------------------------------------------------------

// An IPv4 number in decimal, octal (leading 0) or hex (0x); values past 2^32
// saturate, which every caller refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // "0x7F" is 127 and "010" is 8, while a lone "0" stays decimal. "0x" with no digits after it
  // counts as 0.
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // The cap lies above the largest limit ipv4_host allows, 2^32, and is small enough that the
    // multiplication cannot overflow 64 bits.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 33);
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

// Accepts one to four numbers, where the last fills all the bytes the others leave. In "127.1" the
// 1 covers three bytes, which gives 127.0.0.1.
std::optional<std::string> ipv4_host(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The bound for the last number: 2^32 when it stands alone, 2^24 after one other, 256 after
  // three.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Fills eight 16-bit pieces from left to right. `compress` remembers the piece index just after a
// "::", and the pieces behind it are moved to the end once the input is used up.
std::optional<std::array<std::uint16_t, 8>> ipv6_address(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one piece itself, so it stands for at least one zero piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex; going back lets the IPv4 tail be read again as decimal.
      p -= length;
      // The IPv4 tail fills two pieces, so no more than six may come before it.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned digit = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 192 and then 168 give 0xC0A8. The index therefore
        // moves on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end is refused; in "1::" the next character is another colon, which
      // the top of the loop handles.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "::1", `compress` is 1 and `piece` is 2, so one swap moves the 1 from index 1 to index 7
    // and leaves zeros in front.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string ipv6_text(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison keeps the first of two equally long runs, and starting from 1 leaves a
    // lone zero piece written out.
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece its own colon is already written, so one more completes the "::".
      // Pieces 1, six zeros and 1 come out as [1::1].
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // Builds the hex digits from the lowest up, without leading zeros; the test for an empty piece
    // makes a zero print as "0".
    for (unsigned v = address[i]; v > 0 || piece.empty(); v >>= 4) piece.insert(piece.begin(), hex[v & 0xF]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

bool is_forbidden_domain_byte(unsigned char c) {
  return c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// UTS #46 to ASCII, non-transitional, as the URL Standard's lenient mode asks.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool punycode_label = false;
  for (auto label : split(domain, '.')) punycode_label = punycode_label || lower(label.substr(0, 4)) == "xn--";
  // Plain ASCII names skip the IDNA library and are only lowercased. Names with an "xn--" label go
  // through it, so that their encoded form is checked.
  if (ascii && !punycode_label) return lower(domain);
  // The host was percent-decoded after web_url looked at the text, so its bytes may no longer be
  // valid UTF-8.
  if (!decode(domain)) return std::nullopt;
  char* raw = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()), reinterpret_cast<std::uint8_t**>(&raw),
                          IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is tested, so the buffer is released on the failing path
  // too.
  std::unique_ptr<char, decltype(&idn2_free)> owned(raw, &idn2_free);
  if (rc != IDN2_OK || raw == nullptr) return std::nullopt;
  return std::string(raw);
}

// The order matters: percent-decoding, conversion to ASCII, the test for forbidden bytes, and only
// then the choice between IPv4 and a name. A host containing %2F is thus refused, because the
// slash shows up after decoding.
std::optional<std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    auto address = ipv6_address(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ipv6_text(*address);
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii)
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_number(*ascii)) return ipv4_host(*ascii);
  return ascii;
}

// ---- paths ---------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || lower(s) == "%2e"; }

// Dots may be written as %2e in either case. They reach this test still encoded, because
// percent_encode leaves existing escapes alone.
bool is_double_dot(std::string_view s) {
  std::string l = lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves dot segments while splitting, with backslashes counted as slashes: "/a/./b/../c"
// becomes "/a/c". An empty path becomes "/".
std::string parse_path(std::string_view input) {
  if (!input.empty() && (input[0] == '/' || input[0] == '\\')) input.remove_prefix(1);
  std::vector<std::string> segments;
  std::string buffer;
  // Runs one step past the last byte, so that the final segment is handled like those that end in
  // a slash.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    bool at_end = i == input.size();
    char c = at_end ? '\0' : input[i];
    bool slash = !at_end && (c == '/' || c == '\\');
    if (!at_end && !slash) {
      percent_encode(buffer, std::string_view(&input[i], 1), EncodeSet::path);
      continue;
    }
    if (is_double_dot(buffer)) {
      // Going up from the root changes nothing.
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the very end leaves an empty segment, which keeps the trailing slash:
      // "/a/b/.." becomes "/a/".
      if (!slash) segments.emplace_back();
    } else if (is_single_dot(buffer)) {
      if (!slash) segments.emplace_back();
    } else {
      segments.push_back(buffer);
    }
    buffer.clear();
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

// The host already carries its brackets when it is IPv6. An empty but present query or fragment
// still writes its "?" or "#", so only an absent one leaves no trace.
std::string ParsedUrl::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Expects text that is already trimmed, since white space before the scheme would become part of
// it and fail the comparison.
std::optional<ParsedUrl> parse_http_url(std::string_view input) {
  ParsedUrl url;
  std::size_t colon = input.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  url.scheme = lower(input.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = input.substr(colon + 1);
  // Special schemes take any run of slashes and backslashes before the authority.
  rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));

  std::size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  // The last @ separates the user information from the host; earlier ones belong to the user
  // information and are encoded as %40.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    std::size_t split_at = userinfo.find(':');
    percent_encode(url.username, userinfo.substr(0, split_at), EncodeSet::userinfo);
    if (split_at != std::string_view::npos) percent_encode(url.password, userinfo.substr(split_at + 1), EncodeSet::userinfo);
    authority.remove_prefix(at + 1);
  }

  std::size_t port_at = std::string_view::npos;
  bool in_brackets = false;
  // Colons inside brackets belong to an IPv6 address; the first one outside them starts the port.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_at = i;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, port_at);
  if (host_text.empty()) return std::nullopt;
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (port_at != std::string_view::npos) {
    std::string_view digits = authority.substr(port_at + 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (!digits.empty()) {
      std::uint32_t value = 0;
      for (char d : digits) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        // Tested after each digit, so a long run of digits cannot overflow `value`.
        if (value > 65535) return std::nullopt;
      }
      std::uint16_t default_port = url.scheme == "http" ? 80 : 443;
      if (value != default_port) url.port = static_cast<std::uint16_t>(value);
    }
  }

  // The fragment is cut off first, because a question mark after the # belongs to the fragment and
  // does not start a query.
  std::size_t fragment_at = rest.find('#');
  std::string_view before_fragment = rest.substr(0, fragment_at);
  if (fragment_at != std::string_view::npos) {
    url.fragment.emplace();
    percent_encode(*url.fragment, rest.substr(fragment_at + 1), EncodeSet::fragment);
  }
  std::size_t query_at = before_fragment.find('?');
  if (query_at != std::string_view::npos) {
    url.query.emplace();
    percent_encode(*url.query, before_fragment.substr(query_at + 1), EncodeSet::special_query);
  }
  url.path = parse_path(before_fragment.substr(0, query_at));
  return url;
}

// The returned host is the normalised one that href contains, so what is shown and what is opened
// agree.
std::optional<WebUrl> web_url(std::string_view text) {
  if (text.size() > max_link_bytes) return std::nullopt;
  auto points = decode(text);
  if (!points) return std::nullopt;
  // Covers the whole text before trimming, so a line break or tab refuses the link even at its
  // ends. What trimming then removes are spaces, such as U+0020 or U+00A0.
  for (const auto& p : *points)
    if (is_control(p.value) || is_bidi_formatting(p.value)) return std::nullopt;
  std::size_t first = 0;
  std::size_t last = points->size();
  while (first < last && is_white_space((*points)[first].value)) ++first;
  while (last > first && is_white_space((*points)[last - 1].value)) --last;
  if (first == last) return std::nullopt;
  // Turns the range of characters back into bytes; the length of the last one is added so that a
  // multi-byte character is not cut.
  std::size_t begin = (*points)[first].at;
  std::size_t end = (*points)[last - 1].at + (*points)[last - 1].length;
  auto url = parse_http_url(text.substr(begin, end - begin));
  // Links with a user name or password are refused, as the part before the @ can be mistaken for
  // the host.
  if (!url || !url->username.empty() || !url->password.empty() || url->host.empty()) return std::nullopt;
  return WebUrl{url->href(), url->host};
}

}  // namespace velmora::capture::qr
