/*
 * Tests a recording request from its JSON form to the checked target that recording would use. The
 * decoding tests edit a copy of a sample request and look only at whether it still reads, while
 * the checking tests edit a valid request, and sometimes the list of windows, and pass both to
 * validated(). Between them, a table covers the event kinds that follow from combinations of
 * settings. Each table row starts from fresh data, so its one change is the only thing that can
 * explain its result.
 */
#include "recording/recording_request.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/wire_fixture.h"

namespace velmora::native::recording {
namespace {

using core::json::Json;
using E = protocol::RecordingRequestError;

// This is the id in the sample request and also the last component of kFolder. A row that changes
// the session id to another valid one must therefore change the output directory too.
constexpr const char* kSession = "0f8fad5b-d9cb-469f-a165-70867728950e";

Json fixture_request() {
  return *core::json::parse_strict(testing::fixture_text("wire/recording/record-request.json"));
}

// Drops the read error and keeps only success or failure, so rows can test has_value() and a round
// trip can be compared with == on two optionals.
std::optional<RecordingRequestDTO> decode(const Json& j) {
  auto r = core::json::read<RecordingRequestDTO>(j, "");
  if (!r) return std::nullopt;
  return *r;
}

TEST(RecordingRequest, TheMainSidesRequestReadsAndWritesBackWithoutNulls) {
  const Json j = fixture_request();
  auto r = decode(j);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->session_id, kSession);
  EXPECT_EQ(r->settings.output_scale, RecordingOutputScale::hd1080);
  // Both optionals are asserted before the next line reaches through them.
  ASSERT_TRUE(r->settings.presentation && r->settings.presentation->camera_placement);
  EXPECT_EQ(r->settings.presentation->camera_placement->x, 9000);
  EXPECT_FALSE(r->settings.camera_device_id);  // null reads as absent

