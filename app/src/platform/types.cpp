/*
 * Converts the records for displays, windows, elements, captures, permissions and errors between
 * JSON and C++ structs. Reading and judging are separate steps: from_json settles the shape and
 * types of the members, while validate, where a record has one, looks at the values. No from_json
 * here calls validate, so a caller that needs sound geometry has to call it after parsing.
 * read_capture_request_argument sits on top and takes a capture request out of a command's
 * arguments.
 */
#include "platform/types.h"

#include <cmath>

#include "core/try.h"

namespace velmora::platform::types {

using core::json::Fields;
using core::json::JsonErrorCode;
using core::json::fail;

namespace {

// Keeps the order of the items. An empty list is written as an empty array, not as null.
template <class T>
Json list_to_json(const std::vector<T>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item.to_json());
  return out;
}

bool finite(double v) { return std::isfinite(v); }
// The finite test is needed beside the comparison, because infinity is greater than zero too.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// A frame with a finite origin and a finite, non-empty size.
bool usable_frame(const Rect& r) { return finite(r.x) && finite(r.y) && positive(r.width) && positive(r.height); }

// Ids are compared exactly, by a linear scan over the displays.
bool names_display(const std::vector<DisplayInfo>& displays, const std::string& id) {
  for (const auto& d : displays) {
    if (d.id == id) return true;
  }
  return false;
}

}  // namespace

// ---- Rect, Size ---------------------------------------------------------------

