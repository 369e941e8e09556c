/*
 * Exports a finished recording into a new folder on disk and checks the copied files, the
 * capture.json description and what remains after a failure. The fixture installs a recording in a
 * temporary directory and offers an empty "exports" folder beside it. Most tests go through run(),
 * which fixes the naming pattern and the time so that the folder name is known in advance. Failed
 * exports are judged twice, by their message and by the parent folder still being empty.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "finished_recording_fixture.h"
#include "recording/commands/capture_folder_export.h"

namespace velmora::recording::commands::testing {
namespace {

// The fields run from the year downwards. The pattern below pads month 3 and day 4 to two digits,
// which gives "capture-20260304".
const velmora::capture::session::LocalDateTime kWhen{2026, 3, 4, 5, 6, 7, 0};
constexpr const char* kPattern = "capture-{yyyy}{MM}{dd}";

// What the system's own tool prints for the file.
std::string sha256sum(const fs::path& path) {
  // The single quotes protect spaces in the path, but a path that itself holds a single quote
  // would end the quoting early.
  std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  // A SHA-256 digest is 64 hexadecimal digits. Reading just those leaves out the file name the
  // tool prints after them, and if the tool does not run, the result is shorter and the comparison
  // fails.
  char digest[65] = {};
  std::size_t n = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(digest, n);
}

TEST(DigestHex, WritesTwoLowerCaseDigitsPerByte) {
  // The bytes 0x00 and 0x0f would lose a digit if leading zeros were dropped, and 0xa0 and 0xff
  // show the lower case.
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(digest_hex(bytes), "000fa0ff");
  EXPECT_EQ(digest_hex({}), "");
}

class CaptureFolderExport : public ::testing::Test {
 protected:
  void SetUp() override {
    capture = f.install();
    parent = f.base.temp.path() / "exports";
    fs::create_directories(parent);
  }
  CommandResult<void> run(const types::RecordedVideoPayload& payload, const fs::path& into) {
    return blocking::export_capture_folder_named(payload, into, kPattern, kWhen);
  }
  // Success gives an empty string, so an export that wrongly succeeds also fails a comparison with
  // an expected message.
  std::string message_of(const types::RecordedVideoPayload& payload, const fs::path& into) {
    auto exported = run(payload, into);
    return exported ? "" : exported.error().message;
  }
  // Every entry of the parent: the export leaves nothing else behind.
  std::vector<std::string> parent_entries() { return names_starting(parent, ""); }

  FinishedRecordingFixture f;
  types::RecordedVideoPayload capture;
  fs::path parent;
};

TEST_F(CaptureFolderExport, MakesOneCompleteFolderWithItsDescription) {
  ASSERT_TRUE(run(capture, parent).has_value());
  EXPECT_EQ(parent_entries(), std::vector<std::string>{"capture-20260304"});
  const fs::path folder = parent / "capture-20260304";
  auto names = names_starting(folder, "");
  // Directory entries come in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"capture.json", "microphone.m4a", "recording.mp4", "screen.mp4"}));
  for (const char* name : {"screen.mp4", "microphone.m4a", "recording.mp4"}) {
    EXPECT_EQ(delivery_testing::read(folder / name), delivery_testing::read(fs::path(f.paths.session_dir) / name));
  }

  const std::string text = delivery_testing::read(folder / "capture.json");
  // The start and end are compared as text because parsing would hide the indentation, the member
  // order and the final line feed.
  EXPECT_TRUE(text.starts_with("{\n  \"schemaVersion\": 1,\n  \"clock\": {\n    \"epochHostTimeNs\": null,")) << text;
  EXPECT_TRUE(text.ends_with("}\n"));
  auto parsed = core::json::parse_strict(text);
  ASSERT_TRUE(parsed.has_value());
  // The digests are computed from the exported copies by a separate tool, so they do not merely
  // repeat what the exporter worked out.
  const Json expected_tracks = Json::array({
      {{"id", "screen"}, {"kind", "screenVideo"}, {"mediaType", "video"}, {"path", "screen.mp4"},
       {"durationMs", 4000}, {"sizeBytes", 5000}, {"widthPixels", 1280}, {"heightPixels", 720},
       {"codec", "h264"}, {"sha256", sha256sum(folder / "screen.mp4")}},
      {{"id", "microphone"}, {"kind", "microphoneAudio"}, {"mediaType", "audio"}, {"path", "microphone.m4a"},
       {"durationMs", 4000}, {"sizeBytes", 3000}, {"sampleRateHz", 48000}, {"channelCount", 2},
       {"sha256", sha256sum(folder / "microphone.m4a")}},
  });
  const Json expected_deliverables = Json::array({
      {{"id", "share"}, {"kind", "shareVideo"}, {"path", "recording.mp4"}, {"durationMs", 4000},
       {"sizeBytes", 7000}, {"widthPixels", 1280}, {"heightPixels", 720}, {"codec", "h264"},
       {"sha256", sha256sum(folder / "recording.mp4")}},
  });
  EXPECT_EQ(*parsed, Json({{"schemaVersion", 1},
                           {"clock", {{"epochHostTimeNs", nullptr}, {"captureDurationMs", 4200}, {"programDurationMs", 4000}}},
                           {"tracks", expected_tracks},
                           {"deliverables", expected_deliverables}}));

  // A second export takes the next free name.
  ASSERT_TRUE(run(capture, parent).has_value());
  EXPECT_TRUE(fs::is_directory(parent / "capture-20260304-2"));
}

TEST_F(CaptureFolderExport, RefusesUnsafeFolderPlaces) {
  // The link leads to a folder that would be accepted under its own path, so the refusal can only
  // come from the link.
  fs::create_directory_symlink(parent, f.base.temp.path() / "link");
  write_bytes(f.base.temp.path() / "plain-file", "x");
  struct Case {
    fs::path into;
    const char* message;
  };
  const Case cases[] = {
      {"exports", "Choose an absolute Velmora export folder."},
      {parent / "." / "sub", "Choose an absolute Velmora export folder."},
      {f.base.temp.path() / "link", "The capture export folder is not available."},
      // The free-name search already fails to look inside a file.
      {f.base.temp.path() / "plain-file", "The local capture session could not be updated."},
      {f.base.temp.path() / "missing", "The capture export location does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.into.string());
    EXPECT_EQ(message_of(capture, c.into), c.message);
  }
  EXPECT_EQ(parent_entries(), std::vector<std::string>{});
}

TEST_F(CaptureFolderExport, AFaultyFileFailsTheWholeExportAndLeavesNothing) {
  struct Case {
    const char* name;
    // Spoils one thing in an otherwise good payload, in its paths or in the files on disk.
    std::function<void(types::RecordedVideoPayload&)> adjust;
  };
  const Case cases[] = {
      {"two files of one name", [](auto& c) { c.tracks[1].path = c.tracks[0].path; }},
      {"a file named capture.json", [this](auto& c) {
         // The folder's own description has this name, so a recorded file called the same would
         // collide with it.
         const fs::path renamed = fs::path(f.paths.session_dir) / "capture.json";
         fs::copy_file(c.tracks[1].path, renamed, fs::copy_options::overwrite_existing);
         c.tracks[1].path = renamed.string();
       }},
      {"a file that grew", [](auto& c) { write_bytes(c.tracks[0].path, mp4_bytes(5001, 's')); }},
      {"a link in place of a file", [this](auto& c) {
         const fs::path link = fs::path(f.paths.session_dir) / "linked.mp4";
         fs::create_symlink(c.deliverables[0].path, link);
         c.deliverables[0].path = link.string();
       }},
      {"a path without a name", [](auto& c) { c.tracks[0].path += "/.."; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so a path changed by one row is not carried into the next.
    types::RecordedVideoPayload payload = f.capture_files(f.paths);
    c.adjust(payload);
    EXPECT_EQ(message_of(payload, parent), "The capture folder could not be exported safely.");
    EXPECT_EQ(parent_entries(), std::vector<std::string>{});
  }
}

TEST_F(CaptureFolderExport, NeverReplacesAFolderThatAppearsAtTheFinalPath) {
  const fs::path temporary = parent / ".velmora-folder-export-test.tmp";
  const fs::path final_folder = parent / "taken";
  fs::create_directory(temporary);
  fs::create_directory(final_folder);
  // The free-name search would step past a taken name, so this test calls the lower function with
  // a final folder that already exists. It must report the name as taken and put nothing inside,
  // even though the folder is empty.
  auto exported = blocking::export_capture_folder_atomically(capture, temporary, final_folder, parent);
  ASSERT_FALSE(exported.has_value());
  EXPECT_EQ(exported.error(), CaptureExportError::destination_taken);
  EXPECT_TRUE(fs::is_empty(final_folder));
}

TEST(ExportCaptureFolderCommand, ChecksTheRecordingBeforeAnything) {
  FinishedRecordingFixture f;
  f.install(false);
  // The parent directory is a usable one, which leaves the unfinished recording as the reason for
  // the refusal.
  auto answer = f.call("export_capture_folder",
                       {{"sessionId", f.paths.session_id}, {"parentDirectory", f.base.temp.path().string()}});
  EXPECT_EQ(answer.reply.value, error_json("outputFailed", "The recording has not finished yet."));
}

}  // namespace
}  // namespace velmora::recording::commands::testing
