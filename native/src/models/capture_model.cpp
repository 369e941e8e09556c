/*
 * Converts the capture records to JSON objects and back, and compares them. Each reader first
 * opens the value as an object through Fields, then takes its members one at a time, with
 * VELMORA_TRY handing back the first failure, so a caller gets a whole record or an error. Writers
 * and readers share their key spellings only by convention, so a renamed key has to change in
 * both. Enumerations travel as words from two tables whose order is tied to the enum declarations,
 * and records that hold text are compared through same_text.
 */
#include "models/capture_model.h"

#include <array>

#include "core/try.h"
#include "models/text_equality.h"

namespace velmora::native::models {

using core::json::Fields;
using core::json::JsonErrorCode;

namespace {

// Indexed by the numeric value of PermissionStatus, so the order must follow the enum: a word
// inserted in the middle here alone would shift the meaning of those after it.
constexpr std::array<std::string_view, 4> kPermissionWords = {"granted", "denied", "notDetermined", "restricted"};
// Same pairing with UiElementKind: position 0 is menuBar, 1 is menuBarItem and 2 is webElement.
constexpr std::array<std::string_view, 3> kUiElementKindWords = {"menuBar", "menuBarItem", "webElement"};

// Enumerations read only their exact words, case included.
template <class E, std::size_t N>
JsonResult<E> read_word(const Fields& f, std::string_view key, const std::array<std::string_view, N>& words) {
  // The member has to be present as a string before its word is looked up; a failure here is the
  // one Fields reports, not invalid_value from below.
  std::string text = VELMORA_TRY(f.required<std::string>(key));
  for (std::size_t i = 0; i < N; ++i) {
    // The position found is the enumerator: "denied" matches at 1 and becomes
    // PermissionStatus::denied.
    if (words[i] == text) return static_cast<E>(i);
  }
  // The error carries the path of the member itself, so the sender can tell which word was
  // refused.
  return core::json::fail(JsonErrorCode::invalid_value, f.member_path(key));
}

// Calls to_json on each item in order. Starting from an explicit array makes an empty list come
// out as [] instead of null.
template <class T>
Json list_to_json(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(item.to_json());
  return out;
}

}  // namespace

// There is no bounds check on the index, so the status must be one of the declared enumerators;
// read_word can yield no other.
std::string_view word(PermissionStatus status) { return kPermissionWords[static_cast<std::size_t>(status)]; }
std::string_view word(UiElementKind kind) { return kUiElementKindWords[static_cast<std::size_t>(kind)]; }

// ---- Size, Rect --------------------------------------------------------------

Json Size::to_json() const {
  Json j = Json::object();
  j["width"] = width;
  j["height"] = height;
  return j;
}

// Only the form is read here. A zero or negative size is not refused by this function.
JsonResult<Size> Size::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  Size s;
  s.width = VELMORA_TRY(f.required<std::int64_t>("width"));
  s.height = VELMORA_TRY(f.required<std::int64_t>("height"));
  return s;
}

Json Rect::to_json() const {
  Json j = Json::object();
  j["x"] = x;
  j["y"] = y;
  j["width"] = width;
  j["height"] = height;
  return j;
}

// Takes the four numbers as they are. Code that needs a usable area must still call
// is_finite_and_positive, as the request check does before any arithmetic.
JsonResult<Rect> Rect::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  Rect r;
  r.x = VELMORA_TRY(f.required<double>("x"));
  r.y = VELMORA_TRY(f.required<double>("y"));
  r.width = VELMORA_TRY(f.required<double>("width"));
  r.height = VELMORA_TRY(f.required<double>("height"));
  return r;
}

// ---- DisplayInfo -------------------------------------------------------------

Json DisplayInfo::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  // Nested records write themselves, so the form of a rectangle is defined once, in Rect::to_json.
  j["framePoints"] = frame_points.to_json();
  j["scaleFactor"] = scale_factor;
  j["pixelSize"] = pixel_size.to_json();
  j["isPrimary"] = is_primary;
  return j;
}

JsonResult<DisplayInfo> DisplayInfo::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  DisplayInfo d;
  d.id = VELMORA_TRY(f.required<std::string>("id"));
  d.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  d.scale_factor = VELMORA_TRY(f.required<double>("scaleFactor"));
  d.pixel_size = VELMORA_TRY(f.required<Size>("pixelSize"));
  d.is_primary = VELMORA_TRY(f.required<bool>("isPrimary"));
  return d;
}

// Written by hand because the id goes through same_text; a defaulted comparison would use plain
// string equality. The scale factor is compared exactly, so a NaN scale makes a display unequal
// even to itself.
bool DisplayInfo::operator==(const DisplayInfo& o) const {
  return same_text(id, o.id) && frame_points == o.frame_points && scale_factor == o.scale_factor &&
         pixel_size == o.pixel_size && is_primary == o.is_primary;
}

// ---- WindowInfo --------------------------------------------------------------

Json WindowInfo::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["displayId"] = display_id;
  j["ownerPid"] = owner_pid;
  j["ownerName"] = owner_name;
  j["title"] = title;
  j["framePoints"] = frame_points.to_json();
  j["layer"] = layer;
  j["zIndex"] = z_index;
  j["isOnScreen"] = is_on_screen;
  return j;
}

