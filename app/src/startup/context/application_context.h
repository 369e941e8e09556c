#pragma once
// The configuration velmora carries compiled in and hands to the desktop shell at
// start: identity and version, the web security policy, the local-file scope,
// which shell operations each kind of window may call, the updater's settings and
// the embedded web bundle. Built once, before the application exists; nothing in
// it changes afterwards, and no file, variable or flag overrides it.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_list.h"
#include "startup/context/web_bundle.h"

namespace velmora::startup::context {

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string authors;
};

struct PolicyDirective {
  std::string name;                  // "img-src"
  std::vector<std::string> sources;  // "'self'", "asset:", ...
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the release document's HTTPS address
  std::string pubkey;                  // Base64 of a minisign public key file
};

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::vector<PolicyDirective> content_security_policy;
  // "$APPCACHE/**", "$APPDATA/**": the folders the local-file scheme serves.
  std::vector<std::string> asset_scope;
  // Helpers the shell may start, by their name beside the main executable.
  std::vector<std::string> helper_executables;
  UpdaterSettings updater;
  shell::AccessList access_list;
  WebAssetBundle web_bundle;
};

enum class ContextError {
  bad_version,   // the compiled-in version is not a semantic version
  no_document,   // the bundle has no "/index.html"
  no_thread,     // the building thread could not be created
};

const char* message(ContextError error);

// The grants of the shell's own operations, by window-label pattern.
std::vector<shell::AccessGrant> access_grants();

// `directives` with `origin` added to media-src and img-src (unchanged when
// `origin` is empty): the loopback media server's origin is known only once it
// listens. Scripts, styles and pages never come from it.
std::vector<PolicyDirective> with_media_origin(std::vector<PolicyDirective> directives, std::string_view origin);

// "default-src 'self'; img-src ...": the directives joined as a header value.
std::string policy_text(const std::vector<PolicyDirective>& directives);

std::expected<SemanticVersion, ContextError> parse_version(std::string_view text);

std::expected<ApplicationContext, ContextError> build_application_context(WebAssetBundle bundle);

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
std::expected<ApplicationContext, ContextError> build_on_context_thread(
    std::function<std::expected<ApplicationContext, ContextError>()> build);

}  // namespace velmora::startup::context
