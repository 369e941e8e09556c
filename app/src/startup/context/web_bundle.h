#pragma once
// The web interface compiled into velmora: every asset as one brotli stream, and
// the hashes that let the served document run exactly the bundle's own scripts.
// The tables are constant data of the executable; an asset is decompressed only
// when a web view asks for it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::startup::context {

struct WebAssetEntry {
  std::string_view path;                // "/index.html", "/assets/index-CPXGutXD.js"
  std::span<const std::uint8_t> data;  // one complete brotli stream
};

enum class PolicyHashKind { script, style };

struct PolicyHash {
  PolicyHashKind kind;
  std::string_view text;  // "'sha256-<Base64 of the digest>'"
};

struct DocumentHashes {
  std::string_view path;
  std::span<const PolicyHash> hashes;  // inline scripts and styles of that document
};

struct WebAssetBundle {
  std::span<const WebAssetEntry> assets;  // sorted by path
  std::span<const PolicyHash> script_hashes;
  std::span<const DocumentHashes> document_hashes;
};

// The bundle built from web/ (generated at build time).
WebAssetBundle embedded_web_bundle();

struct ServedWebAsset {
  std::string path;  // the asset that answered (after the fallbacks)
  std::string content;
  std::string content_type;
  // The policy header of a document; none for scripts, style sheets and data.
  std::optional<std::string> content_security_policy;
};

enum class WebBundleError {
  no_document,  // the bundle holds no "/index.html"
  corrupt,      // a stream does not decompress
};

const char* message(WebBundleError error);

// "text/html", "text/javascript", "text/css", "application/json"; anything else
// is served as bytes.
std::string_view web_content_type(std::string_view path);

// The document's policy: the context's directives, then `script-src 'self'` and
// every script hash of the bundle.
std::string document_policy(std::string_view base_policy, const WebAssetBundle& bundle);

// Finds the asset for a request path (query and fragment are ignored): the path,
// the path + ".html", the path + "/index.html", then "/index.html", so every
// unknown path gets the document and the page's router decides.
std::expected<ServedWebAsset, WebBundleError> resolve_web_asset(const WebAssetBundle& bundle,
                                                                std::string_view base_policy,
                                                                std::string_view request_path);

// The whole content of one brotli stream.
std::expected<std::string, WebBundleError> decompress(std::span<const std::uint8_t> stream);

}  // namespace velmora::startup::context
