/*
 * Drives save_video_project_with against a completed session on disk and checks three things: the
 * answer, the error and the text left in edit-project.json. The fixture persists a new session
 * before each test; project() builds an edit for that session's folder, save() sends it under the
 * session's id, and stored_text() reads the file back. The tests store a revision first and then
 * try to replace it, or damage the session before anything is stored. The last test runs without
 * the fixture and checks how store error kinds turn into command errors.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "editor/commands/video_editor_service.h"
#include "editor_completed_session.h"
#include "editor_test_support.h"

namespace velmora::editor::commands {
namespace {

using testing::CompletedSession;
using velmora::bridge::PublicErrorCode;

struct SaveFixture : ::testing::Test {
  // A fatal failure here keeps the test body from running against a session that was not written.
  void SetUp() override { ASSERT_TRUE(session.persist()); }

  types::VideoEditProject project(std::uint64_t revision) const {
    auto p = testing::minimal_project(session.folder());
    p.revision = revision;
    return p;
  }
  std::expected<types::VideoEditProject, CommandError> save(const types::VideoEditProject& p) const {
    return blocking::save_video_project_with(session.store(), edits, session.id(), p);
  }
  std::string stored_text() const { return testing::read_text(session.folder() / "edit-project.json"); }

  CompletedSession session;
  // Built from session, so it has to stay declared after it: members are initialised in
  // declaration order.
  session::VideoEditSessionStore edits{session.recordings()};
};

const CommandError kOutOfDate(PublicErrorCode::edit_project_invalid, "The video edit project is invalid or out of date.",
                              true);
const CommandError kOtherRecording(PublicErrorCode::edit_project_invalid,
                                   "The video edit project does not belong to this recording.", true);

TEST_F(SaveFixture, StoresHigherRevisionsAndAnswersWhatIsStored) {
  auto first = save(project(1));
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(*first, project(1));

  auto edited = project(2);
  edited.clips[0].source_end_ms = 8000;
  auto second = save(edited);
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(*second, edited);

  const std::string before = stored_text();
  // The same revision with the same content is accepted and answered, and the file keeps its
  // bytes.
  auto same = save(edited);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, edited);
  EXPECT_EQ(stored_text(), before);
}

TEST_F(SaveFixture, RefusesWhatWouldGoBackOrBelongsElsewhere) {
  // With revision 3 stored, 2 is too low and 3 with a changed volume conflicts, while the two
  // projects at 4 are high enough and can fail just for the recording they name.
  ASSERT_TRUE(save(project(3)).has_value());
  const std::string stored = stored_text();

  auto moved_source = project(4);
  moved_source.source.duration_ms = 9000;
  // Shortened with the source, so the clip still ends inside it and the changed duration is what
  // gets refused.
  moved_source.clips[0].source_end_ms = 9000;
  auto other_session = project(4);
  other_session.source.session_id = core::Uuid::v4().to_string();
  auto same_revision_other_content = project(3);
  same_revision_other_content.clips[0].volume = 0.5;

  struct Case {
    const char* name;
    types::VideoEditProject project;
    CommandError error;
  };
  const Case cases[] = {
      {"lower revision", project(2), kOutOfDate},
      {"same revision, other content", same_revision_other_content, kOutOfDate},
      {"another session's id", other_session, kOtherRecording},
      {"another source under this session's id", moved_source, kOtherRecording},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved = save(c.project);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(stored_text(), stored);
  }
}

TEST_F(SaveFixture, OnlyACompletedRecordingTakesAProject) {
  const std::pair<const char*, std::filesystem::path> damages[] = {
      {"share video not an MP4", session.folder() / "recording.mp4"},
      {"no manifest", session.folder() / "manifest.json"},
  };
  for (const auto& [name, file] : damages) {
    SCOPED_TRACE(name);
    // The stream is a temporary, closed at the end of the statement, so the junk is on disk before
    // save() looks.
    std::ofstream(file, std::ios::trunc) << "junk";
    auto saved = save(project(1));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), CommandError(PublicErrorCode::invalid_target,
                                          "Only a completed local recording can be edited.", true));
    EXPECT_FALSE(std::filesystem::exists(session.folder() / "edit-project.json"));
  }
}

TEST(EditorSessionErrorMapping, EachStoreKindHasItsSentence) {
  using K = session::VideoEditSessionErrorKind;
  const CommandError gone(PublicErrorCode::invalid_target, "The video editing session is no longer available.", true);
  const CommandError unsafe(PublicErrorCode::output_failed, "The video edit project could not be saved safely.", true);
  const std::pair<K, CommandError> cases[] = {
      {K::InvalidSessionId, gone}, {K::Missing, gone},      {K::UnexpectedFileType, gone},
      {K::Invalid, kOutOfDate},    {K::TooLarge, kOutOfDate}, {K::StaleRevision, kOutOfDate},
      {K::Encoding, unsafe},       {K::Io, unsafe},
  };
  for (const auto& [kind, error] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The second member keeps one value, so the cases differ in kind alone.
    EXPECT_EQ(map_editor_session_error({kind, 5}), error);
  }
}

}  // namespace
}  // namespace velmora::editor::commands
