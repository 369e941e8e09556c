#include "bridge/image_bytes.h"

#include <gtest/gtest.h>

#include "../commands/bridge_harness.h"
#include "core/base64.h"

namespace velmora::bridge {
namespace {

using core::json::Json;

TEST(ImageBytes, ArrayAndBase64FormsGiveTheSameBytes) {
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  Json array = Json::array();
  for (unsigned char byte : bytes) array.push_back(byte);
  auto from_array = read_image_bytes(array);
  auto from_text = read_image_bytes(Json(core::base64::encode(bytes)));
  ASSERT_TRUE(from_array);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(from_array->bytes, bytes);
  EXPECT_EQ(from_text->bytes, bytes);
}

TEST(ImageBytes, RefusesMalformedInput) {
  struct Case {
    Json value;
    std::string detail;
  };
  const Case cases[] = {
      {Json("iVBORw0KGgo"), "invalid image encoding"},       // padding left out
      {Json("iVBO\nRw0KGgo="), "invalid image encoding"},    // a line break inside
      {Json("iVBORw0KGgo-"), "invalid image encoding"},      // URL-safe alphabet
      {Json::array({1, 256}), "A JSON number is out of range. ([1])"},
      {Json::array({1, -1}), "A JSON number is out of range. ([1])"},
      {Json::array({1, "2"}), "A JSON member has the wrong type. ([1])"},
      {Json(12), "invalid type: integer `12`, expected bounded base64 image bytes or a legacy byte array"},
      {Json(nullptr), "invalid type: null, expected bounded base64 image bytes or a legacy byte array"},
      {Json(true), "invalid type: boolean `true`, expected bounded base64 image bytes or a legacy byte array"},
      {Json::object(), "invalid type: map, expected bounded base64 image bytes or a legacy byte array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto read = read_image_bytes(c.value);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.detail);
  }
}

TEST(ImageBytes, SizeBoundIsExactInTheBase64Form) {
  // "Wlpa" is the Base64 of three 0x5a bytes and "Wlo=" of two, so the texts are
  // built without an encoder.
  auto repeated = [](std::size_t groups, std::string_view tail) {
    // Doubling keeps this quick under the sanitizers: ~27 appends, not 70 million.
    std::string text = "Wlpa";
    text.reserve(groups * 4 + tail.size());
    while (text.size() * 2 <= groups * 4) text += text;
    text.append(text.data(), groups * 4 - text.size());
    text += tail;
    return text;
  };
  constexpr std::size_t kGroups = kMaxImageBytes / 3;  // 69,905,066 full groups, 2 bytes left
  auto at_limit = read_image_bytes(Json(repeated(kGroups, "Wlo=")));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->bytes.size(), kMaxImageBytes);
  EXPECT_TRUE(at_limit->bytes == std::string(kMaxImageBytes, '\x5a'));  // one memcmp, and no 200 MiB printed

  // One byte more still fits the text bound (no padding); its length alone
  // gives it away.
  std::string over = repeated(kGroups + 1, "");
  EXPECT_EQ(over.size(), kMaxImageBase64Chars);
  EXPECT_EQ(read_image_bytes(Json(std::move(over))).error(), "image payload is too large");

  // Longer text is refused before any decoding, whatever it holds.
  EXPECT_EQ(read_image_bytes(Json(std::string(kMaxImageBase64Chars + 4, '!'))).error(), "image payload is too large");
}

TEST(ImageBytes, ProjectInputDecodesItsSourceWithTheSameReader) {
  struct Case {
    Json value;
    bool accepted;
    std::string detail;
  };
  const Case cases[] = {
      {Json{{"projectJson", "{}"}}, true, ""},
      {Json{{"projectJson", "{}"}, {"sourceBytes", nullptr}}, true, ""},
      {Json{{"projectJson", "{}"}, {"sourceBytes", "AAE="}}, true, ""},
      {Json{{"sourceBytes", "AAE="}}, false, "A required JSON member is missing. (projectJson)"},
      {Json{{"projectJson", "{}"}, {"sourceBytes", "AAE"}}, false, "sourceBytes: invalid image encoding"},
      {Json{{"projectJson", "{}"}, {"extra", 1}}, false, "A JSON member has an invalid value. (extra)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto read = read_screenshot_project_input(c.value);
    EXPECT_EQ(read.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(read.error(), c.detail);
    }
  }
  EXPECT_EQ(read_screenshot_project_input(Json{{"projectJson", "p"}, {"sourceBytes", "AAE="}})->source_bytes->bytes,
            std::string("\0\1", 2));
}

TEST(ImageBytes, StitchedScrollingImageIsAnArrayOnly) {
  commands::testing::BridgeHarness harness;
  harness.register_state();
  struct Case {
    Json png;
    bool decoded;
  };
  const Case cases[] = {
      {Json::array({137, 80, 78, 71}), true},
      {Json("iVBORw0KGgo="), false},
      {Json::array({137, 256}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png.dump());
    auto answer = harness.call("finish_scrolling_capture", Json{{"scrollSessionId", "s"}, {"pngBytes", c.png}});
    ASSERT_FALSE(answer.reply.ok);
    if (c.decoded) {
      // Decoded, the bytes reach the body, which refuses a caller that is not the controller.
      EXPECT_EQ(answer.reply.value["message"], "The scrolling capture session is no longer active.");
    } else {
      EXPECT_EQ(commands::testing::text_of(answer.reply).rfind("invalid args `pngBytes` for command `finish_scrolling_capture`: ", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace velmora::bridge
