#pragma once
// The update channel compiled into the build: the minisign public key and the
// HTTPS address of the release document. Without a usable pair there is no
// channel and updates stay disabled.

#include <optional>
#include <string>
#include <string_view>

#include "lifecycle/updater/minisign.h"

namespace velmora::lifecycle {

struct UpdateChannelConfig {
  std::string endpoint;
  std::string public_key_text;  // trimmed Base64 of the public key file
  updater::MinisignPublicKey public_key;
};

// Both values trimmed of surrounding white space. The endpoint must be an
// absolute https URL with a host, no user name or password, no query or
// fragment, and a path of at least 12 characters ending in "/latest.json";
// the key must decode to a minisign Ed25519 public key.
std::optional<UpdateChannelConfig> build_channel(std::string_view public_key, std::string_view endpoint);

}  // namespace velmora::lifecycle
