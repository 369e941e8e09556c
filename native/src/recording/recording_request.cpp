/*
 * Carries a recording request from JSON to a form checked against the current displays and
 * windows. The from_json methods nest, request to settings to presentation to placement, and check
 * types and known words only; ranges and geometry wait for validated. That function takes the
 * display and window lists as arguments, so its answer holds only for the moment they were read.
 * Its result pairs the request with the display or window found and a source rectangle in that
 * source's own points.
 */
#include "recording/recording_request.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/json_words.h"
#include "core/try.h"
#include "core/uuid.h"
#include "models/capture_geometry.h"
#include "models/text_equality.h"

namespace velmora::native::recording {

using core::json::Fields;
using core::json::JsonErrorCode;
using core::json::Result;
using core::json::Words;

namespace {

// Each of these tables serves both directions, read_word for decoding and word for encoding, so
// changing a text here changes what is accepted and what is written together.
constexpr Words<models::CaptureKind, 3> kKindWords{{
    {"region", models::CaptureKind::region},
    {"window", models::CaptureKind::window},
    {"display", models::CaptureKind::display},
}};
constexpr Words<RecordingQuality, 2> kQualityWords{{
    {"standard", RecordingQuality::standard},
    {"high", RecordingQuality::high},
}};
constexpr Words<RecordingCodec, 2> kCodecWords{{
    {"h264", RecordingCodec::h264},
    {"hevc", RecordingCodec::hevc},
}};
constexpr Words<RecordingOutputScale, 3> kOutputScaleWords{{
    {"original", RecordingOutputScale::original},
    {"1080p", RecordingOutputScale::hd1080},
    {"720p", RecordingOutputScale::hd720},
}};
constexpr Words<CameraPosition, 4> kCameraPositionWords{{
    {"topLeft", CameraPosition::topLeft},
    {"topRight", CameraPosition::topRight},
    {"bottomLeft", CameraPosition::bottomLeft},
    {"bottomRight", CameraPosition::bottomRight},
}};
constexpr Words<RecordingCursorStyle, 3> kCursorStyleWords{{
    {"system", RecordingCursorStyle::system},
    {"light", RecordingCursorStyle::light},
    {"dark", RecordingCursorStyle::dark},
}};

// In points; absorbs floating-point rounding at the display's edges and is no real allowance for a
// region lying outside.
constexpr double kRegionTolerance = 0.000001;
// In points, for each of x, y, width and height separately.
constexpr double kWindowTolerance = 0.5;
// Upper end of a camera placement coordinate, itself allowed; the lower end is 0.
constexpr std::int64_t kMaxPlacement = 10'000;

// Only the plain string form: the request is written by our own main side.
template <class E, std::size_t N>
Result<E> read_word(const Json& value, std::string_view path, const Words<E, N>& words) {
  if (!value.is_string()) return core::json::fail(JsonErrorCode::wrong_type, path);
  return core::json::read_word(value, path, words);
}

// Tells an absent member from one that is null, and names the member's full path in either error,
// so the sender can see which field was meant.
template <class E, std::size_t N>
Result<E> required_word(const Fields& f, std::string_view key, const Words<E, N>& words) {
  const Json* member = f.find(key);
  if (member == nullptr) return core::json::fail(JsonErrorCode::missing_member, f.member_path(key));
  if (member->is_null()) return core::json::fail(JsonErrorCode::null_member, f.member_path(key));
  return read_word(*member, f.member_path(key), words);
}

// Leaves the key out when there is no value, so the JSON never carries a null for it.
template <class T>
void put_optional(Json& j, std::string_view key, const std::optional<T>& value) {
  if (value) j[std::string(key)] = *value;
}

bool is_uuid(std::string_view text) { return core::Uuid::parse(text).has_value(); }

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Without a "/" rfind gives npos, and adding 1 wraps it to 0, so the whole text is returned.
  // "/a/b//" gives "b" and "/" gives an empty text.
  return path.substr(path.rfind('/') + 1);
}

bool has_dot_dot_component(std::string_view path) {
  std::size_t start = 0;
  // Runs up to and including the end of the text so that a final ".." is seen. Whole components
  // are compared: "/a/../b" is caught and "/a/..b" is not.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Only a leading "/" counts as absolute: a "~" path would be resolved against
// whatever the helper's working directory happens to be.
bool valid_output_directory(std::string_view path, std::string_view session_id) {
  return !path.empty() && path.front() == '/' && !has_dot_dot_component(path) && last_component(path) == session_id;
}

bool within(double a, double b) { return std::fabs(a - b) <= kWindowTolerance; }

bool placement_in_range(std::int64_t v) { return v >= 0 && v <= kMaxPlacement; }

// The cursor scale must be one of three exact values, with nothing in between. A missing camera
// placement is valid; one that is given needs both coordinates in range.
bool valid_presentation(const RecordingPresentationDTO& p) {
  if (p.cursor_scale != 100 && p.cursor_scale != 150 && p.cursor_scale != 200) return false;
  return !p.camera_placement || (placement_in_range(p.camera_placement->x) && placement_in_range(p.camera_placement->y));
}

}  // namespace

std::string_view word(RecordingQuality v) { return core::json::word_of(v, kQualityWords); }
std::string_view word(RecordingCodec v) { return core::json::word_of(v, kCodecWords); }
std::string_view word(RecordingOutputScale v) { return core::json::word_of(v, kOutputScaleWords); }
std::string_view word(CameraPosition v) { return core::json::word_of(v, kCameraPositionWords); }
std::string_view word(RecordingCursorStyle v) { return core::json::word_of(v, kCursorStyleWords); }
std::string_view word(models::CaptureKind v) { return core::json::word_of(v, kKindWords); }

// Gives code outside this file the same strict codec reading that the settings use, without
// exposing the word table.
Result<RecordingCodec> read_codec(const Json& value, std::string_view path) {
  return read_word(value, path, kCodecWords);
}

// ---- RecordingCameraPlacementDTO -------------------------------------------

Json RecordingCameraPlacementDTO::to_json() const { return Json{{"x", x}, {"y", y}}; }

// Takes any integers: a placement of 20000 decodes here and is refused only by validated.
Result<RecordingCameraPlacementDTO> RecordingCameraPlacementDTO::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingCameraPlacementDTO p;
  p.x = VELMORA_TRY(f.required<std::int64_t>("x"));
  p.y = VELMORA_TRY(f.required<std::int64_t>("y"));
  return p;
}