Result<Rect> Rect::from_json(const Json& value, std::string_view path) {
  // The order matters as well as the names: a rectangle may come as an array, whose elements are
  // taken by position, so reordering this list would swap coordinates without any error.
  static constexpr std::array<std::string_view, 4> members{"x", "y", "width", "height"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  Rect r;
  r.x = VELMORA_TRY(f.required<double>("x"));
  r.y = VELMORA_TRY(f.required<double>("y"));
  r.width = VELMORA_TRY(f.required<double>("width"));
  r.height = VELMORA_TRY(f.required<double>("height"));
  return r;
}

Json Rect::to_json() const { return Json{{"x", x}, {"y", y}, {"width", width}, {"height", height}}; }

// Sizes are unsigned whole numbers, unlike the doubles of Rect. A zero is accepted here; the
// capture context's validate refuses it for a display.
Result<Size> Size::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 2> members{"width", "height"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  Size s;
  s.width = VELMORA_TRY(f.required<std::uint32_t>("width"));
  s.height = VELMORA_TRY(f.required<std::uint32_t>("height"));
  return s;
}

Json Size::to_json() const { return Json{{"width", width}, {"height", height}}; }

// ---- Displays, windows, elements ----------------------------------------------

Result<DisplayInfo> DisplayInfo::from_json(const Json& value, std::string_view path) {
  // A new member has to be added here, in the reads below and in to_json, under the same name in
  // all three.
  static constexpr std::array<std::string_view, 5> members{"id", "framePoints", "scaleFactor", "pixelSize",
                                                           "isPrimary"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  DisplayInfo d;
  d.id = VELMORA_TRY(f.required<std::string>("id"));
  d.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  d.scale_factor = VELMORA_TRY(f.required<double>("scaleFactor"));
  d.pixel_size = VELMORA_TRY(f.required<Size>("pixelSize"));
  d.is_primary = VELMORA_TRY(f.required<bool>("isPrimary"));
  return d;
}

// The keys are those that from_json reads, so a written display can be read back.
Json DisplayInfo::to_json() const {
  return Json{{"id", id},
              {"framePoints", frame_points.to_json()},
              {"scaleFactor", scale_factor},
              {"pixelSize", pixel_size.to_json()},
              {"isPrimary", is_primary}};
}

Result<WindowInfo> WindowInfo::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 9> members{"id",          "displayId", "ownerPid",
                                                           "ownerName",   "title",     "framePoints",
                                                           "layer",       "zIndex",    "isOnScreen"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  WindowInfo w;
  w.id = VELMORA_TRY(f.required<std::string>("id"));
  w.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  // The one member of a window read with a default: a window sent without ownerPid gets 0 and is
  // not refused for it.
  w.owner_pid = VELMORA_TRY(defaulted_member<std::int32_t>(f, "ownerPid", 0));
  w.owner_name = VELMORA_TRY(f.required<std::string>("ownerName"));
  w.title = VELMORA_TRY(f.required<std::string>("title"));
  w.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  w.layer = VELMORA_TRY(f.required<std::int32_t>("layer"));
  w.z_index = VELMORA_TRY(f.required<std::uint64_t>("zIndex"));
  w.is_on_screen = VELMORA_TRY(f.required<bool>("isOnScreen"));
  return w;
}

Json WindowInfo::to_json() const {
  return Json{{"id", id},
              {"displayId", display_id},
              {"ownerPid", owner_pid},
              {"ownerName", owner_name},
              {"title", title},
              {"framePoints", frame_points.to_json()},
              {"layer", layer},
              {"zIndex", z_index},
              {"isOnScreen", is_on_screen}};
}

// Tells whether a window is worth offering for capture, judging its layer, visibility and frame.
// The id and the display are not looked at here; the capture context's validate covers those.
bool WindowInfo::is_capture_candidate() const {
  // Layers at the very top of the range belong to the system's shields and cursor.
  constexpr std::int32_t highest_ordinary_layer = 2'147'483'629;
  // The limit itself is still accepted. It lies 18 below the largest 32-bit value, so layers
  // 2,147,483,630 and up are refused, as are negative ones.
  if (layer < 0 || layer > highest_ordinary_layer) return false;
  // Menu bar, status items and the dock's layers are offered as elements instead.
  if (layer == 20 || layer == 24 || layer == 25) return false;
  if (!is_on_screen) return false;
  // Has to come before the layer 0 shortcut, which would otherwise accept windows with an empty or
  // non-finite frame.
  if (!usable_frame(frame_points)) return false;
  // Layer 0 windows pass at any positive size, while those on other layers need at least 8 points
  // each way. A frame of 200 by 6 is accepted on layer 0 and refused on layer 3.
  if (layer == 0) return true;
  return frame_points.width >= 8 && frame_points.height >= 8;
}

Result<UiElementInfo> UiElementInfo::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 6> members{"id",   "displayId",   "label",
                                                           "kind", "framePoints", "zIndex"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  UiElementInfo e;
  e.id = VELMORA_TRY(f.required<std::string>("id"));
  e.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  e.label = VELMORA_TRY(f.required<std::string>("label"));
  e.kind = VELMORA_TRY(enum_member<UiElementKind>(f, "kind"));
  e.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  e.z_index = VELMORA_TRY(f.required<std::uint64_t>("zIndex"));
  return e;
}

Json UiElementInfo::to_json() const {
  // The kind goes through types::to_json by its qualified name, because inside this method a plain
  // to_json would find the member function and hide the free one.
  return Json{{"id", id},
              {"displayId", display_id},
              {"label", label},
              {"kind", types::to_json(kind)},
              {"framePoints", frame_points.to_json()},
              {"zIndex", z_index}};
}

// ---- Capture context ------------------------------------------------------------

Result<CaptureContextPayload> CaptureContextPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> members{"permission", "displays", "windows", "uiElements"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  CaptureContextPayload c;
  c.permission = VELMORA_TRY(enum_member<PermissionStatus>(f, "permission"));
  c.displays = VELMORA_TRY(f.required<std::vector<DisplayInfo>>("displays"));
  c.windows = VELMORA_TRY(f.required<std::vector<WindowInfo>>("windows"));
  // The element list may be left out and is then empty, whereas displays and windows have to be
  // present.
  c.ui_elements = VELMORA_TRY(defaulted_member<std::vector<UiElementInfo>>(f, "uiElements", {}));
  return c;
}

Json CaptureContextPayload::to_json() const {
  return Json{{"permission", types::to_json(permission)},
              {"displays", list_to_json(displays)},
              {"windows", list_to_json(windows)},
              {"uiElements", list_to_json(ui_elements)}};
}

// Stops at the first bad entry, and one such entry rejects the whole context. Displays are checked
// before the rest, since windows and elements must then name one of them.
Validation CaptureContextPayload::validate() const {
  if (displays.empty()) return std::unexpected("capture context did not include a display");
  for (const auto& d : displays) {
    // The scale factor must be finite and above zero, and both pixel dimensions non-zero: a
    // display of 1920 by 0 pixels fails.
    bool ok = !d.id.empty() && usable_frame(d.frame_points) && positive(d.scale_factor) && d.pixel_size.width != 0 &&
              d.pixel_size.height != 0;
    if (!ok) return std::unexpected("capture context included invalid display geometry");
  }
  for (const auto& w : windows) {
    // Neither the layer nor the visibility counts here, so a window that is_capture_candidate
    // turns down can still be valid. An empty title or owner name is accepted too.
    bool ok = !w.id.empty() && names_display(displays, w.display_id) && usable_frame(w.frame_points);
    if (!ok) return std::unexpected("capture context included an invalid window");
  }
  for (const auto& e : ui_elements) {
    // An element needs a label that is not empty, which is stricter than the rule for window
    // titles.
    bool ok = !e.id.empty() && !e.label.empty() && names_display(displays, e.display_id) &&
              usable_frame(e.frame_points);
    if (!ok) return std::unexpected("capture context included an invalid UI element");
  }
  return {};
}

// ---- Small payloads --------------------------------------------------------------

Result<CapturedImagePayload> CapturedImagePayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> members{"path", "widthPixels", "heightPixels", "scaleFactor"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  CapturedImagePayload p;
  p.path = VELMORA_TRY(f.required<std::string>("path"));
  p.width_pixels = VELMORA_TRY(f.required<std::uint32_t>("widthPixels"));
  p.height_pixels = VELMORA_TRY(f.required<std::uint32_t>("heightPixels"));
  p.scale_factor = VELMORA_TRY(f.required<double>("scaleFactor"));
  return p;
}

Json CapturedImagePayload::to_json() const {
  return Json{{"path", path},
              {"widthPixels", width_pixels},
              {"heightPixels", height_pixels},
              {"scaleFactor", scale_factor}};
}

// Looks at the numbers alone: both dimensions must be non-zero and the scale finite and above
// zero. The path is not examined.
Validation CapturedImagePayload::validate() const {
  if (width_pixels == 0 || height_pixels == 0 || !positive(scale_factor))
    return std::unexpected("captured image dimensions are invalid");
  return {};
}

Result<PermissionPayload> PermissionPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 1> members{"permission"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  return PermissionPayload{VELMORA_TRY(enum_member<PermissionStatus>(f, "permission"))};
}

Result<OperationPayload> OperationPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 1> members{"completed"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  return OperationPayload{VELMORA_TRY(f.required<bool>("completed"))};
}

// A payload with completed set to false parses without error; it becomes a failure only at this
// step.
Validation OperationPayload::validate() const {
  if (!completed) return std::unexpected("operation did not complete");
  return {};
}

Result<NativeErrorPayload> NativeErrorPayload::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 3> members{"code", "message", "recoverable"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  NativeErrorPayload e;
  e.code = VELMORA_TRY(enum_member<NativeErrorCode>(f, "code"));
  e.message = VELMORA_TRY(f.required<std::string>("message"));
  e.recoverable = VELMORA_TRY(f.required<bool>("recoverable"));
  return e;
}

Json NativeErrorPayload::to_json() const {
  return Json{{"code", types::to_json(code)}, {"message", message}, {"recoverable", recoverable}};
}

// ---- Capture target and request --------------------------------------------------

Result<CaptureRequest> CaptureRequest::from_json(const Json& value, std::string_view path) {
  static constexpr std::array<std::string_view, 4> members{"kind", "displayId", "windowId", "rectPoints"};
  auto f = VELMORA_TRY(Fields::object_or_array(value, path, members));
  CaptureRequest r;
  r.kind = VELMORA_TRY(enum_member<CaptureKind>(f, "kind"));
  r.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  // Stays empty when no window is named. The kind is not compared with it, so a request for a
  // window capture can parse without a window id.
  r.window_id = VELMORA_TRY(f.optional<std::string>("windowId"));
  r.rect_points = VELMORA_TRY(f.required<Rect>("rectPoints"));
  return r;
}

// A request without a window writes windowId as null, so the key is always there.
// NativeCaptureRequest below leaves the key out instead.
Json CaptureRequest::to_json() const {
  return Json{{"kind", types::to_json(kind)},
              {"displayId", display_id},
              {"windowId", window_id ? Json(*window_id) : Json(nullptr)},
              {"rectPoints", rect_points.to_json()}};
}

// Filled key by key, not in one initializer, so that windowId can be skipped when there is no
// window. It carries two members that CaptureRequest lacks, the output path and the flag for
// excluding the parent application.
Json NativeCaptureRequest::to_json() const {
  Json out = Json::object();
  out["kind"] = types::to_json(kind);
  out["displayId"] = std::string(display_id);
  if (window_id) out["windowId"] = std::string(*window_id);
  out["rectPoints"] = rect_points.to_json();
  out["outputPath"] = std::string(output_path);
  out["excludeParentApplication"] = exclude_parent_application;
  return out;
}

Result<std::string> write_json(PermissionStatus status) { return core::json::write(to_json(status)); }

// Finds the request among a command's arguments and parses it, turning each failure into one text
// that names the key and the command. For a command "snap" without the key the text reads: invalid
// args `request` for command `snap`: command snap missing required key request.
std::expected<CaptureRequest, std::string> read_capture_request_argument(const Json& args,
                                                                         std::string_view command) {
  constexpr std::string_view key = "request";
  // Returns a std::unexpected, so each failing path below can return its result directly.
  auto rejection = [&](std::string_view detail) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return std::unexpected(std::move(text));
  };
  // Points into args, not at a copy, and is used only during this call. Arguments that are not an
  // object leave it null and are reported like a missing key.
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) return rejection(std::string("command ") + std::string(command) + " missing required key request");
  // The array form is exactly the four members; a short array would otherwise read
  // its missing trailing members as absent.
  if (value->is_array() && value->size() != 4)
    return rejection("a capture request array must have exactly 4 elements");
  auto request = CaptureRequest::from_json(*value, key);
  if (!request) return rejection(request.error().message());
  // Moves the request out of the local result, so its strings are not copied on the way to the
  // caller.
  return std::move(*request);
}

}  // namespace velmora::platform::types
