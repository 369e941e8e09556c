/*
 * Checks how the capture types are read from JSON, compared, validated and written back. Most
 * tests pass small JSON texts through read_json and look at whether a value comes out; others
 * build a value and compare the exact text from write_json. One complete window text serves as the
 * base for many faulty variants, each differing from it in a single place. The command test takes
 * the same request type through a parsed argument instead of text and checks the error prefix a
 * caller sees.
 */
#include "platform/types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace velmora::platform::types {
namespace {

// Returns an empty string if the file cannot be opened, so a missing fixture shows up as a reading
// error in the test that asked for it.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/wire/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tests cut or replace exact pieces of this text, so its spacing and member spelling matter to
// them as much as its values.
const char* const good_window =
    R"({"id":"42","displayId":"1","ownerPid":501,"ownerName":"Files","title":"Files",)"
    R"("framePoints":{"x":200,"y":120,"width":800,"height":600},"layer":0,"zIndex":0,"isOnScreen":true})";

TEST(CaptureModel, ReadsTheSharedListingFixture) {
  auto context = read_json<CaptureContextPayload>(fixture("capture-context.json"));
  ASSERT_TRUE(context) << context.error().message();
  // Written out member by member, so that a value the reader drops or puts in the wrong member
  // makes the comparison below fail.
  CaptureContextPayload expected{
      .permission = PermissionStatus::granted,
      .displays = {DisplayInfo{.id = "1",
                               .frame_points = {0, 0, 1512, 982},
                               .scale_factor = 2,
                               .pixel_size = {3024, 1964},
                               .is_primary = true}},
      .windows = {WindowInfo{.id = "42",
                             .display_id = "1",
                             .owner_pid = 501,
                             .owner_name = "Files",
                             .title = "Files",
                             .frame_points = {200, 120, 800, 600},
                             .layer = 0,
                             .z_index = 0,
                             .is_on_screen = true}},
      .ui_elements = {UiElementInfo{.id = "linux-ui-7",
                                    .display_id = "1",
                                    .label = "Menu Bar",
                                    .kind = UiElementKind::menu_bar,
                                    .frame_points = {0, 0, 1512, 24},
                                    .z_index = 3}},
  };
  EXPECT_EQ(*context, expected);
  EXPECT_TRUE(context->validate());
  // Written back in declaration order, it reads as the same value.
  auto text = write_json(*context);
  ASSERT_TRUE(text);
  EXPECT_EQ(read_json<CaptureContextPayload>(*text), *context);
}

TEST(CaptureModel, ReaderRules) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the reader lambdas below capture nothing. It lets
    // one table hold readers for different types.
    bool (*read)(const std::string&);
    std::string text;
    bool reads;
  };
  auto size = [](const std::string& t) { return read_json<Size>(t).has_value(); };
  auto window = [](const std::string& t) { return read_json<WindowInfo>(t).has_value(); };
  auto context = [](const std::string& t) { return read_json<CaptureContextPayload>(t).has_value(); };
  auto request = [](const std::string& t) { return read_json<CaptureRequest>(t).has_value(); };
  auto error = [](const std::string& t) { return read_json<NativeErrorPayload>(t).has_value(); };
  auto element = [](const std::string& t) { return read_json<UiElementInfo>(t).has_value(); };
  std::string w = good_window;
  // Works on a copy, so the rows stay independent. If the piece is not in the text, find returns
  // npos and std::string::replace throws, so a mistyped row cannot quietly test the unchanged
  // window.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string copy = w;
    copy.replace(copy.find(from), from.size(), to);
    return copy;
  };
  const std::string rect = R"({"x":0,"y":0,"width":10,"height":10})";
  // Integers have to be written as integers and fit their type: 4294967296 is one too many for an
  // unsigned 32-bit width, 2147483648 one too many for the signed layer, while zIndex takes the
  // full unsigned 64 bits. Unknown members are skipped, but a known one given twice is refused.
  // Absent and null are different things: a window may omit ownerPid but not set it to null.
  // Arrays are read by position, and a context may leave out its last element, uiElements. An enum
  // is its exact name or an object with that one name and a null value.
  const Case cases[] = {
      {"integer size", size, R"({"width":1920,"height":1080})", true},
      {"size written as float", size, R"({"width":1920.0,"height":1080})", false},
      {"size with exponent", size, R"({"width":1e3,"height":1080})", false},
      {"negative size", size, R"({"width":-1,"height":1080})", false},
      {"size beyond 32 bits", size, R"({"width":4294967296,"height":1})", false},
      {"size as array", size, R"([1920,1080])", true},
      {"size array too long", size, R"([1920,1080,1])", false},
      {"size array too short", size, R"([1920])", false},
      {"unknown member skipped", size, R"({"width":1,"height":1,"depth":{"a":[1]}})", true},
      {"member named twice", size, R"({"width":1,"width":1,"height":1})", false},
      {"string where integer is due", size, R"({"width":"1","height":1})", false},
      {"good window", window, w, true},
      {"window without ownerPid", window, replace(R"("ownerPid":501,)", ""), true},
      {"window with ownerPid null", window, replace(R"("ownerPid":501)", R"("ownerPid":null)"), false},
      {"window without title", window, replace(R"("title":"Files",)", ""), false},
      {"zIndex -1", window, replace(R"("zIndex":0)", R"("zIndex":-1)"), false},
      {"zIndex at 64 bits", window, replace(R"("zIndex":0)", R"("zIndex":18446744073709551615)"), true},
      {"layer beyond 32 bits", window, replace(R"("layer":0)", R"("layer":2147483648)"), false},
      {"negative layer", window, replace(R"("layer":0)", R"("layer":-20)"), true},
      {"displayID spelling", window, replace(R"("displayId")", R"("displayID")"), false},
      {"null text", window, replace(R"("ownerName":"Files")", R"("ownerName":null)"), false},
      {"context without uiElements", context, R"({"permission":"granted","displays":[],"windows":[]})", true},
      {"context with uiElements null", context,
       R"({"permission":"granted","displays":[],"windows":[],"uiElements":null})", false},
      {"context as short array", context, R"(["granted",[],[]])", true},
      {"permission in other case", context, R"({"permission":"Granted","displays":[],"windows":[]})", false},
      {"permission as object", context, R"({"permission":{"denied":null},"displays":[],"windows":[]})", true},
      {"enum object with a value", context, R"({"permission":{"denied":1},"displays":[],"windows":[]})", false},
      {"enum object with two keys", context,
       R"({"permission":{"denied":null,"granted":null},"displays":[],"windows":[]})", false},
      {"region as object", request, R"({"kind":{"region":null},"displayId":"1","rectPoints":)" + rect + "}", true},
      {"Region capitalised", request, R"({"kind":"Region","displayId":"1","rectPoints":)" + rect + "}", false},
      {"kind twice", request, R"({"kind":"region","kind":"region","displayId":"1","rectPoints":)" + rect + "}", false},
      {"request as 4-array", request, R"(["display","1",null,)" + rect + "]", true},
      {"request as 5-array", request, R"(["display","1",null,)" + rect + ",1]", false},
      {"rect as array", request, R"(["display","1",null,[0,0,1,1]])", true},
      {"windowId as number", request, R"(["window","1",7,)" + rect + "]", false},
      {"helper-only code", error, R"({"code":"codecUnavailable","message":"m","recoverable":true})", true},
      {"stalled screen code", error, R"({"code":"recordingScreenStalled","message":"m","recoverable":false})", true},
      {"main-only code", error, R"({"code":"editExportCancelled","message":"m","recoverable":true})", true},
      {"unknown code", error, R"({"code":"somethingNew","message":"m","recoverable":true})", false},
      {"web element", element,
       R"({"id":"e","displayId":"1","label":"L","kind":"webElement","framePoints":)" + rect + R"(,"zIndex":1})", true},
      {"not an object", window, R"("window")", false},
      {"trailing value", size, R"({"width":1,"height":1} {})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(c.text), c.reads) << c.text;
  }
}

