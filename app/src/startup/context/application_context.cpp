/*
 * Puts together the application's fixed description: version, content policy, access list, updater
 * settings and web assets. build_application_context checks the version and the bundle first, so a
 * context is returned only when both pass, and it fills the access list from access_grants.
 * with_media_origin and policy_text work on a list of policy directives, the first extending it
 * and the second writing it out as text. build_on_context_thread runs a given build function on a
 * thread with a chosen stack size and waits for the result.
 */
#include "startup/context/application_context.h"

#include <pthread.h>

#include <charconv>
#include <optional>

#include "bridge/app_identity.h"

namespace velmora::startup::context {
namespace {

// Every pattern of a window the application builds from the bundle; the
// recording border is deliberately absent, so its page can call no shell operation.
const std::vector<std::string>& every_window() {
  static const std::vector<std::string> patterns = {
      "capture-*", "coordinator", "history", "history-editor-*", "history-quick",
      "pin-*",     "recording-control", "scroll-capture", "settings"};
  return patterns;
}

// Holds views into string literals, which stay valid as long as the static table that uses them.
struct GrantGroup {
  std::string_view group;
  std::vector<std::string_view> operations;
};

// The settings of the build: where releases are published and the key that signs
// them (VELMORA_UPDATE_ENDPOINT, VELMORA_UPDATE_PUBKEY at configure time). Only the
// updater facility reads them, through the context; a build that sets neither
// has no update channel.
constexpr std::string_view kUpdateEndpoint = VELMORA_UPDATE_ENDPOINT;
constexpr std::string_view kUpdatePublicKey = VELMORA_UPDATE_PUBKEY;

}  // namespace

const char* message(ContextError error) {
  switch (error) {
    case ContextError::bad_version: return "The application version is not a semantic version.";
    case ContextError::no_document: return "The embedded web interface has no document.";
    case ContextError::no_thread: return "unable to create thread with 8MiB stack";
  }
  // Reached only by a value outside the enumerators. As the switch has no default label, compilers
  // can warn when a new error has no message.
  return "The application context could not be built.";
}

// The shared table is granted to all the patterns of every_window(). Operations that open dialogs
// or that close, show, hide or drag a window are granted further down, to named patterns only.
std::vector<shell::AccessGrant> access_grants() {
  static const GrantGroup shared[] = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
        "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
        "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
  };
  std::vector<shell::AccessGrant> grants;
  for (const GrantGroup& group : shared) {
    for (std::string_view operation : group.operations) {
      // For example, group "event" and operation "emit" give the key "plugin:event|emit".
      grants.push_back({"plugin:" + std::string(group.group) + "|" + std::string(operation), every_window()});
    }
  }
  auto grant = [&](std::string key, std::vector<std::string> patterns) {
    grants.push_back({std::move(key), std::move(patterns)});
  };
  grant("plugin:dialog|open", {"recording-control", "settings"});
  grant("plugin:dialog|save", {"capture-*", "coordinator", "history-editor-*", "recording-control", "settings"});
  // The coordinator page closes itself once it has handed off to a capture or a
  // window; the close filter turns that close into a destroy, as for any close of
  // the coordinator.
  for (const char* pattern : {"history-editor-*", "history-quick", "pin-*", "recording-control", "coordinator"}) {
    // Adds one grant per pattern, so "plugin:window|close" occurs five times: a key is not unique
    // in the list.
    grant("plugin:window|close", {pattern});
  }
  grant("plugin:window|destroy", {"settings"});
  for (const char* key : {"plugin:window|hide", "plugin:window|show", "plugin:window|set_focus"}) {
    grant(key, {"coordinator"});
  }
  for (const char* pattern : {"history-editor-*", "pin-*", "recording-control", "scroll-capture"}) {
    grant("plugin:window|start_dragging", {pattern});
  }
  return grants;
}

// Extends only media-src and img-src directives that are already in the list; it does not create a
// missing one. An empty origin changes nothing.
std::vector<PolicyDirective> with_media_origin(std::vector<PolicyDirective> directives, std::string_view origin) {
  if (origin.empty()) return directives;
  for (PolicyDirective& directive : directives) {
    if (directive.name == "media-src" || directive.name == "img-src") directive.sources.emplace_back(origin);
  }
  return directives;
}

