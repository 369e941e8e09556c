/*
 * Tests how a finished recording's share video leaves its session, as a saved copy, through the
 * clipboard or through the share chooser. The lower layers come first: the check of the
 * destination path, then the atomic copy with a message for each failing step. The bridge tests
 * follow, and show that a command first needs the right, completed session with a share video that
 * exists. They then check that saving passes on the errors of both lower layers and that the
 * desktop gets the session's own file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "finished_recording_fixture.h"
#include "recording/commands/atomic_copy.h"
#include "recording/commands/completed_recording.h"

namespace velmora::recording::commands::testing {
namespace {

TEST(ValidateMp4Destination, AcceptsOnlyAbsoluteMp4Paths) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // The extension counts in any mix of cases but must be exactly "mp4". "/home/u/.mp4" is refused,
  // as a name made of a leading dot and letters has no extension in std::filesystem. A "." step is
  // accepted and a ".." step is not.
  const Case cases[] = {
      {"/home/u/clip.mp4", true},     {"/home/u/clip.MP4", true},   {"/home/u/clip.Mp4", true},
      {"/home/u/./clip.mp4", true},   {"clip.mp4", false},          {"/home/u/../clip.mp4", false},
      {"/home/u/clip.MOV", false},    {"/home/u/clip", false},      {"/home/u/clip.mp4v", false},
      {"/home/u/clip.m4v", false},    {"/home/u/.mp4", false},      {"/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto checked = validate_mp4_destination(c.path);
    EXPECT_EQ(checked.has_value(), c.accepted);
    if (!checked) {
      // Compares the whole error, including its code and the recoverable flag, so every refused
      // path has to give the same answer.
      EXPECT_EQ(checked.error(), CommandError(velmora::bridge::PublicErrorCode::output_failed,
                                              "Choose an absolute MP4 destination.", true));
    }
  }
}

class CopyAtomically : public ::testing::Test {
 protected:
  // Declared before `source`, whose path is built from it.
  history::test_support::TempFolder temp;
  fs::path source = temp.path() / "recording.mp4";
  void SetUp() override { write_bytes(source, mp4_bytes(20000, 'x')); }
  std::string message_of(const fs::path& from, const fs::path& to) {
    auto copied = blocking::copy_atomically(from, to);
    // Success becomes an empty string, so a copy that should have failed shows up as a mismatch
    // with the expected sentence.
    return copied ? "" : copied.error().message;
  }
};

TEST_F(CopyAtomically, ReplacesTheDestinationWholeWithAnOwnerOnlyFile) {
  const fs::path destination = temp.path() / "out" / "clip.mp4";
  fs::create_directories(destination.parent_path());
  write_bytes(destination, "old content");
  ::chmod(destination.c_str(), 0644);
  // With the mask at 0 and the old file at 0644, the 0600 expected below can come neither from the
  // mask nor from the replaced file, so the copy has to set it itself. The mask applies to the
  // whole process and is put back right after the call, before any check can end the test.
  mode_t old_mask = ::umask(0);
  auto copied = blocking::copy_atomically(source, destination);
  ::umask(old_mask);
  ASSERT_TRUE(copied.has_value()) << copied.error().message;
  EXPECT_EQ(delivery_testing::read(destination), delivery_testing::read(source));
  EXPECT_EQ(mode_of(destination), 0600u);
  // No temporary file may stay beside the finished copy.
  EXPECT_EQ(names_starting(destination.parent_path(), ".tmp"), std::vector<std::string>{});
}

TEST_F(CopyAtomically, EachFailingStepHasItsSentenceAndLeavesNothing) {
  const fs::path folder = temp.path() / "out";
  // "taken.mp4" is created as a folder. A file can't be renamed over a folder, which makes the
  // last step of the copy fail after the data has been written.
  fs::create_directories(folder / "taken.mp4");
  // Used as a parent below: a plain file in the place of a folder gets the same sentence as a
  // folder that doesn't exist.
  write_bytes(temp.path() / "plain-file", "x");
  struct Case {
    fs::path from;
    fs::path to;
    const char* message;
  };
  const Case cases[] = {
      {source, "/", "The recording destination directory is invalid."},
      {source, temp.path() / "missing" / "clip.mp4", "The recording destination directory does not exist."},
      {source, temp.path() / "plain-file" / "clip.mp4", "The recording destination directory does not exist."},
      {temp.path() / "absent.mp4", folder / "clip.mp4", "The completed recording file could not be read."},
      {source, folder / "taken.mp4", "The recording destination could not be replaced."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to.string());
    EXPECT_EQ(message_of(c.from, c.to), c.message);
  }
  // The copy must not create missing parent folders on its own.
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
  EXPECT_FALSE(fs::exists(folder / "clip.mp4"));
  // This matters most for "taken.mp4", where the temporary file already existed when the
  // replacement failed.
  EXPECT_EQ(names_starting(folder, ".tmp"), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(folder / "taken.mp4"));
}

TEST_F(CopyAtomically, AnUnwritableFolderRefusesTheTemporaryFile) {
  // Permission bits don't hold root back, so the copy would succeed and the check below would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const fs::path folder = temp.path() / "locked";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0500);
  // Mode 0500 allows entering and listing the folder but no new entries, so the copy already stops
  // at its temporary file.
  EXPECT_EQ(message_of(source, folder / "clip.mp4"), "A temporary recording output could not be created.");
  ::chmod(folder.c_str(), 0700);
}

TEST(CompletedRecording, RefusesWhatIsNotTheFinishedSessionAsked) {
  // No recording is installed here, so the provider has no session to compare the id with.
  FinishedRecordingFixture none;
  auto answer = none.call("save_recording", {{"sessionId", core::Uuid::v4().to_string()},
                                             {"destination", none.base.temp.file("clip.mp4")}});
  EXPECT_EQ(answer.reply.value, Json({{"code", "invalidTarget"},
                                      {"message", "The recording session is no longer available."},
                                      {"recoverable", true}}));

  FinishedRecordingFixture running;
  // The capture files are already on disk in this case. The refusal must come from the phase, not
  // from a missing file.
  running.install(false);
  answer = running.call("copy_recording_file", {{"sessionId", running.paths.session_id}});
  EXPECT_EQ(answer.reply.value, error_json("outputFailed", "The recording has not finished yet."));

  FinishedRecordingFixture finished;
  finished.install();
  // A finished recording is present, but the random id asks for another session.
  answer = finished.call("share_recording_file", {{"sessionId", core::Uuid::v4().to_string()}});
  EXPECT_EQ(answer.reply.value, error_json("outputFailed", "The completed capture session is unavailable."));

  // The completed payload still names this path, so the command has to look at the disk as well.
  fs::remove(finished.paths.recording);
  answer = finished.call("copy_recording_file", {{"sessionId", finished.paths.session_id}});
  EXPECT_EQ(answer.reply.value, error_json("outputFailed", "The completed recording file is unavailable."));

  FinishedRecordingFixture without_share;
  // The opposite of the case before: the file exists, but the payload no longer lists it as a
  // deliverable.
  without_share.install(true, [](types::RecordedVideoPayload& capture) { capture.deliverables.clear(); });
  answer = without_share.call("copy_recording_file", {{"sessionId", without_share.paths.session_id}});
  EXPECT_EQ(answer.reply.value, error_json("outputFailed", "The share video deliverable is unavailable."));
}

TEST(SaveRecording, CopiesTheShareVideoToTheDestination) {
  FinishedRecordingFixture f;
  f.install();
  const std::string id = f.paths.session_id;
  struct Case {
    std::string destination;
    Json answer;
  };
  // A null answer marks the case that must succeed. It comes last, and its file is the one
  // compared after the loop. The first two cases fail the path check, the third the copy.
  const Case cases[] = {
      {"/home/u/clip.MOV", error_json("outputFailed", "Choose an absolute MP4 destination.")},
      {"clip.mp4", error_json("outputFailed", "Choose an absolute MP4 destination.")},
      {f.base.temp.file("missing/clip.mp4"),
       error_json("outputFailed", "The recording destination directory does not exist.")},
      {f.base.temp.file("clip.mp4"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    auto answer = f.call("save_recording", {{"sessionId", id}, {"destination", c.destination}});
    EXPECT_EQ(answer.reply.ok, c.answer.is_null());
    EXPECT_EQ(answer.reply.value, c.answer);
  }
  EXPECT_EQ(delivery_testing::read(f.base.temp.file("clip.mp4")), delivery_testing::read(f.paths.recording));
  // Saving through the command gives the same owner-only mode as calling the copy directly.
  EXPECT_EQ(mode_of(f.base.temp.file("clip.mp4")), 0600u);
  EXPECT_FALSE(fs::exists(f.base.temp.file("missing")));
}

TEST(CopyAndShareRecording, HandTheShareVideoToTheDesktop) {
  FinishedRecordingFixture f;
  f.install();
  const Json args{{"sessionId", f.paths.session_id}};
  EXPECT_TRUE(f.call("copy_recording_file", args).reply.ok);
  EXPECT_TRUE(f.call("share_recording_file", args).reply.ok);
  // The clipboard and the chooser receive the path inside the session folder, not a copy. Only the
  // share entry starts with a label, the one call() uses by default.
  EXPECT_EQ(f.base.shell->copied(), std::vector<std::string>{f.paths.recording});
  EXPECT_EQ(f.base.shell->shared(), std::vector<std::string>{"recording-control " + f.paths.recording});

  // Makes the shell fake stop answering, so both commands now fail at the desktop step with the
  // recording itself unchanged, each with its own sentence.
  f.base.shell->main_thread_answers = false;
  EXPECT_EQ(f.call("copy_recording_file", args).reply.value,
            error_json("outputFailed", "The video file could not be copied."));
  EXPECT_EQ(f.call("share_recording_file", args).reply.value,
            error_json("outputFailed", "The system share picker could not share the video."));
}

}  // namespace
}  // namespace velmora::recording::commands::testing
