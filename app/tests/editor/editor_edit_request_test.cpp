/*
 * Checks the request handed to the export helper: its JSON, the outputs it may name, and the
 * private file that carries it. encode_export_request makes the bytes after checking session,
 * project and output against each other; OwnedExportRequest then writes them beside the output and
 * deletes the file when it is destroyed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "core/uuid.h"
#include "editor/helper/edit_request.h"
#include "editor_test_support.h"

namespace velmora::editor::helper {
namespace {

namespace fs = std::filesystem;

struct RequestFixture : ::testing::Test {
  RequestFixture() { fs::create_directories(folder / "exports"); }
  ~RequestFixture() override {
    std::error_code ignored;
    // The session folder sits inside a unique parent, so removing the parent clears everything
    // this test made.
    fs::remove_all(folder.parent_path(), ignored);
  }
  // The last part must be the session id, since outputs are accepted only in that session's own
  // exports folder. It is declared before project, which is built from it.
  fs::path folder = fs::temp_directory_path() / ("velmora-request-" + core::Uuid::v4().to_string()) /
                    testing::kSessionId;
  types::VideoEditProject project = testing::minimal_project(folder);
};

TEST_F(RequestFixture, RequestFileIsPrivateAndGoesWithItsOwner) {
  const fs::path output = folder / "exports" / "render.mp4";
  auto bytes = encode_export_request(testing::kSessionId, project, output);
  ASSERT_TRUE(bytes.has_value());
  auto expected = testing::parse(*types::write_project(project));
  EXPECT_EQ(testing::parse(*bytes), (core::json::Json{{"sessionId", testing::kSessionId},
                                                      {"project", expected},
                                                      {"outputPath", output.native()}}));
  // The request has to stay on one line.
  EXPECT_EQ(bytes->find('\n'), std::string::npos);

  fs::path written;
  {
    // The request lives only in this block, so the check after it sees the effect of its
    // destructor.
    auto request = OwnedExportRequest::create(output, *bytes);
    ASSERT_TRUE(request.has_value());
    written = request->path();
    EXPECT_EQ(written.parent_path(), folder / "exports");
    const std::string name = written.filename().native();
    ASSERT_TRUE(name.starts_with(".velmora-edit-request-") && name.ends_with(".json")) << name;
    // The prefix is 22 characters long, and the 36 after it are a UUID in its dashed form.
    EXPECT_TRUE(core::Uuid::parse(name.substr(22, 36)).has_value()) << name;
    struct stat st {};
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_text(written), *bytes);
  }
  EXPECT_FALSE(fs::exists(written));
}

TEST_F(RequestFixture, RefusesOutputsOutsideTheSessionExports) {
  struct Case {
    const char* name;
    fs::path output;
  };
  // The last case resolves to a folder that is allowed, but a path with a ".." step is refused as
  // written.
  const Case cases[] = {
      {"not in exports", folder / "render.mp4"},
      {"another session's exports", folder.parent_path() / core::Uuid::v4().to_string() / "exports" / "a.mp4"},
      {"not an MP4", folder / "exports" / "render.mov"},
      {"relative", fs::path("exports") / "render.mp4"},
      {"climbing out", folder / "exports" / ".." / "exports" / "render.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = encode_export_request(testing::kSessionId, project, c.output);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), platform::VideoEditorProviderError::InvalidRequest);
  }
  // The extension is compared without regard to case.
  EXPECT_TRUE(encode_export_request(testing::kSessionId, project, folder / "exports" / "a.MP4").has_value());
  EXPECT_FALSE(encode_export_request(core::Uuid::v4().to_string(), project, folder / "exports" / "a.mp4").has_value())
      << "a project of another session";
  // The exports folder is not created on demand: a missing parent is a failure, and so is an empty
  // request.
  EXPECT_FALSE(OwnedExportRequest::create(folder / "missing" / "a.mp4", "{}").has_value());
  EXPECT_FALSE(OwnedExportRequest::create(folder / "exports" / "a.mp4", "").has_value());
}

}  // namespace
}  // namespace velmora::editor::helper