// Directives are joined with "; " and sources with spaces, as in "default-src 'self'; style-src
// 'self' 'unsafe-inline'". An empty list gives an empty text.
std::string policy_text(const std::vector<PolicyDirective>& directives) {
  std::string text;
  for (const PolicyDirective& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) text += " " + source;
  }
  return text;
}

// Reads exactly three numbers separated by dots: "1.20.3" gives 1, 20 and 3. Pre-release and build
// suffixes are refused: with "1.2.3-beta" the cursor stops at the hyphen and the final end test
// fails.
std::expected<SemanticVersion, ContextError> parse_version(std::string_view text) {
  SemanticVersion version;
  std::uint32_t* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.') return std::unexpected(ContextError::bad_version);
      ++cursor;
    }
    // No leading zeros and no sign, as semantic versions write them.
    if (cursor == end || *cursor < '0' || *cursor > '9') return std::unexpected(ContextError::bad_version);
    // A lone zero passes, as in "1.0.3", while "1.02.3" is refused here because a digit follows
    // the zero.
    if (*cursor == '0' && cursor + 1 != end && cursor[1] >= '0' && cursor[1] <= '9') {
      return std::unexpected(ContextError::bad_version);
    }
    auto [next, ec] = std::from_chars(cursor, end, *parts[i]);
    // This also catches numbers that do not fit 32 bits, such as 4294967296.
    if (ec != std::errc()) return std::unexpected(ContextError::bad_version);
    cursor = next;
  }
  if (cursor != end) return std::unexpected(ContextError::bad_version);
  return version;
}

std::expected<ApplicationContext, ContextError> build_application_context(WebAssetBundle bundle) {
  auto version = parse_version(bridge::kVersion);
  if (!version) return std::unexpected(version.error());
  bool has_document = false;
  for (const WebAssetEntry& entry : bundle.assets) has_document = has_document || entry.path == "/index.html";
  if (!has_document) return std::unexpected(ContextError::no_document);

  // WebKitGTK reaches the local-file scheme directly, so its web origin is the
  // scheme's own origin rather than a loopback http one.
  const std::string local_files_origin = "asset://localhost";
  ApplicationContext context;
  context.product_name = bridge::kProductName;
  context.version = bridge::kVersion;
  context.identifier = bridge::kBundleIdentifier;
  context.package = {"velmora", *version, "Fast local-first screenshot and screen recording", "The Velmora developers"};
  // Content kinds without a directive of their own, scripts among them, fall back to default-src
  // and so load only from the page's own origin. Images may also come from data: URLs, but media
  // may not.
  context.content_security_policy = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", local_files_origin, "blob:", "data:"}},
      {"media-src", {"'self'", "asset:", local_files_origin, "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
  // The $ names are stored as written; nothing here expands them.
  context.asset_scope = {"$APPCACHE/**", "$APPDATA/**"};
  context.helper_executables = {"velmora-native"};
  context.updater = {{std::string(kUpdateEndpoint)}, std::string(kUpdatePublicKey)};
  context.access_list = shell::AccessList(access_grants());
  context.web_bundle = bundle;
  return context;
}

// Blocks the caller until the build has ended. If the stack size is refused or the thread cannot
// be created, the build does not run and the error is no_thread.
std::expected<ApplicationContext, ContextError> build_on_context_thread(
    std::function<std::expected<ApplicationContext, ContextError>()> build) {
  struct Job {
    std::function<std::expected<ApplicationContext, ContextError>()> build;
    std::optional<std::expected<ApplicationContext, ContextError>> result;
  } job{std::move(build), std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::unexpected(ContextError::no_thread);
  bool sized = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0;
  pthread_t thread;
  bool started = sized && pthread_create(
                              &thread, &attributes,
                              [](void* data) -> void* {
                                auto* job = static_cast<Job*>(data);
                                job->result.emplace(job->build());
                                return nullptr;
                              },
                              &job) == 0;
  // The attributes matter only while the thread is being created; destroying them does not affect
  // a running thread.
  pthread_attr_destroy(&attributes);
  // Without a thread job.result is still empty, so the function must return before reading it.
  if (!started) return std::unexpected(ContextError::no_thread);
  // The thread writes into job, which lives on this function's stack, so the join must come before
  // the return. It also guarantees that the stored result is complete and visible here.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace velmora::startup::context
