#pragma once
// What `velmora://localhost/` answers: the application gives the shell one
// resolver from a request path to the asset's bytes, type and policy header.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::shell {

struct ServedAsset {
  std::string content;
  std::string content_type;
  // Sent as Content-Security-Policy when not empty (documents only).
  std::string content_security_policy;
};

// Called on the blocking pool, so it must be safe to call from any thread;
// nullopt answers 404. The path has no query or fragment.
using AppAssetResolver = std::function<std::optional<ServedAsset>(std::string_view path)>;

}  // namespace velmora::shell
