#pragma once
// The capture model as velmora holds it: the records that travel between velmora
// and velmora-native (displays, windows, interface elements, the capture target and
// request, the small reply payloads) and between velmora and its pages.
//
// Reading is strict in the same way everywhere: a member named twice fails, null
// stands for an absent optional member, a defaulted member given as null fails,
// integer members take only JSON integers inside their width, and every record
// also reads from a positional array of its member values in declaration order.
// Writing is compact, members in declaration order; a NaN or infinity refuses the
// whole write, so nothing we save or send comes back unreadable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora::platform::types {

using core::json::Json;
using core::json::JsonError;
using core::json::Result;

// The outcome of a payload's own check: success, or one fixed English message.
using Validation = std::expected<void, std::string>;

// ---- Enumerations -----------------------------------------------------------

enum class CaptureKind { region, window, display };
enum class UiElementKind { menu_bar, menu_bar_item, web_element };
enum class PermissionStatus { granted, denied, not_determined, restricted };

// Every code velmora-native writes, plus editExportCancelled, which only our own
// export cancellation produces. Knowing all of the helper's words keeps its own
// sentence when a newer failure reaches us.
enum class NativeErrorCode {
  invalid_arguments,
  invalid_request,
  permission_denied,
  permission_restart_required,
  content_unavailable,
  display_not_found,
  window_not_found,
  protected_content,
  capture_failed,
  recording_unsupported,
  codec_unavailable,
  microphone_denied,
  microphone_unavailable,
  camera_denied,
  camera_unavailable,
  recording_busy,
  recording_screen_stalled,
  recording_storage_low,
  recording_failed,
  recording_merge_failed,
  recording_cancelled,
  clipboard_failed,
  output_failed,
  edit_export_failed,
  edit_export_cancelled,
  internal_error,
};

// The wire word of each value, indexed by the enumerator.
template <class E>
struct EnumWords;
template <>
struct EnumWords<CaptureKind> {
  static constexpr std::array<std::string_view, 3> words{"region", "window", "display"};
};
template <>
struct EnumWords<UiElementKind> {
  static constexpr std::array<std::string_view, 3> words{"menuBar", "menuBarItem", "webElement"};
};
template <>
struct EnumWords<PermissionStatus> {
  static constexpr std::array<std::string_view, 4> words{"granted", "denied", "notDetermined", "restricted"};
};
template <>
struct EnumWords<NativeErrorCode> {
  static constexpr std::array<std::string_view, 26> words{
      "invalidArguments",     "invalidRequest",         "permissionDenied",     "permissionRestartRequired",
      "contentUnavailable",   "displayNotFound",        "windowNotFound",       "protectedContent",
      "captureFailed",        "recordingUnsupported",   "codecUnavailable",     "microphoneDenied",
      "microphoneUnavailable", "cameraDenied",          "cameraUnavailable",    "recordingBusy",
      "recordingScreenStalled", "recordingStorageLow",  "recordingFailed",      "recordingMergeFailed",
      "recordingCancelled",   "clipboardFailed",        "outputFailed",         "editExportFailed",
      "editExportCancelled",  "internalError",
  };
};

template <class E>
std::string_view word(E value) {
  return EnumWords<E>::words[static_cast<std::size_t>(value)];
}

// The word of a value as a JSON string: the member writer for enumerations.
template <class E>
Json to_json(E value) {
  return Json(std::string(word(value)));
}

// Reads an enumeration from its exact word, or from an object whose one member is
// that word with the value null ({"region":null}).
template <class E>
Result<E> read_enum(const Json& value, std::string_view path) {
  const std::string* text = nullptr;
  if (value.is_string()) {
    text = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    text = &value.begin().key();
  } else {
    return core::json::fail(core::json::JsonErrorCode::wrong_type, path);
  }
  const auto& words = EnumWords<E>::words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == *text) return static_cast<E>(i);
  }
  return core::json::fail(core::json::JsonErrorCode::invalid_value, path);
}

// A required enumeration member of a record being read.
template <class E>
Result<E> enum_member(const core::json::Fields& fields, std::string_view key) {
  const Json* member = fields.find(key);
  if (member == nullptr) return core::json::fail(core::json::JsonErrorCode::missing_member, fields.member_path(key));
  if (member->is_null()) return core::json::fail(core::json::JsonErrorCode::null_member, fields.member_path(key));
  return read_enum<E>(*member, fields.member_path(key));
}

// An optional enumeration member: absent and null read as std::nullopt.
template <class E>
Result<std::optional<E>> optional_enum_member(const core::json::Fields& fields, std::string_view key) {
  const Json* member = fields.find(key);
  if (member == nullptr || member->is_null()) return std::optional<E>{};
  auto value = read_enum<E>(*member, fields.member_path(key));
  if (!value) return std::unexpected(value.error());
  return std::optional<E>{*value};
}

// A defaulted member takes its default only when the key is missing: null is a
// value the helper never writes, so it is refused rather than guessed at.
template <class T>
Result<T> defaulted_member(const core::json::Fields& fields, std::string_view key, T fallback) {
  const Json* member = fields.find(key);
  if (member == nullptr) return fallback;
  if (member->is_null()) return core::json::fail(core::json::JsonErrorCode::null_member, fields.member_path(key));
  return core::json::read<T>(*member, fields.member_path(key));
}