TEST(CaptureModel, MissingMemberIsNamed) {
  std::string text = good_window;
  // The same literal gives both the place and the length of the cut, so the member leaves together
  // with its comma and the rest stays valid JSON. The error must therefore come from the missing
  // member, not from broken syntax.
  text.erase(text.find(R"("title":"Files",)"), std::string_view(R"("title":"Files",)").size());
  auto window = read_json<WindowInfo>(text);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().code, core::json::JsonErrorCode::missing_member);
  EXPECT_EQ(window.error().member, "title");
}

TEST(CaptureModel, CaptureCandidates) {
  struct Case {
    std::int32_t layer;
    double width;
    double height;
    bool on_screen;
    bool candidate;
  };
  // Layer 0 accepts a window of 1 by 1, whereas layer 3 needs at least 8 by 8, so 7.99 by 8 fails.
  // Layers 20, 24, 25 and -1 are refused even at 100 by 100. Near the top of the range 2147483629
  // is still accepted and 2147483630 is not. Windows that are off screen, or whose width or height
  // is zero, negative, infinite or NaN, are refused as well.
  const Case cases[] = {
      {0, 1, 1, true, true},          {3, 1, 1, true, false},
      {3, 8, 8, true, true},          {3, 7.99, 8, true, false},
      {20, 100, 100, true, false},    {24, 100, 100, true, false},
      {25, 100, 100, true, false},    {-1, 100, 100, true, false},
      {2'147'483'630, 8, 8, true, false}, {2'147'483'629, 8, 8, true, true},
      {0, 100, 100, false, false},    {0, 0, 100, true, false},
      {0, 100, 0, true, false},       {0, -5, 100, true, false},
      {0, std::numeric_limits<double>::infinity(), 100, true, false},
      {0, std::nan(""), 100, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " " << c.width << "x" << c.height);
    WindowInfo w;
    w.frame_points = {0, 0, c.width, c.height};
    w.layer = c.layer;
    w.is_on_screen = c.on_screen;
    EXPECT_EQ(w.is_capture_candidate(), c.candidate);
  }
  // The size is good here and only the origin is NaN, which shows that the position is checked
  // too.
  WindowInfo nan_origin;
  nan_origin.frame_points = {std::nan(""), 0, 100, 100};
  nan_origin.is_on_screen = true;
  EXPECT_FALSE(nan_origin.is_capture_candidate());
}

