#pragma once
// Whether a QR code's text is a plain web address, and its normal form.
//
// The parser follows the URL Standard for the two special schemes it accepts,
// http and https, parsed without a base: the authority with its credentials,
// the host (a domain through IDNA, an IPv4 address in any of its number forms,
// or a bracketed IPv6 address), the port, the path with its dot segments, the
// query and the fragment, each percent-encoded as the standard says. Anything
// else is no link.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::capture::qr {

struct WebUrl {
  std::string href;  // the serialised URL
  std::string host;  // the serialised host, IPv6 in brackets
  bool operator==(const WebUrl&) const = default;
};

struct ParsedUrl {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::optional<std::uint16_t> port;  // none for the scheme's default
  std::string path;                   // serialised, starts with "/"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string href() const;
};

// The URL Standard's parse of `input` as an http or https URL; none for a parse
// failure or another scheme. The input must already be free of tab and newline.
std::optional<ParsedUrl> parse_http_url(std::string_view input);

// A link when `text` is at most 2048 bytes, holds no control or bidirectional
// formatting character, and, trimmed, parses as an http or https URL with a
// host and no credentials.
std::optional<WebUrl> web_url(std::string_view text);

}  // namespace velmora::capture::qr
