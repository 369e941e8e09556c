/*
 * Checks the JSON text of a thumbnail request and the limits on what may go into it. The request
 * is built either as a DTO and written directly, or from separate arguments through
 * encode_request. Accepted text is compared exactly or read back with the strict parser.
 */
#include "history/thumbnail.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace velmora::history::thumbnail {
namespace {

TEST(ThumbnailRequest, WritesExactText) {
  ThumbnailRequestDTO request{.source_path = "/a/b.png", .output_path = "/a/c.jpg", .max_pixel_size = 256};
  EXPECT_EQ(write_thumbnail_request_json(request),
            R"({"schemaVersion":2,"sourcePath":"/a/b.png","outputPath":"/a/c.jpg","maxPixelSize":256})");
  // Zero is a real time and must be written; the key is left out just when no time is set.
  request.time_ms = 0;
  EXPECT_EQ(write_thumbnail_request_json(request),
            R"({"schemaVersion":2,"sourcePath":"/a/b.png","outputPath":"/a/c.jpg","maxPixelSize":256,"timeMs":0})");
}

TEST(ThumbnailRequest, PathsWithEscapesReadBack) {
  // A quote, a backslash and a newline all need escaping in JSON, so reading back the same path
  // proves the escapes.
  const std::string source = "/a/\"q\"\\b\n.mov";
  ThumbnailRequestDTO request{.source_path = source, .output_path = "/a/c.jpg", .max_pixel_size = 32};
  auto text = write_thumbnail_request_json(request);
  ASSERT_TRUE(text);
  auto parsed = core::json::parse_strict(*text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["sourcePath"], source);
  // In UTF-8 the byte 0xC3 must be followed by a continuation byte, and "(" is not one.
  request.source_path = "/a/\xc3(.png";
  EXPECT_EQ(write_thumbnail_request_json(request), std::unexpected(ThumbnailError::invalid_request));
}

TEST(ThumbnailRequest, EncodeRefusals) {
  struct Case {
    const char* source;
    const char* output;
    std::uint32_t size;
    std::optional<std::uint64_t> time_ms;
    bool accepted;
  };
  // Sizes from 32 to 1024 pass, with 31 and 1025 just outside. The .jpg ending may be in either
  // case but needs a name before it. "/c/a.jpg" and "/c//./a.jpg" differ as text yet name one
  // file, so the output would land on its source.
  const Case cases[] = {
      {"/h/a.png", "/c/a.jpg", 256, std::nullopt, true},
      {"/h/a.mov", "/c/a.JPG", 32, 604'800'000, true},
      {"/h/a.mov", "/c/a.Jpg", 1024, 0, true},
      {"h/a.png", "/c/a.jpg", 256, std::nullopt, false},
      {"/h/a.png", "c/a.jpg", 256, std::nullopt, false},
      {"/h/../a.png", "/c/a.jpg", 256, std::nullopt, false},
      {"/c/a.jpg", "/c//./a.jpg", 256, std::nullopt, false},
      {"/h/a.png", "/c/a.jpeg", 256, std::nullopt, false},
      {"/h/a.png", "/c/.jpg", 256, std::nullopt, false},
      {"/h/a.png", "/c/a.jpg", 31, std::nullopt, false},
      {"/h/a.png", "/c/a.jpg", 1025, std::nullopt, false},
      {"/h/a.mov", "/c/a.jpg", 256, 604'800'001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.output << " " << c.size);
    auto text = encode_request(c.source, c.output, c.size, c.time_ms);
    EXPECT_EQ(text.has_value(), c.accepted);
    if (text) {
      auto parsed = core::json::parse_strict(*text);
      ASSERT_TRUE(parsed);
      EXPECT_EQ((*parsed)["schemaVersion"], 2);
      EXPECT_EQ(parsed->contains("timeMs"), c.time_ms.has_value());
    }
  }
}

}  // namespace
}  // namespace velmora::history::thumbnail