// ---- RecordingPresentationDTO ----------------------------------------------

Json RecordingPresentationDTO::to_json() const {
  Json j = Json::object();
  if (camera_placement) j["cameraPlacement"] = camera_placement->to_json();
  j["cursorStyle"] = word(cursor_style);
  j["cursorScale"] = cursor_scale;
  j["cameraBorder"] = camera_border;
  return j;
}

// The placement may be absent, but once a presentation is given its other three members are
// required.
Result<RecordingPresentationDTO> RecordingPresentationDTO::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingPresentationDTO p;
  p.camera_placement = VELMORA_TRY(f.optional<RecordingCameraPlacementDTO>("cameraPlacement"));
  p.cursor_style = VELMORA_TRY(required_word(f, "cursorStyle", kCursorStyleWords));
  p.cursor_scale = VELMORA_TRY(f.required<std::int64_t>("cursorScale"));
  p.camera_border = VELMORA_TRY(f.required<bool>("cameraBorder"));
  return p;
}

// ---- RecordingSettingsDTO --------------------------------------------------

Json RecordingSettingsDTO::to_json() const {
  Json j = Json::object();
  if (presentation) j["presentation"] = presentation->to_json();
  j["microphone"] = microphone;
  j["systemAudio"] = system_audio;
  j["camera"] = camera;
  put_optional(j, "microphoneDeviceId", microphone_device_id);
  put_optional(j, "cameraDeviceId", camera_device_id);
  put_optional(j, "cameraPreviewMirrored", camera_preview_mirrored);
  put_optional(j, "cameraOutputMirrored", camera_output_mirrored);
  j["cameraPosition"] = word(camera_position);
  j["showsCursor"] = shows_cursor;
  j["showMouseClicks"] = show_mouse_clicks;
  put_optional(j, "recordKeyboardShortcuts", record_keyboard_shortcuts);
  put_optional(j, "cursorFollow", cursor_follow);
  j["frameRate"] = frame_rate;
  j["quality"] = word(quality);
  j["outputScale"] = word(output_scale);
  if (codec) j["codec"] = word(*codec);
  return j;
}

