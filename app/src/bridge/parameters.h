#pragma once
// The parameters a command body can take, each obtained from the invocation in
// the body's parameter order: handles of the shell (application, calling window,
// managed states) and JSON arguments decoded by their camelCase key.
//
// A parameter that cannot be obtained yields the plain rejection text the page
// receives; nothing is changed by obtaining or decoding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_context.h"
#include "core/json.h"

namespace velmora::bridge {

// A string literal usable as a template argument, so that each command's keys
// are part of its compiled declaration.
template <std::size_t N>
struct FixedString {
  char text[N]{};
  constexpr FixedString(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class T>
using Obtained = std::expected<T, std::string>;

// The shell's rejection texts for failures before a body runs.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail);
std::string missing_key_detail(std::string_view command, std::string_view key);
std::string state_not_managed_text(std::string_view key, std::string_view command);
std::string not_found_text(std::string_view command);

// The payload member named `key`, or nullptr. A payload that is not an object
// holds no members.
const core::json::Json* payload_member(const core::json::Json& payload, std::string_view key);

// The application handle: reaches the shell's managed states (and, with the
// shell, its windows and events) but never says which window called.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<BridgeContext> bridge) : bridge_(std::move(bridge)) {}
  std::shared_ptr<AppState> state() const { return bridge_->states.state(); }
  const std::shared_ptr<WindowServices>& windows() const { return bridge_->windows; }

 private:
  std::shared_ptr<BridgeContext> bridge_;
};

// The window whose web view sent the call. The label comes from the shell, never
// from the page's message, so a body may trust it for its window checks.
struct CallingWindow {
  std::string label;
};

using AppStatePtr = std::shared_ptr<AppState>;
using PermissionRequestsPtr = std::shared_ptr<PermissionRequests>;

// How a JSON argument of type T is decoded; the detail of a failure follows the
// key and the command in the rejection text. Types with their own wording (image
// bytes, words) specialise it.
template <class T>
struct ArgReader {
  static Obtained<T> read(const core::json::Json& value) {
    auto decoded = core::json::read<T>(value, "");
    if (!decoded) return std::unexpected(decoded.error().message());
    return std::move(*decoded);
  }
};

// A file-system path, taken as the page wrote it; bodies check it before use.
template <>
struct ArgReader<std::filesystem::path> {
  static Obtained<std::filesystem::path> read(const core::json::Json& value) {
    if (!value.is_string()) return std::unexpected(core::json::JsonError{core::json::JsonErrorCode::wrong_type, ""}.message());
    return std::filesystem::path(value.get_ref<const std::string&>());
  }
};

struct App {
  using type = AppHandle;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view) { return AppHandle(invocation.bridge); }
};

struct Window {
  using type = CallingWindow;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view) {
    return CallingWindow{invocation.request.window_label};
  }
};

struct State {
  using type = AppStatePtr;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    auto state = invocation.bridge->states.state();
    if (!state) return std::unexpected(state_not_managed_text("state", command));
    return state;
  }
};

// The registered state, or null before one is: for bodies that answer their own
// error without it rather than the bridge's refusal.
struct StateIfManaged {
  using type = AppStatePtr;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view) { return invocation.bridge->states.state(); }
};

struct Requests {
  using type = PermissionRequestsPtr;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    auto requests = invocation.bridge->states.requests();
    if (!requests) return std::unexpected(state_not_managed_text("requests", command));
    return requests;
  }
};

// The bridge's own accessibility answer; needs nothing registered.
struct Accessibility {
  using type = std::shared_ptr<const AccessibilityTrust>;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view) { return invocation.bridge->accessibility; }
};

// The blocking pool, for async bodies that hand file, database and image work
// off the runtime's threads.
struct Blocking {
  using type = asio::any_io_executor;
  static Obtained<type> obtain(const Invocation& invocation, std::string_view) {
    return invocation.bridge->runtime.blocking;
  }
};

// A required JSON argument.
template <FixedString Key, class T>
struct Arg {
  using type = T;
  static constexpr std::string_view key = Key.view();
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    const core::json::Json* member = payload_member(invocation.request.args, key);
    if (member == nullptr) return std::unexpected(invalid_args_text(key, command, missing_key_detail(command, key)));
    auto decoded = ArgReader<T>::read(*member);
    if (!decoded) return std::unexpected(invalid_args_text(key, command, decoded.error()));
    return std::move(*decoded);
  }
};

// An optional JSON argument: a missing member and null both give none.
template <FixedString Key, class T>
struct Opt {
  using type = std::optional<T>;
  static constexpr std::string_view key = Key.view();
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    const core::json::Json* member = payload_member(invocation.request.args, key);
    if (member == nullptr || member->is_null()) return type{};
    auto decoded = ArgReader<T>::read(*member);
    if (!decoded) return std::unexpected(invalid_args_text(key, command, decoded.error()));
    return type{std::move(*decoded)};
  }
};

// An optional JSON argument whose absence (or null) means `Fallback`.
template <FixedString Key, class T, T Fallback>
struct Def {
  using type = T;
  static constexpr std::string_view key = Key.view();
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    auto value = Opt<Key, T>::obtain(invocation, command);
    if (!value) return std::unexpected(std::move(value.error()));
    return value->value_or(Fallback);
  }
};

// The progress of a multi-part export, sent in order and before the answer.
class ProgressChannel {
 public:
  explicit ProgressChannel(ChannelSender sender) : sender_(std::move(sender)) {}
  void send(std::uint64_t completed, std::uint64_t total) const {
    core::json::Json message = core::json::Json::object();
    message["completed"] = completed;
    message["total"] = total;
    sender_(std::move(message));
  }

 private:
  ChannelSender sender_;
};

// A channel of the script bridge that the page passed as an argument.
template <FixedString Key>
struct Channel {
  using type = ProgressChannel;
  static constexpr std::string_view key = Key.view();
  static Obtained<type> obtain(const Invocation& invocation, std::string_view command) {
    const core::json::Json* member = payload_member(invocation.request.args, key);
    if (member == nullptr) return std::unexpected(invalid_args_text(key, command, missing_key_detail(command, key)));
    ChannelSender sender = invocation.request.channel ? invocation.request.channel(*member) : nullptr;
    if (!sender) return std::unexpected(invalid_args_text(key, command, "The value is not a channel reference."));
    return ProgressChannel(std::move(sender));
  }
};

}  // namespace velmora::bridge
