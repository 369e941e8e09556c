/*
 * Tests how a completed recording gets its history row and how discarding the recording removes
 * it. The first group sends ensure_recording_history through the bridge or calls the archiving
 * function directly, then compares the reply, the rows and the exact list of events. The discard
 * group starts each test with one archived recording and mostly replaces the provider's part with
 * a callback that returns a chosen result. This separates failures that still delete the row,
 * because the media is gone, from failures that are passed on to the caller.
 */
#include <gtest/gtest.h>

#include "commands/app_state.h"
#include "finished_recording_fixture.h"
#include "recording/commands/recording_history.h"

namespace velmora::recording::commands::testing {
namespace {

using E = RecordingProviderError;

// Both events in the order they must arrive. The id stands in quotes because the payload is shown
// as JSON: id "x" gives recording-history-write-failed:"x".
std::vector<std::string> failure_events(const std::string& id) {
  return {"history-write-failed:null", "recording-history-write-failed:\"" + id + "\""};
}

TEST(EnsureRecordingHistory, RecordsTheRecordingOnceAndRepeatably) {
  FinishedRecordingFixture f;
  f.install();
  const Json args{{"sessionId", f.paths.session_id}};
  EXPECT_TRUE(f.call("ensure_recording_history", args).reply.ok);
  EXPECT_TRUE(f.call("ensure_recording_history", args).reply.ok);
  // The repeat is announced as well, although it leaves a single row.
  EXPECT_EQ(f.events(), (std::vector<std::string>{"history-updated:null", "history-updated:null"}));

  auto items = f.state->history.get()->all_items();
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 1u);
  const auto& item = items->front();
  // The row points at the share video, not at the screen track's file.
  EXPECT_EQ(item.media_path, f.paths.recording);
  EXPECT_EQ(item.duration_ms, std::optional<std::uint64_t>(4000));
  EXPECT_EQ(std::pair(item.width_pixels, item.height_pixels), std::pair(1280u, 720u));
  EXPECT_EQ(item.source_session_id, std::optional<std::string>(f.paths.session_id));
}

TEST(EnsureRecordingHistory, AnnouncesEveryFailureTwice) {
  const Json failure = error_json("outputFailed", "The completed recording could not be saved to local history.");
  struct Case {
    const char* name;
    std::function<void(types::RecordedVideoPayload&)> adjust;
    bool refuse_write;
  };
  // The lambdas rely on the order the fixture builds: tracks[0] is the screen track, so erasing
  // the first entry leaves the microphone alone. The last case keeps the payload whole and makes
  // the store refuse instead.
  const Case cases[] = {
      {"screen track without height", [](auto& c) { c.tracks[0].height_pixels.reset(); }, false},
      {"no screen track", [](auto& c) { c.tracks.erase(c.tracks.begin()); }, false},
      {"no share video", [](auto& c) { c.deliverables.clear(); }, false},
      {"history refuses the row", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case starts with no events, which allows the whole list to be
    // compared below.
    FinishedRecordingFixture f;
    f.install(true, c.adjust);
    f.history_store->refuse_upsert = c.refuse_write;
    auto answer = f.call("ensure_recording_history", {{"sessionId", f.paths.session_id}});
    EXPECT_EQ(answer.reply.value, failure);
    EXPECT_EQ(f.events(), failure_events(f.paths.session_id));
  }
}

TEST(EnsureRecordingHistory, OnlyTheFirstScreenTrackCounts) {
  FinishedRecordingFixture f;
  // The copy is a second screen track without a width. Archiving must succeed on the first,
  // complete one instead of failing on the later one.
  auto capture = f.install(true, [](auto& c) {
    auto second = c.tracks[0];
    second.width_pixels.reset();
    c.tracks.push_back(second);
  });
  EXPECT_TRUE(archive_completed_recording_history(*f.state, capture).has_value());
}

class DiscardRecording : public ::testing::Test {
 protected:
  void SetUp() override { archive_new(); }
  // A newly installed recording with its history row; it becomes `id`.
  void archive_new() {
    auto capture = f.install();
    ASSERT_TRUE(archive_completed_recording_history(*f.state, capture).has_value());
    id = f.paths.session_id;
  }
  CommandResult<void> discard(std::optional<E> provider_error) {
    return discard_recording(*f.state, id, [&](const velmora::recording::RecordingState&, std::string_view asked)
                                               -> std::expected<void, E> {
      EXPECT_EQ(asked, id);
      if (provider_error) return std::unexpected(*provider_error);
      return {};
    });
  }
  std::size_t rows() { return f.state->history.get()->all_items().value().size(); }

  FinishedRecordingFixture f;
  std::string id;
};

TEST_F(DiscardRecording, DeletesTheRowsAfterTheProviderDiscarded) {
  EXPECT_TRUE(discard(std::nullopt).has_value());
  EXPECT_EQ(rows(), 0u);
  EXPECT_EQ(f.events().back(), "history-updated:null");
  // Nothing left to delete: no announcement.
  const std::size_t announced = f.events().size();
  EXPECT_TRUE(discard(std::nullopt).has_value());
  EXPECT_EQ(f.events().size(), announced);
}

TEST_F(DiscardRecording, FallsBackToTheHistoryWhenTheMediaIsAlreadyGone) {
  // The row from SetUp must survive both rounds. Each round archives a second recording and
  // discards only that one, so the count goes from 1 to 2 and back to 1, and the row left must
  // carry this id.
  const std::string kept = id;
  for (E error : {E::persistence, E::session_unavailable}) {
    SCOPED_TRACE(std::string(name(error)));
    archive_new();
    fs::remove_all(f.paths.session_dir);
    EXPECT_TRUE(discard(error).has_value());
    auto items = f.state->history.get()->all_items().value();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().source_session_id, std::optional(kept));
  }
}

TEST_F(DiscardRecording, TheCommandDeletesTheRowOfAFolderAlreadyGone) {
  fs::remove_all(f.paths.session_dir);
  // Goes through the bridge and the installed provider, unlike discard() above.
  auto answer = f.call("discard_recording", {{"sessionId", id}});
  EXPECT_TRUE(answer.reply.ok);
  EXPECT_EQ(answer.reply.value, nullptr);
  EXPECT_EQ(rows(), 0u);
}

TEST_F(DiscardRecording, ProviderFailuresWithTheMediaInPlaceAreAnswered) {
  struct Case {
    E error;
    Json answer;
  };
  // The first two errors are the ones that fall back to the history when the folder is missing.
  // Here the folder exists, so they have to reach the caller like any other error.
  const Case cases[] = {
      {E::persistence, error_json("outputFailed", "The recording session could not be saved safely.")},
      {E::session_unavailable, error_json("invalidTarget", "The recording selection or action is no longer valid.")},
      {E::busy, error_json("recordingBusy", "Another screen recording is already active.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.error)));
    auto answer = discard(c.error);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().to_json(), c.answer);
  }
  // None of the three failures may have touched the row.
  EXPECT_EQ(rows(), 1u);
}

}  // namespace
}  // namespace velmora::recording::commands::testing
