/*
 * Covers the checks a thumbnail request passes before any picture is made, first the path rule
 * alone and then whole JSON bodies. The bodies go through the strict parser and the service's
 * generate call, and refusal() reduces the reply to the request error, if there was one. A nullopt
 * therefore means that the request was accepted, not that a thumbnail exists.
 */
#include "screenshot/thumbnail_request.h"

#include <gtest/gtest.h>

#include "screenshot/media_thumbnail_service.h"

namespace velmora::native::screenshot {
namespace {

using core::json::Json;

// A safe path starts with a slash and has no empty, "." or ".." component; a trailing slash is
// refused except for the root itself. Names that merely begin with dots, such as "..b.jpg", pass.
TEST(ThumbnailRequest, SafeAbsolutePaths) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"/a/b.jpg", true},   {"/", true},          {"a/b.jpg", false},    {"", false},
      {"~/b.jpg", false},   {"/a/../b.jpg", false}, {"/a/./b.jpg", false}, {"/a//b.jpg", false},
      {"/a/b/", false},     {"/a/..b.jpg", true},  {"/a/.b", true},       {"/a/b.jpg/.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_safe_absolute_path(c.path), c.safe);
  }
  // The explicit length of 8 keeps the NUL inside the view; built from the pointer alone, it would
  // end after "/a" and pass.
  EXPECT_FALSE(is_safe_absolute_path(std::string_view("/a\0b.jpg", 8)));
}

// Runs the whole request check the way the command does, from JSON text.
std::optional<protocol::ThumbnailRequestError> refusal(const std::string& text) {
  const auto body = core::json::parse_strict(text);
  if (!body) return protocol::ThumbnailRequestError::invalidEncoding;
  auto reply = MediaThumbnailService().generate(protocol::JsonObjectRequest{*body});
  if (reply) return std::nullopt;
  if (const auto* e = std::get_if<protocol::ThumbnailRequestError>(&reply.error())) return *e;
  return std::nullopt;  // a generation failure: the request itself passed
}

// Rows with two faults pin the order: schema 3 with size 9 reports the schema, and size 9 with
// time 604800001 reports the time, so schema comes before size and time before size. The accepted
// bounds are 32 to 1024 for the size and 0 to 604800000 for the time.
TEST(ThumbnailRequest, ChecksInOrderAndNamesTheFirstFault) {
  using enum protocol::ThumbnailRequestError;
  // Well-formed paths that pass the request check, so a row using them is decided by its other
  // members.
  const std::string ok_paths = R"("sourcePath":"/nowhere/a.png","outputPath":"/nowhere/t.jpg")";
  struct Case {
    std::string members;
    std::optional<protocol::ThumbnailRequestError> expected;
  } cases[] = {
      {R"("schemaVersion":2,"maxPixelSize":256,)" + ok_paths, std::nullopt},
      {R"("schemaVersion":2,"maxPixelSize":32,"timeMs":604800000,)" + ok_paths, std::nullopt},
      {R"("schemaVersion":2,"maxPixelSize":1024,"timeMs":null,"extra":1,)" + ok_paths, std::nullopt},
      {R"("schemaVersion":1,"maxPixelSize":256,)" + ok_paths, std::nullopt},
      {R"("schemaVersion":2,"maxPixelSize":31,)" + ok_paths, invalidPixelSize},
      {R"("schemaVersion":2,"maxPixelSize":1025,)" + ok_paths, invalidPixelSize},
      {R"("schemaVersion":2,"maxPixelSize":256,"timeMs":-1,)" + ok_paths, invalidTime},
      {R"("schemaVersion":2,"maxPixelSize":9,"timeMs":604800001,)" + ok_paths, invalidTime},
      {R"("schemaVersion":1,"maxPixelSize":256,"timeMs":5,)" + ok_paths, unsupportedSchema},
      {R"("schemaVersion":3,"maxPixelSize":9,)" + ok_paths, unsupportedSchema},
      {R"("schemaVersion":2,"maxPixelSize":256,"sourcePath":"/a/./s.png","outputPath":"/a/t.jpg")", unsafePath},
      {R"("schemaVersion":2,"maxPixelSize":256,"sourcePath":"/a/s.png","outputPath":"/a/t.png")", unsafePath},
      {R"("schemaVersion":2,"maxPixelSize":256,"sourcePath":"/a/t.jpg","outputPath":"/a/t.jpg")", unsafePath},
      {R"("schemaVersion":2,"maxPixelSize":256,"sourcePath":"/a/s.png","outputPath":"/a/T.JPEG")", std::nullopt},
      {R"("schemaVersion":2,"maxPixelSize":"256",)" + ok_paths, invalidEncoding},
      {R"("schemaVersion":2,)" + ok_paths, invalidEncoding},
      {R"("schemaVersion":2,"maxPixelSize":256.5,)" + ok_paths, invalidEncoding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    EXPECT_EQ(refusal("{" + c.members + "}"), c.expected);
  }
}

}  // namespace
}  // namespace velmora::native::screenshot