// The display id is read as plain text and is not looked up among the displays here; a window
// naming an unknown display still parses.
JsonResult<WindowInfo> WindowInfo::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  WindowInfo w;
  w.id = VELMORA_TRY(f.required<std::string>("id"));
  w.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  w.owner_pid = VELMORA_TRY(f.required<std::int32_t>("ownerPid"));
  w.owner_name = VELMORA_TRY(f.required<std::string>("ownerName"));
  w.title = VELMORA_TRY(f.required<std::string>("title"));
  w.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  w.layer = VELMORA_TRY(f.required<std::int64_t>("layer"));
  w.z_index = VELMORA_TRY(f.required<std::int64_t>("zIndex"));
  w.is_on_screen = VELMORA_TRY(f.required<bool>("isOnScreen"));
  return w;
}

// Frames must match exactly, with no tolerance. The looser match of a live window to a requested
// one belongs to validate_current_window, so the two must not be swapped.
bool WindowInfo::operator==(const WindowInfo& o) const {
  return same_text(id, o.id) && same_text(display_id, o.display_id) && owner_pid == o.owner_pid &&
         same_text(owner_name, o.owner_name) && same_text(title, o.title) && frame_points == o.frame_points &&
         layer == o.layer && z_index == o.z_index && is_on_screen == o.is_on_screen;
}

// ---- UiElementInfo -----------------------------------------------------------

Json UiElementInfo::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["displayId"] = display_id;
  j["label"] = label;
  // word returns a view into the static table; the JSON value is given a string of its own.
  j["kind"] = std::string(word(kind));
  j["framePoints"] = frame_points.to_json();
  j["zIndex"] = z_index;
  return j;
}

JsonResult<UiElementInfo> UiElementInfo::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  UiElementInfo e;
  e.id = VELMORA_TRY(f.required<std::string>("id"));
  e.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  e.label = VELMORA_TRY(f.required<std::string>("label"));
  // An unknown kind fails the whole element, so the default of menuBar never stands in for a word
  // that was not understood.
  e.kind = VELMORA_TRY(read_word<UiElementKind>(f, "kind", kUiElementKindWords));
  e.frame_points = VELMORA_TRY(f.required<Rect>("framePoints"));
  e.z_index = VELMORA_TRY(f.required<std::int64_t>("zIndex"));
  return e;
}

// The kind is compared as an enumerator, since read_word has already settled its spelling; the
// three text members use same_text.
bool UiElementInfo::operator==(const UiElementInfo& o) const {
  return same_text(id, o.id) && same_text(display_id, o.display_id) && same_text(label, o.label) &&
         kind == o.kind && frame_points == o.frame_points && z_index == o.z_index;
}

// ---- Payloads ----------------------------------------------------------------

Json PermissionPayload::to_json() const {
  Json j = Json::object();
  j["permission"] = std::string(word(permission));
  return j;
}

JsonResult<PermissionPayload> PermissionPayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  PermissionPayload p;
  // Shares the word table with the capture context, so both payloads accept the same four
  // permission words.
  p.permission = VELMORA_TRY(read_word<PermissionStatus>(f, "permission", kPermissionWords));
  return p;
}

Json CaptureContextPayload::to_json() const {
  Json j = Json::object();
  j["permission"] = std::string(word(permission));
  // The order of the list is kept and carries meaning: display_id_for settles a tie in favour of
  // the earlier display.
  j["displays"] = list_to_json(displays);
  j["windows"] = list_to_json(windows);
  j["uiElements"] = list_to_json(ui_elements);
  return j;
}

// The lists are required even when they have nothing in them: an empty list must be sent as [],
// and a missing key is an error.
JsonResult<CaptureContextPayload> CaptureContextPayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  CaptureContextPayload c;
  // The record starts as granted, but this read must succeed before it is returned, so a message
  // without a permission is never taken as granted.
  c.permission = VELMORA_TRY(read_word<PermissionStatus>(f, "permission", kPermissionWords));
  c.displays = VELMORA_TRY(f.required<std::vector<DisplayInfo>>("displays"));
  c.windows = VELMORA_TRY(f.required<std::vector<WindowInfo>>("windows"));
  c.ui_elements = VELMORA_TRY(f.required<std::vector<UiElementInfo>>("uiElements"));
  return c;
}

Json CapturedImagePayload::to_json() const {
  Json j = Json::object();
  j["path"] = path;
  j["widthPixels"] = width_pixels;
  j["heightPixels"] = height_pixels;
  j["scaleFactor"] = scale_factor;
  return j;
}

// The path is accepted as any string and the pixel counts as any 64-bit integers; this reader
// applies no path or size rule of its own.
JsonResult<CapturedImagePayload> CapturedImagePayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  CapturedImagePayload c;
  c.path = VELMORA_TRY(f.required<std::string>("path"));
  c.width_pixels = VELMORA_TRY(f.required<std::int64_t>("widthPixels"));
  c.height_pixels = VELMORA_TRY(f.required<std::int64_t>("heightPixels"));
  c.scale_factor = VELMORA_TRY(f.required<double>("scaleFactor"));
  return c;
}

// The path is text and so goes through same_text, while the sizes and scale factor need exact
// equality.
bool CapturedImagePayload::operator==(const CapturedImagePayload& o) const {
  return same_text(path, o.path) && width_pixels == o.width_pixels && height_pixels == o.height_pixels &&
         scale_factor == o.scale_factor;
}

Json OperationPayload::to_json() const {
  Json j = Json::object();
  j["completed"] = completed;
  return j;
}

JsonResult<OperationPayload> OperationPayload::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  OperationPayload o;
  // Required although the member has a default, so a reply that leaves it out is an error and not
  // a quiet false.
  o.completed = VELMORA_TRY(f.required<bool>("completed"));
  return o;
}

}  // namespace velmora::native::models
