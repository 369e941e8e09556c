#pragma once
// The parts of an absolute URL, as libcurl's URL parser reads it, so that the
// address we check is the address the transfer uses.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::lifecycle::updater {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  bool has_user = false;
  bool has_password = false;
  bool has_query = false;
  bool has_fragment = false;
  std::string path;
};

// None when the text is not an absolute URL with a scheme.
std::optional<UrlParts> parse_url(std::string_view text);

// An https address with a host and no user name or password.
bool is_plain_https(const UrlParts& url);

}  // namespace velmora::lifecycle::updater