// Decodes without judging the values, so a frame rate of 25 passes here and fails later in
// validated. Optional members that are absent stay empty, which to_json keeps by leaving them out
// again.
Result<RecordingSettingsDTO> RecordingSettingsDTO::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingSettingsDTO s;
  s.presentation = VELMORA_TRY(f.optional<RecordingPresentationDTO>("presentation"));
  s.microphone = VELMORA_TRY(f.required<bool>("microphone"));
  s.system_audio = VELMORA_TRY(f.required<bool>("systemAudio"));
  s.camera = VELMORA_TRY(f.required<bool>("camera"));
  s.microphone_device_id = VELMORA_TRY(f.optional<std::string>("microphoneDeviceId"));
  s.camera_device_id = VELMORA_TRY(f.optional<std::string>("cameraDeviceId"));
  s.camera_preview_mirrored = VELMORA_TRY(f.optional<bool>("cameraPreviewMirrored"));
  s.camera_output_mirrored = VELMORA_TRY(f.optional<bool>("cameraOutputMirrored"));
  s.camera_position = VELMORA_TRY(required_word(f, "cameraPosition", kCameraPositionWords));
  s.shows_cursor = VELMORA_TRY(f.required<bool>("showsCursor"));
  s.show_mouse_clicks = VELMORA_TRY(f.required<bool>("showMouseClicks"));
  s.record_keyboard_shortcuts = VELMORA_TRY(f.optional<bool>("recordKeyboardShortcuts"));
  s.cursor_follow = VELMORA_TRY(f.optional<bool>("cursorFollow"));
  s.frame_rate = VELMORA_TRY(f.required<std::int64_t>("frameRate"));
  s.quality = VELMORA_TRY(required_word(f, "quality", kQualityWords));
  s.output_scale = VELMORA_TRY(required_word(f, "outputScale", kOutputScaleWords));
  const Json* codec = f.find("codec");
  // Absent and null both mean that no codec was chosen, while an unknown word or a value that is
  // not a string fails the whole request.
  if (codec != nullptr && !codec->is_null()) s.codec = VELMORA_TRY(read_codec(*codec, f.member_path("codec")));
  return s;
}

// ---- RecordingRequestDTO ---------------------------------------------------

Json RecordingRequestDTO::to_json() const {
  Json j = Json::object();
  j["sessionId"] = session_id;
  j["kind"] = word(kind);
  j["displayId"] = display_id;
  put_optional(j, "windowId", window_id);
  j["rectPoints"] = rect_points.to_json();
  j["outputDirectory"] = output_directory;
  j["settings"] = settings.to_json();
  return j;
}

// The first member that fails ends the decoding, and its error is returned in place of a partly
// filled request.
Result<RecordingRequestDTO> RecordingRequestDTO::from_json(const Json& value, std::string_view path) {
  Fields f = VELMORA_TRY(Fields::object(value, path));
  RecordingRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.kind = VELMORA_TRY(required_word(f, "kind", kKindWords));
  r.display_id = VELMORA_TRY(f.required<std::string>("displayId"));
  r.window_id = VELMORA_TRY(f.optional<std::string>("windowId"));
  r.rect_points = VELMORA_TRY(f.required<models::Rect>("rectPoints"));
  r.output_directory = VELMORA_TRY(f.required<std::string>("outputDirectory"));
  r.settings = VELMORA_TRY(f.required<RecordingSettingsDTO>("settings"));
  return r;
}

// ---- The check ---------------------------------------------------------------