TEST(CaptureModel, CaptureRequestEqualityAndWriting) {
  const std::string rect = R"({"x":1.5,"y":-2,"width":10,"height":20})";
  auto with_null = read_json<CaptureRequest>(R"({"kind":"display","displayId":"1","windowId":null,"rectPoints":)" +
                                             rect + "}");
  // Besides leaving out windowId, this text lists its members in another order; neither may make a
  // difference to the value.
  auto without = read_json<CaptureRequest>(R"({"rectPoints":)" + rect + R"(,"displayId":"1","kind":"display"})");
  ASSERT_TRUE(with_null);
  ASSERT_TRUE(without);
  EXPECT_EQ(*with_null, *without);
  const std::string written = R"({"kind":"display","displayId":"1","windowId":null,)"
                              R"("rectPoints":{"x":1.5,"y":-2,"width":10,"height":20}})";
  // An absent window is written as an explicit null, and members come in declaration order, so
  // both requests give identical text whatever their input looked like.
  EXPECT_EQ(write_json(*with_null), written);
  EXPECT_EQ(write_json(*without), written);

  CaptureRequest a{.kind = CaptureKind::window, .display_id = "1", .window_id = "9", .rect_points = {0, 0, 1, 1}};
  CaptureRequest b = a;
  EXPECT_EQ(a, b);
  b.window_id.reset();
  EXPECT_NE(a, b);
  b = a;
  // Coordinates compare as floating-point numbers and not bit by bit: -0.0 equals 0, and a request
  // holding NaN is not even equal to itself.
  b.rect_points.x = -0.0;
  EXPECT_EQ(a, b);
  b.rect_points.x = std::nan("");
  EXPECT_NE(b, b);
}

TEST(CaptureModel, NativeCaptureRequestLeavesOutAbsentWindow) {
  // Unlike CaptureRequest, this type drops windowId from the text when it is absent instead of
  // writing null. Once the member is set, it appears between displayId and rectPoints.
  NativeCaptureRequest r{.kind = CaptureKind::region,
                         .display_id = "2",
                         .rect_points = {0, 0, 100.25, 50},
                         .output_path = "/tmp/s/a.png",
                         .exclude_parent_application = true};
  EXPECT_EQ(write_json(r), R"({"kind":"region","displayId":"2","rectPoints":{"x":0,"y":0,"width":100.25,"height":50},)"
                           R"("outputPath":"/tmp/s/a.png","excludeParentApplication":true})");
  r.kind = CaptureKind::window;
  r.window_id = "77";
  EXPECT_EQ(write_json(r), R"({"kind":"window","displayId":"2","windowId":"77","rectPoints":{"x":0,"y":0,)"
                           R"("width":100.25,"height":50},"outputPath":"/tmp/s/a.png","excludeParentApplication":true})");
}

