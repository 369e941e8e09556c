// camera-layout.json: its wire form, the size limit and the refusal to replace
// an earlier recording's file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "recording/recorded_camera_layout.h"

namespace velmora::native::recording {
namespace {

namespace fs = std::filesystem;

// Gives a test its own folder and removes it with everything inside when the test ends, also when
// an ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "camera-layout-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer itself, so it needs the writable templ.data();
    // path_ takes a copy of the name before templ goes out of scope.
    path_ = mkdtemp(templ.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string file() const { return (fs::path(path_) / kCameraLayoutFileName).string(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shape is left at its default, which the expected text below shows as "rounded". The single
// recorded position at 0 ms repeats the camera's own rect.
RecordedCameraLayout sample_layout() {
  RecordedCameraLayout layout;
  layout.session_id = "6F1C2D3E-0000-4000-8000-000000000001";
  layout.camera.visible = true;
  layout.camera.rect = {0.5, 0.25, 0.2, 0.125};
  layout.camera.mirrored = true;
  layout.camera.border_visible = false;
  layout.camera.recorded_positions = std::vector<video_edit_models::VideoCameraPositionDTO>{{0, layout.camera.rect}};
  return layout;
}

// get_if gives null when the failure holds another alternative, so that case counts as false too.
// Code, full message and the recoverable flag must all match.
bool is_output_failed(const protocol::NativeFailure& failure) {
  const auto* e = std::get_if<protocol::NativeServiceError>(&failure);
  return e && e->code == protocol::NativeErrorCode::outputFailed &&
         e->message == "The screenshot could not be written to its temporary output." && e->recoverable;
}

TEST(RecordedCameraLayout, WrittenCompactAndReadBack) {
  TempFolder folder;
  ASSERT_TRUE(blocking::create_camera_layout(folder.file(), sample_layout()));
  const std::string text = read_text(folder.file());
  // Comparing the whole text pins the order of members, the lack of white space and the lack of a
  // final line break, which parsing alone would not notice.
  EXPECT_EQ(text,
            R"({"schemaVersion":1,"sessionId":"6F1C2D3E-0000-4000-8000-000000000001","camera":{"visible":true,)"
            R"("rect":{"x":0.5,"y":0.25,"width":0.2,"height":0.125},"shape":"rounded","mirrored":true,)"
            R"("borderVisible":false,"recordedPositions":[{"sourceTimeMs":0,"rect":{"x":0.5,"y":0.25,"width":0.2,"height":0.125}}]}})");
  const auto parsed = core::json::parse_strict(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(RecordedCameraLayout::from_json(*parsed, "$"), sample_layout());
}

TEST(RecordedCameraLayout, DecodingNeedsAllThreeMembers) {
  for (const char* missing : {"schemaVersion", "sessionId", "camera"}) {
    SCOPED_TRACE(missing);
    // A fresh object in each pass means exactly one member is missing at a time.
    core::json::Json j = sample_layout().to_json();
    j.erase(missing);
    EXPECT_FALSE(RecordedCameraLayout::from_json(j, "$"));
  }
}

TEST(RecordedCameraLayout, AnExistingFileIsNeverReplacedByANewRecording) {
  TempFolder folder;
  { std::ofstream(folder.file()) << "earlier recording"; }
  const auto created = blocking::create_camera_layout(folder.file(), sample_layout());
  ASSERT_FALSE(created);
  EXPECT_TRUE(is_output_failed(created.error()));
  EXPECT_EQ(read_text(folder.file()), "earlier recording");
}

TEST(RecordedCameraLayout, RefusedWritesLeaveThePreviousVersion) {
  TempFolder folder;
  ASSERT_TRUE(blocking::create_camera_layout(folder.file(), sample_layout()));
  const std::string before = read_text(folder.file());

  RecordedCameraLayout too_large = sample_layout();
  // The session id alone already takes the full limit, so the braces and other members push the
  // encoding over it.
  too_large.session_id.assign(kMaxCameraLayoutBytes, 'a');
  RecordedCameraLayout not_finite = sample_layout();
  // JSON has no form for infinity, so this layout is refused for its value and not for its size.
  not_finite.camera.rect.x = std::numeric_limits<double>::infinity();
  for (const RecordedCameraLayout* layout : {&too_large, &not_finite}) {
    const auto written = blocking::write_camera_layout(folder.file(), *layout);
    ASSERT_FALSE(written);
    EXPECT_TRUE(is_output_failed(written.error()));
    EXPECT_EQ(read_text(folder.file()), before);
  }
  // The limit itself is allowed: only larger encodings are refused.
  RecordedCameraLayout at_limit = sample_layout();
  // This is the size of everything except the session id. Each 'a' encodes as one byte, so filling
  // the id with the limit minus this size lands exactly on the limit.
  const std::size_t others = before.size() - at_limit.session_id.size();
  at_limit.session_id.assign(kMaxCameraLayoutBytes - others, 'a');
  EXPECT_TRUE(blocking::write_camera_layout(folder.file(), at_limit));
  EXPECT_EQ(fs::file_size(folder.file()), kMaxCameraLayoutBytes);
}

}  // namespace
}  // namespace velmora::native::recording
