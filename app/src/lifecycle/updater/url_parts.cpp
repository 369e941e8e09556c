#include "lifecycle/updater/url_parts.h"

#include <memory>

#include "lifecycle/updater/curl_library.h"

namespace velmora::lifecycle::updater {

namespace {

struct UrlFree {
  const CurlCalls* curl;
  void operator()(CURLU* url) const { curl->curl_url_cleanup(url); }
};
struct TextFree {
  const CurlCalls* curl;
  void operator()(char* text) const { curl->curl_free(text); }
};

// The part's text; none when the URL has no such part.
std::optional<std::string> part(const CurlCalls& curl, CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl.curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, TextFree> owned(raw, TextFree{&curl});
  return std::string(owned.get());
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  // The parser reads a C string: an embedded NUL would cut the address short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Without the parser no address can be checked, so none is accepted.
  const CurlCalls* curl = curl_calls();
  if (curl == nullptr) return std::nullopt;
  std::unique_ptr<CURLU, UrlFree> url(curl->curl_url(), UrlFree{curl});
  if (!url) return std::nullopt;
  std::string copy(text);
  if (curl->curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  auto scheme = part(*curl, url.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  parts.scheme = *scheme;
  parts.host = part(*curl, url.get(), CURLUPART_HOST).value_or("");
  parts.has_user = part(*curl, url.get(), CURLUPART_USER).has_value();
  parts.has_password = part(*curl, url.get(), CURLUPART_PASSWORD).has_value();
  parts.has_query = part(*curl, url.get(), CURLUPART_QUERY).has_value();
  parts.has_fragment = part(*curl, url.get(), CURLUPART_FRAGMENT).has_value();
  parts.path = part(*curl, url.get(), CURLUPART_PATH).value_or("");
  // The parser accepts "?" and "#" with nothing after them as no part at all;
  // the text still carried one.
  if (text.find('?') != std::string_view::npos) parts.has_query = true;
  if (text.find('#') != std::string_view::npos) parts.has_fragment = true;
  return parts;
}

bool is_plain_https(const UrlParts& url) {
  return url.scheme == "https" && !url.host.empty() && !url.has_user && !url.has_password;
}

}  // namespace velmora::lifecycle::updater