  // The sample holds a null cameraDeviceId, which reads as absent and is then left out when
  // written. It is removed from the expected JSON for that reason, and both sides are written with
  // sorted keys so that member order can't cause a difference.
  Json expected = j;
  expected["settings"].erase("cameraDeviceId");
  EXPECT_EQ(*core::json::write_sorted(r->to_json()), *core::json::write_sorted(expected));
  // Reading the written form again must give an equal request, which shows that leaving out the
  // null loses nothing.
  EXPECT_EQ(decode(r->to_json()), r);
}

TEST(RecordingRequest, DecodingFollowsTheWireRules) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool decodes;
  };
  // Unknown keys are ignored, and the optional settings may be missing; codec may also be null.
  // Required members may be neither missing nor null. Enumerations accept only their wire
  // spelling, so the C++ name hd1080 is refused. For frameRate only the type is tested here: 30.5
  // and "30" fail to decode, whereas a whole number that isn't supported is left to validated().
  const Case cases[] = {
      {"unknown keys at every level", [](Json& j) { j["extra"] = 1; j["settings"]["extra"] = "x"; j["rectPoints"]["z"] = 0; }, true},
      {"no codec", [](Json& j) { j["settings"].erase("codec"); }, true},
      {"null codec", [](Json& j) { j["settings"]["codec"] = nullptr; }, true},
      {"no presentation", [](Json& j) { j["settings"].erase("presentation"); }, true},
      {"optional booleans absent", [](Json& j) { for (auto k : {"cursorFollow", "recordKeyboardShortcuts", "cameraPreviewMirrored", "cameraOutputMirrored"}) j["settings"].erase(k); }, true},
      {"unknown codec", [](Json& j) { j["settings"]["codec"] = "vp9"; }, false},
      {"unknown kind", [](Json& j) { j["kind"] = "screen"; }, false},
      {"scale written as its case name", [](Json& j) { j["settings"]["outputScale"] = "hd1080"; }, false},
      {"unknown cursor style", [](Json& j) { j["settings"]["presentation"]["cursorStyle"] = "blue"; }, false},
      {"fractional frame rate", [](Json& j) { j["settings"]["frameRate"] = 30.5; }, false},
      {"frame rate as text", [](Json& j) { j["settings"]["frameRate"] = "30"; }, false},
      {"null required member", [](Json& j) { j["displayId"] = nullptr; }, false},
      {"missing settings member", [](Json& j) { j["settings"].erase("showsCursor"); }, false},
      {"missing rectangle side", [](Json& j) { j["rectPoints"].erase("height"); }, false},
      {"settings not an object", [](Json& j) { j["settings"] = Json::array(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed again for each row, so an erased or replaced member doesn't carry over into the next
    // one.
    Json j = fixture_request();
    c.change(j);
    EXPECT_EQ(decode(j).has_value(), c.decodes);
  }
}

TEST(RecordingSettings, DerivedProperties) {
  struct Case {
    bool shows_cursor, clicks;
    std::optional<bool> follow, shortcuts;
    bool cursor_events, click_events, interaction_events;
  };
  // Following the cursor needs both cursor and click events, even when neither is drawn: the first
  // row has both flags false and follow true, and expects true for all three results. Shortcuts
  // alone turn on interaction events but not the other two, as in the fourth row. An optional that
  // is absent counts as false, which is why the second and third rows agree.
  const Case cases[] = {
      {false, false, true, std::nullopt, true, true, true},
      {false, false, std::nullopt, std::nullopt, false, false, false},
      {false, false, false, false, false, false, false},
      {false, false, std::nullopt, true, false, false, true},
      {true, false, std::nullopt, std::nullopt, true, false, true},
      {false, true, false, std::nullopt, false, true, true},
  };
  for (const Case& c : cases) {
    RecordingSettingsDTO s;
    s.shows_cursor = c.shows_cursor;
    s.show_mouse_clicks = c.clicks;
    s.cursor_follow = c.follow;
    s.record_keyboard_shortcuts = c.shortcuts;
    // The settings as JSON identify the failing row, as these rows have no name.
    SCOPED_TRACE(s.to_json().dump());
    EXPECT_EQ(s.records_cursor_events(), c.cursor_events);
    EXPECT_EQ(s.records_click_events(), c.click_events);
    EXPECT_EQ(s.records_interaction_events(), c.interaction_events);
  }
  // With no codec set the effective one is H.264; an explicit choice replaces it.
  RecordingSettingsDTO s;
  EXPECT_EQ(s.effective_codec(), RecordingCodec::h264);
  s.codec = RecordingCodec::hevc;
  EXPECT_EQ(s.effective_codec(), RecordingCodec::hevc);
}

// ---- The check -------------------------------------------------------------

const std::string kFolder = std::string("/home/u/rec/") + kSession;

// The pixel size is the frame in points times the scale, cut to whole pixels: 1920 by 1080 at
// scale 2 gives 3840 by 2160.
models::DisplayInfo display(std::string id, models::Rect frame, double scale = 1) {
  return models::DisplayInfo{std::move(id), frame, scale,
                             {static_cast<std::int64_t>(frame.width * scale), static_cast<std::int64_t>(frame.height * scale)},
                             false};
}

// Display "2" starts left of and above the origin, so a result that wasn't made relative to its
// display would show. A region at (-1900, -150) becomes (20, 50), because -1900 + 1920 = 20 and
// -150 + 200 = 50. Its scale of 2 shows that results stay in points.
const std::vector<models::DisplayInfo> kDisplays = {display("1", {0, 0, 1280, 800}),
                                                    display("2", {-1920, -200, 1920, 1080}, 2)};

// The fixed values describe a window that passes the check, so a row can spoil one of them and
// know the cause of the failure.
models::WindowInfo window(std::string id, models::Rect frame) {
  return models::WindowInfo{std::move(id), "1", 42, "editor", "notes", frame, 0, 1, true};
}

// Both entries share an id. If the second were picked, its 10 by 10 frame wouldn't match the
// rectangle from as_window() and the rows that expect success would fail.
const std::vector<models::WindowInfo> kWindows = {window("w1", {100, 100, 400, 300}),
                                                  window("w1", {0, 0, 10, 10})};  // a later entry never wins

// A request that passes every check: the region lies well inside display "1", and the directory
// ends in the session id.
RecordingRequestDTO base_request() {
  RecordingRequestDTO r;
  r.session_id = kSession;
  r.kind = models::CaptureKind::region;
  r.display_id = "1";
  r.rect_points = {10, 20, 300, 200};
  r.output_directory = kFolder;
  r.settings.frame_rate = 30;
  return r;
}

using Change = std::function<void(RecordingRequestDTO&, std::vector<models::WindowInfo>&)>;

// A row may edit the request, the current windows or both, because a window can change after the
// request was made. The expected result holds either the rectangle or the error, so a row can't
// ask for both.
struct CheckCase {
  const char* name;
  Change change;
  std::expected<models::Rect, E> expected;  // sourceRectPoints on success
};

// Uses the same rectangle as the first entry of kWindows, so the window counts as unchanged until
// a row moves or resizes it.
void as_window(RecordingRequestDTO& r) {
  r.kind = models::CaptureKind::window;
  r.window_id = "w1";
  r.rect_points = {100, 100, 400, 300};
}

TEST(RecordingRequestCheck, RunsItsChecksInOrder) {
  const auto fails = [](E e) { return std::unexpected(e); };
  // Edges are tested from both sides. A region 0.0000005 over the display passes and one 0.01 too
  // wide fails; a window may differ by 0.4 but not by 0.6. For a window the result takes its size
  // from the current frame, so a requested width of 400 becomes 400.4. For a whole display the
  // requested rectangle plays no part. The row with an empty window id also clears the window
  // list, which shows that the id is tested before any lookup.
  const CheckCase cases[] = {
      {"a valid region", [](auto&, auto&) {}, models::Rect{10, 20, 300, 200}},
      // The order of the checks: each row breaks the later checks too.
      {"bad session id before empty rectangle", [](auto& r, auto&) { r.session_id = "x"; r.rect_points.width = 0; }, fails(E::invalidSessionID)},
      {"upper-case session id is a UUID", [](auto& r, auto&) { r.session_id = "0F8FAD5B-D9CB-469F-A165-70867728950E"; r.output_directory = "/r/0F8FAD5B-D9CB-469F-A165-70867728950E"; }, models::Rect{10, 20, 300, 200}},
      {"braced session id", [](auto& r, auto&) { r.session_id = std::string("{") + kSession + "}"; }, fails(E::invalidSessionID)},
      {"NaN before frame rate", [](auto& r, auto&) { r.rect_points.x = std::nan(""); r.settings.frame_rate = 24; }, fails(E::invalidGeometry)},
      {"frame rate before directory", [](auto& r, auto&) { r.settings.frame_rate = 24; r.output_directory = "rel"; }, fails(E::unsupportedFrameRate)},
      {"frame rate 0", [](auto& r, auto&) { r.settings.frame_rate = 0; }, fails(E::unsupportedFrameRate)},
      {"frame rate 15", [](auto& r, auto&) { r.settings.frame_rate = 15; }, models::Rect{10, 20, 300, 200}},
      {"cursor scale 125", [](auto& r, auto&) { r.settings.presentation = RecordingPresentationDTO{std::nullopt, RecordingCursorStyle::system, 125, false}; }, fails(E::invalidGeometry)},
      {"placement 10001", [](auto& r, auto&) { r.settings.presentation = RecordingPresentationDTO{RecordingCameraPlacementDTO{10001, 0}, RecordingCursorStyle::system, 100, false}; }, fails(E::invalidGeometry)},
      {"placement -1", [](auto& r, auto&) { r.settings.presentation = RecordingPresentationDTO{RecordingCameraPlacementDTO{0, -1}, RecordingCursorStyle::system, 100, false}; }, fails(E::invalidGeometry)},
      {"placement 10000", [](auto& r, auto&) { r.settings.presentation = RecordingPresentationDTO{RecordingCameraPlacementDTO{10000, 10000}, RecordingCursorStyle::dark, 200, true}; }, models::Rect{10, 20, 300, 200}},
      {"presentation before directory", [](auto& r, auto&) { r.settings.presentation = RecordingPresentationDTO{std::nullopt, RecordingCursorStyle::system, 1, false}; r.output_directory = "rel"; }, fails(E::invalidGeometry)},
      {"relative directory", [](auto& r, auto&) { r.output_directory = std::string("rec/") + kSession; }, fails(E::invalidOutputDirectory)},
      {"home-relative directory", [](auto& r, auto&) { r.output_directory = std::string("~/rec/") + kSession; }, fails(E::invalidOutputDirectory)},
      {"dot-dot component", [](auto& r, auto&) { r.output_directory = std::string("/home/u/../rec/") + kSession; }, fails(E::invalidOutputDirectory)},
      {"suffixed last component", [](auto& r, auto&) { r.output_directory = kFolder + "-x"; }, fails(E::invalidOutputDirectory)},
      {"trailing slash", [](auto& r, auto&) { r.output_directory = kFolder + "/"; }, models::Rect{10, 20, 300, 200}},
      {"directory before display", [](auto& r, auto&) { r.output_directory = "/"; r.display_id = "nope"; }, fails(E::invalidOutputDirectory)},
      {"unknown display", [](auto& r, auto&) { r.display_id = "nope"; }, fails(E::displayNotFound)},
      {"region equal to the display", [](auto& r, auto&) { r.rect_points = {0, 0, 1280, 800}; }, models::Rect{0, 0, 1280, 800}},
      {"region within tolerance", [](auto& r, auto&) { r.rect_points = {-0.0000005, 0, 1280.0000005, 800}; }, models::Rect{-0.0000005, 0, 1280.0000005, 800}},
      {"region 0.01 too wide", [](auto& r, auto&) { r.rect_points = {0, 0, 1280.01, 800}; }, fails(E::regionOutsideDisplay)},
      {"region above the display", [](auto& r, auto&) { r.rect_points = {0, -1, 100, 100}; }, fails(E::regionOutsideDisplay)},
      {"region on a display at negative coordinates", [](auto& r, auto&) { r.display_id = "2"; r.rect_points = {-1900, -150, 100, 50}; }, models::Rect{20, 50, 100, 50}},
      {"display ignores its rectangle", [](auto& r, auto&) { r.kind = models::CaptureKind::display; r.display_id = "2"; r.rect_points = {5000, 5000, 1, 1}; }, models::Rect{0, 0, 1920, 1080}},
      {"window without id", [](auto& r, auto&) { as_window(r); r.window_id.reset(); }, fails(E::windowIDRequired)},
      {"window with empty id", [](auto& r, auto& w) { as_window(r); r.window_id = ""; w.clear(); }, fails(E::windowIDRequired)},
      {"unknown window", [](auto& r, auto&) { as_window(r); r.window_id = "w9"; }, fails(E::windowNotFound)},
      {"window moved 0.4", [](auto& r, auto& w) { as_window(r); w[0].frame_points = {100.4, 99.6, 400.4, 300}; }, models::Rect{0, 0, 400.4, 300}},
      {"window moved 0.6", [](auto& r, auto& w) { as_window(r); w[0].frame_points.x = 100.6; }, fails(E::windowChanged)},
      {"window grew 0.6", [](auto& r, auto& w) { as_window(r); w[0].frame_points.height = 300.6; }, fails(E::windowChanged)},
      {"window off screen", [](auto& r, auto& w) { as_window(r); w[0].is_on_screen = false; }, fails(E::windowChanged)},
      {"window on another display", [](auto& r, auto& w) { as_window(r); w[0].display_id = "2"; }, fails(E::windowChanged)},
      {"window on an ineligible layer", [](auto& r, auto& w) { as_window(r); w[0].layer = 20; }, fails(E::windowChanged)},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRequestDTO r = base_request();
    // Copied for each row because changes may edit or clear the list.
    std::vector<models::WindowInfo> windows = kWindows;
    c.change(r, windows);
    auto v = validated(r, kDisplays, windows);
    // A row that expects an error ends here; the checks below need a validated value.
    if (!c.expected) {
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error(), c.expected.error()) << message(v.error());
      continue;
    }
    ASSERT_TRUE(v) << message(v.error());
    EXPECT_EQ(v->source_rect_points, *c.expected);
    // The request comes back as it was given: the upper-case id and the trailing slash are
    // accepted but not rewritten. The NaN row never gets this far, where NaN would make the
    // comparison fail.
    EXPECT_EQ(v->request, r);
    EXPECT_EQ(v->display.id, r.display_id);
    // A window is filled in for window captures and left empty for regions and displays.
    EXPECT_EQ(v->window.has_value(), r.kind == models::CaptureKind::window);
    if (v->window) {
      // Compared with the row's edited list, so the result must carry the window's current frame
      // and not the one in the request.
      EXPECT_EQ(*v->window, windows[0]);
    }
  }
}

}  // namespace
}  // namespace velmora::native::recording
