/*
 * Pins the JSON form of the capture records and how they compare. One hand-built context is
 * written with sorted keys and matched byte for byte against a fixture file, wrapped in the
 * success reply, then read back and compared as a value. The reading tests go the other way: they
 * edit a valid text in a single place and expect read_document to accept or refuse it. Equality is
 * tested on its own at the end, because the read-back comparison relies on it.
 */
#include "models/capture_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "protocol/native_envelope.h"

namespace velmora::native::models {
namespace {

// Returns an empty string when the file can't be opened, so a caller must assert that the text
// isn't empty. One trailing newline is dropped because the writer's output ends at the closing
// brace and is compared byte for byte.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VELMORA_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// These values must agree with wire/capture-context.json; change both together. The records are
// filled by position, so a member added or moved in one of them shifts what these lines mean.
CaptureContextPayload worked_example() {
  CaptureContextPayload c;
  c.permission = PermissionStatus::granted;
  c.displays.push_back(DisplayInfo{"1", Rect{0, 0, 1512, 982}, 2.0, Size{3024, 1964}, true});
  c.windows.push_back(WindowInfo{"42", "1", 501, "Files", "Files", Rect{200, 120, 800, 600}, 0, 0, true});
  c.ui_elements.push_back(UiElementInfo{"linux-ui-7", "1", "Menu Bar", UiElementKind::menuBar, Rect{0, 0, 1512, 24}, 3});
  return c;
}

TEST(CaptureModel, ListReplyDataMatchesTheSharedWireFixture) {
  const std::string expected = read_fixture("wire/capture-context.json");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(core::json::write_sorted(worked_example().to_json()).value(), expected);
  // The reply is the same text spliced in under data, so the envelope adds its own keys around the
  // sorted payload.
  EXPECT_EQ(protocol::success_execution(worked_example().to_json()).reply,
            R"({"data":)" + expected + R"(,"ok":true,"schemaVersion":1})");
  auto read_back = core::json::read_document<CaptureContextPayload>(expected);
  ASSERT_TRUE(read_back.has_value()) << read_back.error().message();
  EXPECT_EQ(*read_back, worked_example());
}

TEST(CaptureModel, EmptyListsAreWrittenNeverLeftOut) {
  CaptureContextPayload c;
  c.displays.push_back(worked_example().displays[0]);
  EXPECT_EQ(core::json::write_sorted(c.to_json()).value(),
            R"({"displays":[{"framePoints":{"height":982,"width":1512,"x":0,"y":0},"id":"1","isPrimary":true,)"
            R"("pixelSize":{"height":1964,"width":3024},"scaleFactor":2}],"permission":"granted","uiElements":[],"windows":[]})");
}

TEST(CaptureModel, OtherRecordsWriteEveryKey) {
  EXPECT_EQ(core::json::write_sorted(CapturedImagePayload{"/tmp/a/b.png", 12, 6, 2.5}.to_json()).value(),
            R"({"heightPixels":6,"path":"/tmp/a/b.png","scaleFactor":2.5,"widthPixels":12})");
  EXPECT_EQ(core::json::write_sorted(PermissionPayload{PermissionStatus::notDetermined}.to_json()).value(),
            R"({"permission":"notDetermined"})");
  EXPECT_EQ(core::json::write_sorted(OperationPayload{false}.to_json()).value(), R"({"completed":false})");
}

const char* const kWindow =
    R"({"displayId":"1","framePoints":{"height":600,"width":800,"x":200,"y":120},"id":"42",)"
    R"("isOnScreen":true,"layer":0,"ownerName":"Files","ownerPid":501,"title":"Files","zIndex":0})";

// Replaces the first match of `from` only. If it doesn't occur, the EXPECT records that and
// replace then throws std::out_of_range, so a mistyped case can't pass as an unchanged record.
std::string window_with(const std::string& from, const std::string& to) {
  std::string text = kWindow;
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(CaptureModel, ReadingRefusesWhatTheRecordDoesNotAllow) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // Each edited case differs from kWindow in one place, so its outcome has one cause. 2147483648
  // is 2^31, one above the largest signed 32-bit value.
  const Case cases[] = {
      {"as written", kWindow, true},
      {"unknown key ignored", window_with(R"("zIndex":0)", R"("zIndex":0,"extra":null)"), true},
      {"integral float for a float field", window_with(R"("x":200)", R"("x":200.0)"), true},
      {"displayID instead of displayId", window_with(R"("displayId")", R"("displayID")"), false},
      {"null member", window_with(R"("title":"Files")", R"("title":null)"), false},
      {"fraction in an integer field", window_with(R"("layer":0)", R"("layer":2.5)"), false},
      {"ownerPid beyond 32 bits", window_with(R"("ownerPid":501)", R"("ownerPid":2147483648)"), false},
      {"id as a number", window_with(R"("id":"42")", R"("id":42)"), false},
      {"rect as an array", window_with(R"({"height":600,"width":800,"x":200,"y":120})", "[200,120,800,600]"), false},
      {"flag as a number", window_with(R"("isOnScreen":true)", R"("isOnScreen":1)"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::json::read_document<WindowInfo>(c.text).has_value(), c.ok);
  }
}

TEST(CaptureModel, EnumerationWordsMatchExactly) {
  EXPECT_TRUE(core::json::read_document<PermissionPayload>(R"({"permission":"restricted"})").has_value());
  EXPECT_FALSE(core::json::read_document<PermissionPayload>(R"({"permission":"Granted"})").has_value());
  const std::string element =
      R"({"displayId":"1","framePoints":{"height":1,"width":1,"x":0,"y":0},"id":"e","kind":"%","label":"","zIndex":0})";
  auto with_kind = [&](const std::string& kind) {
    std::string t = element;
    return t.replace(t.find('%'), 1, kind);
  };
  EXPECT_TRUE(core::json::read_document<UiElementInfo>(with_kind("webElement")).has_value());
  EXPECT_FALSE(core::json::read_document<UiElementInfo>(with_kind("menubar")).has_value());
}

TEST(CaptureModel, Equality) {
  WindowInfo a = worked_example().windows[0];
  WindowInfo b = a;
  b.z_index = 1;
  EXPECT_NE(a, b) << "records that differ only in zIndex";

  // Each step starts from what the last one left: b is reset here to drop the zIndex difference,
  // while the two spellings of the title stay in place for the checks on x below.
  b = a;
  a.title = "Caf\xC3\xA9";    // precomposed é
  b.title = "Cafe\xCC\x81";   // e + combining acute accent
  EXPECT_EQ(a, b) << "canonically equivalent titles";

  b.frame_points.x = -0.0;
  a.frame_points.x = 0.0;
  EXPECT_EQ(a, b);
  a.frame_points.x = b.frame_points.x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(a, b) << "a NaN equals nothing";
}

}  // namespace
}  // namespace velmora::native::models
