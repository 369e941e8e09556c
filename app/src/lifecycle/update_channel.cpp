/*
 * Turns the two build strings into a channel, giving up at the first test that fails, with the
 * address tested before the key is decoded.
 */
#include "lifecycle/update_channel.h"

#include "core/unicode_text.h"
#include "lifecycle/updater/url_parts.h"

namespace velmora::lifecycle {

std::optional<UpdateChannelConfig> build_channel(std::string_view public_key, std::string_view endpoint) {
  const std::string_view key = core::unicode_text::trim_white_space(public_key);
  const std::string_view address = core::unicode_text::trim_white_space(endpoint);
  if (key.empty()) return std::nullopt;
  auto url = updater::parse_url(address);
  if (!url || !updater::is_plain_https(*url) || url->has_query || url->has_fragment) return std::nullopt;
  // The suffix alone is 12 characters long, so a document at the host's root just passes.
  if (url->path.size() < 12 || !url->path.ends_with("/latest.json")) return std::nullopt;
  // A key that does not decode would fail every installation; it is no channel.
  auto decoded = updater::decode_public_key_setting(key);
  if (!decoded) return std::nullopt;
  return UpdateChannelConfig{std::string(address), std::string(key), *decoded};
}

}  // namespace velmora::lifecycle