std::expected<ValidatedRecordingRequest, protocol::RecordingRequestError> validated(
    const RecordingRequestDTO& request, std::span<const models::DisplayInfo> displays,
    std::span<const models::WindowInfo> windows) {
  using E = protocol::RecordingRequestError;
  const RecordingSettingsDTO& settings = request.settings;
  const models::Rect& r = request.rect_points;

  // The checks that need the request alone run first, then the display lookup, then the rules of
  // the capture kind. The first failure is returned, so a request with several faults reports the
  // earliest in this order.
  if (!is_uuid(request.session_id)) return std::unexpected(E::invalidSessionID);
  if (!models::is_finite_and_positive(r)) return std::unexpected(E::invalidGeometry);
  if (settings.frame_rate != 15 && settings.frame_rate != 30 && settings.frame_rate != 60)
    return std::unexpected(E::unsupportedFrameRate);
  // A bad cursor scale or camera placement is reported as invalidGeometry too, the same error as
  // for a bad rectangle.
  if (settings.presentation && !valid_presentation(*settings.presentation)) return std::unexpected(E::invalidGeometry);
  if (!valid_output_directory(request.output_directory, request.session_id))
    return std::unexpected(E::invalidOutputDirectory);

  const models::DisplayInfo* display = nullptr;
  for (const models::DisplayInfo& d : displays) {
    // The first display with a matching id is used; the pointer refers into the caller's span, and
    // the display is copied into the result below.
    if (models::same_text(d.id, request.display_id)) {
      display = &d;
      break;
    }
  }
  if (display == nullptr) return std::unexpected(E::displayNotFound);
  const models::Rect& frame = display->frame_points;

  switch (request.kind) {
    case models::CaptureKind::region: {
      // The conditions for lying inside are negated as a whole, so a NaN in the display's frame
      // counts as outside.
      if (!(r.x >= frame.x - kRegionTolerance && r.y >= frame.y - kRegionTolerance &&
            r.x + r.width <= frame.x + frame.width + kRegionTolerance &&
            r.y + r.height <= frame.y + frame.height + kRegionTolerance))
        return std::unexpected(E::regionOutsideDisplay);
      return ValidatedRecordingRequest{request, *display, std::nullopt,
                                       models::Rect{r.x - frame.x, r.y - frame.y, r.width, r.height}};
    }
    case models::CaptureKind::display:
      // Takes the whole display and ignores the requested rectangle, which only had to be finite
      // and positive.
      return ValidatedRecordingRequest{request, *display, std::nullopt, models::Rect{0, 0, frame.width, frame.height}};
    case models::CaptureKind::window: {
      // A missing id and an empty one are treated alike, before the window list is searched.
      if (!request.window_id || request.window_id->empty()) return std::unexpected(E::windowIDRequired);
      const models::WindowInfo* window = nullptr;
      for (const models::WindowInfo& w : windows) {
        if (models::same_text(w.id, *request.window_id)) {
          window = &w;
          break;
        }
      }
      if (window == nullptr) return std::unexpected(E::windowNotFound);
      const models::Rect& live = window->frame_points;
      // The window must still be where the request saw it: on the same display, on screen,
      // eligible and within half a point on each value. With x requested as 100, a live x of 100.5
      // passes and 100.6 gives windowChanged. A window moved to another display is windowChanged
      // as well, not windowNotFound.
      if (!models::same_text(window->display_id, request.display_id) || !window->is_on_screen ||
          !models::is_eligible_window(window->layer, live) || !within(live.x, r.x) || !within(live.y, r.y) ||
          !within(live.width, r.width) || !within(live.height, r.height))
        return std::unexpected(E::windowChanged);
      // The size comes from the live window, not from the request, and the origin is 0,0 because
      // the rectangle is in the window's own points.
      return ValidatedRecordingRequest{request, *display, *window, models::Rect{0, 0, live.width, live.height}};
    }
  }
  // Reached only if kind holds none of the three enumerators, which from_json cannot produce.
  return std::unexpected(E::invalidGeometry);
}

}  // namespace velmora::native::recording
