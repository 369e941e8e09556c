// What velmora and its chooser process say to each other: a member that one
// side writes and the other drops changes the dialog the user gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "shell/file_chooser.h"

namespace velmora::shell::file_chooser {
namespace {

using core::json::Json;

// Writes a request as JSON text and parses it again, so a member missing on either side shows up
// as a difference. On a failure the EXPECTs record it and the function still returns, with a
// default Request, so the caller's checks go on without touching an error as a value.
Request through_the_pipe(const Request& request) {
  auto text = core::json::write(request.to_json());
  EXPECT_TRUE(text);
  auto read = core::json::read_document<Request>(text.value_or(""));
  EXPECT_TRUE(read) << (read ? "" : read.error().message());
  return read.value_or(Request{});
}

TEST(FileChooserRequest, EveryMemberReachesTheChooser) {
  dialogs::OpenOptions folder_pick{"Choose a folder", true, true, "/home/u/Pictures", {}};
  // The parent's braces hold window, user_time and wayland_handle in that order. An unset
  // remembered folder and an empty handle must come back as such, not as some other value.
  Request open{folder_pick, std::nullopt, {0x2a00007, 123456, ""}};
  Request read = through_the_pipe(open);
  const auto* open_read = std::get_if<dialogs::OpenOptions>(&read.options);
  ASSERT_NE(open_read, nullptr);
  EXPECT_EQ(open_read->title, "Choose a folder");
  EXPECT_TRUE(open_read->directory);
  EXPECT_TRUE(open_read->multiple);
  EXPECT_EQ(open_read->default_path, "/home/u/Pictures");
  EXPECT_EQ(read.parent.window, 0x2a00007u);
  EXPECT_EQ(read.parent.user_time, 123456u);
  EXPECT_FALSE(read.remembered_folder);
  EXPECT_EQ(read.parent.wayland_handle, "");

  dialogs::SaveOptions export_video{"Export edited video", "Clip.mp4",
                                    {{"MP4 video", {"mp4"}}, {"Any", {"mp4", "mov"}}}};
  // 0xffffffff is the largest unsigned 32-bit value; a signed 32-bit step on the way would turn it
  // into -1.
  Request save{export_video, "/media/disk/Videos", {0xffffffffu, 0, "a1b2-exported"}};
  read = through_the_pipe(save);
  const auto* save_read = std::get_if<dialogs::SaveOptions>(&read.options);
  ASSERT_NE(save_read, nullptr);
  EXPECT_EQ(save_read->title, "Export edited video");
  EXPECT_EQ(save_read->default_path, "Clip.mp4");
  ASSERT_EQ(save_read->filters.size(), 2u);
  EXPECT_EQ(save_read->filters[1].name, "Any");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(save_read->filters[1].extensions, (std::vector<std::string>{"mp4", "mov"}));
  EXPECT_EQ(read.remembered_folder, "/media/disk/Videos");
  EXPECT_EQ(read.parent.window, 0xffffffffu);
  EXPECT_EQ(read.parent.wayland_handle, "a1b2-exported");
}

TEST(FileChooserRequest, AMalformedRequestIsRefused) {
  // In order: an unknown mode, an open without options, a filter without extensions, and a
  // negative number for a window id.
  for (const char* text : {R"({"mode":"print","options":{}})", R"({"mode":"open"})",
                           R"({"mode":"save","options":{"filters":[{"name":"x"}]}})",
                           R"({"mode":"open","options":{},"parentWindow":-1})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(core::json::read_document<Request>(text));
  }
}

TEST(FileChooserAnswer, CancelAndPathsSurviveAndAnythingElseIsAFailure) {
  // A cancel (nullopt) and an empty list are different answers and must not be merged. The paths
  // add a space and two-byte UTF-8 characters.
  const std::vector<Answer> answers{std::nullopt, std::vector<std::string>{},
                                    std::vector<std::string>{"/home/u/a b.png", "/home/u/\xc3\xa9t\xc3\xa9.mp4"}};
  for (const Answer& answer : answers) {
    auto text = write_answer(answer);
    ASSERT_TRUE(text);
    SCOPED_TRACE(*text);
    auto read = read_answer(*text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, answer);
  }
  // A chooser that died mid-write, or wrote something else.
  for (const char* text : {"", "[\"/home/u/a.png\"", "\"/home/u/a.png\"", "[1]", "{}"}) {
    // In order: no text, a list cut off before its bracket, a bare string, a list holding a
    // number, and an object.
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_answer(text));
  }
  // A file name in another encoding cannot be carried; it is refused rather
  // than answered as some other name.
  EXPECT_FALSE(write_answer(std::vector<std::string>{"/home/u/caf\xe9.png"}));
}

}  // namespace
}  // namespace velmora::shell::file_chooser