// ---- Records ----------------------------------------------------------------

// A rectangle in points, in the one global display space.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static Result<Rect> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const Rect&) const = default;
};

// A size in device pixels.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static Result<Size> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const Size&) const = default;
};

struct DisplayInfo {
  std::string id{};
  Rect frame_points{};
  double scale_factor = 0;  // pixels per point
  Size pixel_size{};
  bool is_primary = false;

  static Result<DisplayInfo> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const DisplayInfo&) const = default;
};

struct WindowInfo {
  std::string id{};
  std::string display_id{};
  std::int32_t owner_pid = 0;  // 0 when the helper did not say
  std::string owner_name{};
  std::string title{};
  Rect frame_points{};
  std::int32_t layer = 0;
  std::uint64_t z_index = 0;  // smaller is nearer the front
  bool is_on_screen = false;

  static Result<WindowInfo> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const WindowInfo&) const = default;

  // Whether the window may be offered as a capture target: an on-screen window of
  // an ordinary layer with a finite, non-empty frame; above layer 0 it must also be
  // at least 8 points each way, which keeps tiny panels and shields out.
  bool is_capture_candidate() const;
};

struct UiElementInfo {
  std::string id{};
  std::string display_id{};
  std::string label{};
  UiElementKind kind = UiElementKind::menu_bar;
  Rect frame_points{};
  std::uint64_t z_index = 0;

  static Result<UiElementInfo> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const UiElementInfo&) const = default;
};

// What the helper reports about the screen (the reply of `list`).
struct CaptureContextPayload {
  PermissionStatus permission = PermissionStatus::granted;
  std::vector<DisplayInfo> displays{};
  std::vector<WindowInfo> windows{};
  std::vector<UiElementInfo> ui_elements{};  // empty when the helper left the member out

  static Result<CaptureContextPayload> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const CaptureContextPayload&) const = default;

  // A listing we can show: at least one display, every display with a usable
  // geometry, and every window and element on one of the listed displays.
  Validation validate() const;
};

// The image a capture wrote.
struct CapturedImagePayload {
  std::string path{};
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  double scale_factor = 0;

  static Result<CapturedImagePayload> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const CapturedImagePayload&) const = default;

  // The dimensions only; where the path may lie is the caller's rule.
  Validation validate() const;
};

struct PermissionPayload {
  PermissionStatus permission = PermissionStatus::not_determined;

  static Result<PermissionPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const PermissionPayload&) const = default;
  Validation validate() const { return {}; }
};

struct OperationPayload {
  bool completed = false;

  static Result<OperationPayload> from_json(const Json& value, std::string_view path);
  bool operator==(const OperationPayload&) const = default;

  // The helper answers copy and render runs with `completed`; false there means
  // the work did not happen although the reply claims success.
  Validation validate() const;
};

struct NativeErrorPayload {
  NativeErrorCode code = NativeErrorCode::internal_error;
  std::string message{};  // one English sentence for the user
  bool recoverable = false;

  static Result<NativeErrorPayload> from_json(const Json& value, std::string_view path);
  Json to_json() const;
  bool operator==(const NativeErrorPayload&) const = default;
};

// The capture target the user chose. Equality is member-wise with floating-point
// comparison, so a NaN makes a request unequal even to its own copy.
struct CaptureRequest {
  CaptureKind kind = CaptureKind::region;
  std::string display_id{};
  std::optional<std::string> window_id{};  // present for window targets
  Rect rect_points{};

  static Result<CaptureRequest> from_json(const Json& value, std::string_view path);
  Json to_json() const;  // windowId is written as null when absent
  bool operator==(const CaptureRequest&) const = default;
};

// The request of the helper's `capture` command. It borrows from the caller for
// the time of the write; velmora only ever writes it.
struct NativeCaptureRequest {
  CaptureKind kind = CaptureKind::region;
  std::string_view display_id{};
  std::optional<std::string_view> window_id{};  // left out of the JSON when absent
  Rect rect_points{};
  std::string_view output_path{};
  bool exclude_parent_application = false;

  Json to_json() const;
};

// ---- Reading and writing text -------------------------------------------------

// Reads one record from a whole JSON text.
template <class T>
Result<T> read_json(std::string_view text) {
  return core::json::read_document<T>(text);
}

// Writes one record as compact JSON in declaration order. Fails on a NaN or an
// infinity and on text that is not UTF-8 (an output path, say).
template <class T>
Result<std::string> write_json(const T& value) {
  return core::json::write(value.to_json());
}

// Reads one enumeration value from a whole JSON text.
template <class E>
Result<E> read_enum_json(std::string_view text) {
  auto parsed = core::json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read_enum<E>(*parsed, "");
}

// A permission status as a command result: a bare JSON string.
Result<std::string> write_json(PermissionStatus status);

// Reads the "request" argument of a capture or recording command into its target.
// A refusal is the shell's invalid-arguments text, naming the argument and the
// command and carrying the reader's description.
std::expected<CaptureRequest, std::string> read_capture_request_argument(const Json& args,
                                                                         std::string_view command);

}  // namespace velmora::platform::types
