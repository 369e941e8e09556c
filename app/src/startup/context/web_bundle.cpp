/*
 * Turns a web view's request path into the bytes, content type and, for pages, policy header that
 * answer it. resolve_web_asset strips the query, looks the path up with its fallbacks,
 * decompresses the entry found and labels it by that entry's own path. Nothing is cached, so each
 * request decompresses its asset again, and no state is shared between calls.
 */
#include "startup/context/web_bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace velmora::startup::context {
namespace {

constexpr std::string_view kDocument = "/index.html";

const WebAssetEntry* find_exact(const WebAssetBundle& bundle, std::string_view path) {
  // The binary search relies on the table being sorted by path in plain byte order; an entry out
  // of order could be missed and fall through to the document.
  auto it = std::lower_bound(bundle.assets.begin(), bundle.assets.end(), path,
                             [](const WebAssetEntry& entry, std::string_view wanted) { return entry.path < wanted; });
  if (it == bundle.assets.end() || it->path != path) return nullptr;
  return &*it;
}

const WebAssetEntry* find_with_fallbacks(const WebAssetBundle& bundle, std::string_view path) {
  if (path.empty() || path == "/") path = kDocument;
  std::string candidate(path);
  // For "/settings" the tries are "/settings", "/settings.html", "/settings/index.html" and then
  // "/index.html". The result is null only when the bundle lacks "/index.html" too.
  if (const WebAssetEntry* found = find_exact(bundle, candidate)) return found;
  if (const WebAssetEntry* found = find_exact(bundle, candidate + ".html")) return found;
  if (const WebAssetEntry* found = find_exact(bundle, candidate + (candidate.ends_with('/') ? "" : "/") + "index.html")) {
    return found;
  }
  return find_exact(bundle, kDocument);
}

}  // namespace

const char* message(WebBundleError error) {
  switch (error) {
    case WebBundleError::no_document: return "The web bundle holds no document.";
    case WebBundleError::corrupt: return "A web bundle asset is damaged.";
  }
  return "The web bundle failed.";
}

std::string_view web_content_type(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".json")) return "application/json";
  return "application/octet-stream";
}

std::string document_policy(std::string_view base_policy, const WebAssetBundle& bundle) {
  std::string policy(base_policy);
  // The base policy must not carry a script-src of its own: browsers keep the first directive of a
  // name and ignore later ones, which would drop the hashes.
  policy += "; script-src 'self'";
  for (const PolicyHash& hash : bundle.script_hashes) {
    if (hash.kind != PolicyHashKind::script) continue;
    policy += ' ';
    policy += hash.text;
  }
  return policy;
}

std::expected<std::string, WebBundleError> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(WebBundleError::corrupt);
  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // Output is taken before the result is judged, as the last call also yields bytes. With 1,536
    // bytes of the 65,536 left unused, 64,000 are appended.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after a finished stream mean the table is not what the build wrote.
      if (available_in != 0) return std::unexpected(WebBundleError::corrupt);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::unexpected(WebBundleError::corrupt);  // error, or a truncated stream
  }
}

std::expected<ServedWebAsset, WebBundleError> resolve_web_asset(const WebAssetBundle& bundle,
                                                                std::string_view base_policy,
                                                                std::string_view request_path) {
  // "/a.js?v=2#top" is looked up as "/a.js", and a bare "?v=2" becomes the empty path, which means
  // the document.
  if (std::size_t cut = request_path.find_first_of("?#"); cut != std::string_view::npos) {
    request_path = request_path.substr(0, cut);
  }
  const WebAssetEntry* entry = find_with_fallbacks(bundle, request_path);
  if (entry == nullptr) return std::unexpected(WebBundleError::no_document);
  auto content = decompress(entry->data);
  if (!content) return std::unexpected(content.error());
  ServedWebAsset served;
  served.path = std::string(entry->path);
  served.content = std::move(*content);
  // The type follows the entry that answered, not the request: a missing "/old.js" falls back to
  // the document and goes out as text/html with its policy.
  served.content_type = std::string(web_content_type(entry->path));
  if (entry->path.ends_with(".html")) served.content_security_policy = document_policy(base_policy, bundle);
  return served;
}

}  // namespace velmora::startup::context