TEST(CaptureModel, WritersRefuseWhatCouldNotBeReadBack) {
  // JSON has no spelling for NaN or infinity, so the writer has to fail instead of producing text
  // that its own reader would refuse. The bad number is tried in a rectangle by itself, in one
  // nested in a request, and in a display's scale.
  const double bad_numbers[] = {std::nan(""), std::numeric_limits<double>::infinity()};
  for (double bad : bad_numbers) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(write_json(Rect{0, 0, bad, 1}));
    EXPECT_FALSE(write_json(CaptureRequest{.rect_points = {bad, 0, 1, 1}}));
    EXPECT_FALSE(write_json(DisplayInfo{.id = "1", .scale_factor = bad}));
  }
  // The byte 0xff never occurs in UTF-8, so this path cannot become a JSON string. The escape ends
  // before the dot, which is not a hexadecimal digit.
  NativeCaptureRequest r{.display_id = "1", .rect_points = {0, 0, 1, 1}, .output_path = "/tmp/\xff.png"};
  EXPECT_FALSE(write_json(r));
}

TEST(CaptureModel, PermissionAsBareString) {
  EXPECT_EQ(write_json(PermissionStatus::not_determined), R"("notDetermined")");
  // The status can stand alone as a whole JSON text, with the same two forms as inside a context:
  // the exact name, or an object with that name and null.
  EXPECT_EQ(read_enum_json<PermissionStatus>(R"("restricted")"), PermissionStatus::restricted);
  EXPECT_EQ(read_enum_json<PermissionStatus>(R"({"denied":null})"), PermissionStatus::denied);
  EXPECT_FALSE(read_enum_json<PermissionStatus>(R"("Denied")"));
}

TEST(CaptureModel, CommandArgument) {
  const Json rect = Json{{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}};
  struct Case {
    const char* name;
    Json request;
    bool reads;
  };
  // These requests are already parsed values, yet the rules are those of the text reader: an array
  // needs exactly four elements, with null in the place of an absent window, and a numeric
  // windowId is refused.
  const Case cases[] = {
      {"object", Json{{"kind", "window"}, {"displayId", "1"}, {"windowId", "3"}, {"rectPoints", rect}}, true},
      {"object without windowId", Json{{"kind", "region"}, {"displayId", "1"}, {"rectPoints", rect}}, true},
      {"four elements", Json::array({"display", "1", nullptr, rect}), true},
      {"rect as four numbers", Json::array({"display", "1", nullptr, Json::array({0, 0, 5, 5})}), true},
      {"five elements", Json::array({"display", "1", nullptr, rect, 1}), false},
      {"three elements", Json::array({"display", "1", nullptr}), false},
      {"windowId a number", Json{{"kind", "window"}, {"displayId", "1"}, {"windowId", 3}, {"rectPoints", rect}}, false},
      {"a string", Json("display"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_capture_request_argument(Json{{"request", c.request}}, "capture_area");
    EXPECT_EQ(read.has_value(), c.reads);
    if (!read) {
      // Only the beginning is compared, which leaves the wording of the detail after the colon
      // free to change.
      EXPECT_TRUE(read.error().starts_with("invalid args `request` for command `capture_area`: ")) << read.error();
    }
  }
  // An argument object without "request" gives the same prefix as a faulty one, so a caller need
  // not tell the two apart.
  auto missing = read_capture_request_argument(Json::object(), "capture_area");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("invalid args `request` for command `capture_area`: "));

  auto array_form = read_capture_request_argument(Json{{"request", Json::array({"display", "1", nullptr, rect})}}, "c");
  // Reads the same four elements from text, to show that a command argument and a JSON text end up
  // as the same request.
  auto object_form = read_json<CaptureRequest>(R"(["display","1",null,{"x":0,"y":0,"width":5,"height":5}])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(*array_form, object_form);
}

}  // namespace
}  // namespace velmora::platform::types
