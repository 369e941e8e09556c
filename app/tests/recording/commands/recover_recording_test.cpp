// recover_recording through the bridge against fake `recover-recording`
// helper scripts over interrupted sessions in a real recordings folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "core/base64.h"
#include "core/uuid.h"
#include "finished_recording_fixture.h"
#include "recording/linux/recording_recovery.h"

namespace velmora::recording::commands::testing {
namespace {

// Expected for a helper that fails, for a reply that is refused and for a request too long to pass
// on.
constexpr const char* kServiceFailed = "The native recording service is unavailable. Finalized segments were preserved.";
constexpr const char* kBusy = "Another screen recording is already active.";

// Lets a test read the log before a helper has written it. A missing file and an empty one look
// the same here, so tests that care about the difference also ask fs::exists.
std::string read_or_empty(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? delivery_testing::read(path) : std::string();
}

class RecoverRecording : public ::testing::Test {
 protected:
  // Has to stay the first member, as the paths below are built from its temporary folder.
  FinishedRecordingFixture f;
  fs::path log = f.base.temp.path() / "helper.log";
  fs::path out = f.base.temp.path() / "out";

  void SetUp() override { fs::create_directories(out); }

  // An interrupted session marked for recovery, with `listed` segment files
  // in its manifest and `unlisted` more on disk after them.
  session::RecordingSessionPaths interrupted(int listed = 1, int unlisted = 0) {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    auto created = f.store->create(target, types::RecordingSettings{});
    EXPECT_TRUE(created.has_value());
    // Edits a copy of the new manifest so that it looks like a recorder stopped in mid-recording;
    // nothing reaches the disk until persist() below.
    session::RecordingManifest manifest = created->manifest;
    manifest.state = types::RecordingPhase::recording;
    manifest.revision = 1;
    for (int i = 0; i < listed + unlisted; ++i) {
      char name[32];
      // Four padded digits make the order by name equal the order by number, up to
      // segment-1199.mp4 in the longest test here.
      std::snprintf(name, sizeof name, "segment-%04d.mp4", i);
      const fs::path segment = fs::path(created->paths.segments_dir) / name;
      write_bytes(segment, mp4_bytes(2000, 'a' + i % 26));
      // The first `listed` files go into the manifest and the rest exist only on disk:
      // interrupted(1, 1) lists segment-0000.mp4 and leaves segment-0001.mp4 to be found in the
      // folder. The 2000 matches the bytes written above.
      if (i < listed) manifest.segments.push_back({static_cast<std::uint32_t>(i), segment.string(), 1000, 2000});
    }
    EXPECT_TRUE(f.store->persist(manifest));
    EXPECT_TRUE(f.store->mark_recovery_pending(created->paths.session_id));
    return created->paths;
  }

  // A helper that logs each request, then runs `body`. `outputs` writes
  // screen.mp4 (3,012 bytes) and, like the real helper, keeps a recording.mp4
  // that is there; `reply` prints a valid recovery reply for `at` after them,
  // its share video at `share` (by default the session's recording.mp4).
  void helper(const session::RecordingSessionPaths& at, const std::string& body,
              const std::string& share = "") {
    // `share` changes only the path named in the reply. The script still writes its video to the
    // session's own recording.mp4.
    const std::string video = share.empty() ? at.recording : share;
    const std::string reply =
        R"({"schemaVersion":1,"ok":true,"data":{"clock":{"programDurationMs":2000},"deliverables":[{"codec":"h264","durationMs":2000,"heightPixels":360,"id":"share-video","kind":"shareVideo","path":")" +
        video +
        R"(","sizeBytes":3012,"widthPixels":640}],"tracks":[{"codec":"h264","durationMs":2000,"heightPixels":360,"id":"screen","kind":"screenVideo","mediaType":"video","path":")" +
        at.screen + R"(","sizeBytes":3012,"widthPixels":640}]}})";
    // The script's third argument is the request in base64. It is logged before `body` runs, so a
    // run that fails or blocks is counted too, and appending keeps the count across several runs.
    // The size in the reply follows from `outputs`: 4 bytes of box size, 8 of "ftypisom" and a
    // zero padded to 3000 digits make 3012. The paths stand in single quotes, so they must not
    // contain one.
    f.base.set_helper("printf '%s\\n' \"$3\" >> '" + log.string() + "'\n" +
                      "request=$(printf '%s' \"$3\" | base64 -d)\n"
                      "outputs() { printf '\\000\\000\\000\\030ftypisom%03000d' 0 > '" + at.screen +
                      "'; [ -e '" + at.recording + "' ] || cp '" + at.screen + "' '" + at.recording + "'; }\n" +
                      "reply() { outputs; printf '%s\\n' '" + reply + "'; }\n" + body);
  }

  // The requests the helper was given, decoded.
  std::vector<Json> requests() const {
    // Hides the member `out` inside this method. There is one entry for each logged run, in order;
    // text that can't be parsed becomes a null entry, so the size still counts the runs.
    std::vector<Json> out;
    std::istringstream lines(read_or_empty(log));
    for (std::string line; std::getline(lines, line);) {
      auto text = core::base64::decode(line);
      EXPECT_TRUE(text.has_value());
      auto parsed = core::json::parse_strict(text.value_or(""));
      out.push_back(parsed ? *parsed : Json());
    }
    return out;
  }

  Json recover(const std::string& session_id, const fs::path& destination) {
    auto answer = f.call("recover_recording", {{"sessionId", session_id}, {"destination", destination.string()}},
                         "coordinator");
    // A successful recovery answers null, so an error is wrapped under "rejected". One comparison
    // can then tell the two apart and show the whole error when it fails.
    return answer.reply.ok ? answer.reply.value : Json{{"rejected", answer.reply.value}};
  }
  static Json rejected(const char* code, const char* message) { return Json{{"rejected", error_json(code, message)}}; }

  // Keeps only the ids, so a test can compare the sessions on offer with a plain array.
  Json listed_ids() {
    auto answer = f.call("list_recoverable_recordings", Json::object(), "coordinator");
    Json ids = Json::array();
    for (const auto& candidate : answer.reply.value) ids.push_back(candidate["sessionId"]);
    return ids;
  }
};

TEST_F(RecoverRecording, AValidReplyIsStoredCopiedAndNoLongerOffered) {
  auto s = interrupted();
  helper(s, "reply");
  ASSERT_EQ(listed_ids(), Json::array({s.session_id}));

  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), Json(nullptr));
  EXPECT_EQ(read_or_empty(out / "clip.mp4"), read_or_empty(s.recording));
  // Needed beside the comparison above, which would also hold if both files were missing.
  EXPECT_FALSE(read_or_empty(s.recording).empty());
  // Reads the session back from the store, which shows that the result was saved and not merely
  // answered.
  auto completed = f.store->load_completed(s.session_id);
  ASSERT_TRUE(completed.has_value());
  EXPECT_EQ(completed->manifest.state, types::RecordingPhase::completed);
  EXPECT_FALSE(fs::exists(s.recovery_marker));
  EXPECT_FALSE(fs::exists(s.active_lock));
  EXPECT_EQ(listed_ids(), Json::array());
  // Filed in History as the session's own recording, like one that stopped normally.
  EXPECT_EQ(f.events(), (std::vector<std::string>{"history-updated:null"}));
  auto items = f.state->history.get()->all_items();
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].kind, history::types::HistoryKind::recording);
  EXPECT_EQ((*items)[0].source_session_id, s.session_id);
  // The 2000 comes from the helper's reply, where the clock, the track and the share video all
  // give it.
  EXPECT_EQ((*items)[0].duration_ms, 2000u);

  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["sessionId"], s.session_id);
  EXPECT_EQ(sent[0]["outputDirectory"], s.session_dir);
  EXPECT_EQ(sent[0]["segmentPaths"], Json::array({s.segments_dir + "/segment-0000.mp4"}));
  // The settings' defaults: no audio or camera, the cursor shown (so its events are kept).
  for (const char* flag : {"recoverCamera", "recoverSystemAudio", "recoverMicrophone"}) EXPECT_EQ(sent[0][flag], false);
  EXPECT_EQ(sent[0]["recoverInteractions"], true);
}

// A recorder killed before its first fragment left a header and an empty
// index: no helper runs, the user is told so, and Discard still works.
TEST_F(RecoverRecording, ASessionKilledBeforeItsFirstFragmentSaysNothingWasRecorded) {
  // Nothing is listed in the manifest and one segment is on disk, which is then overwritten with
  // the bare header below.
  auto s = interrupted(0, 1);
  // The first box is 16 bytes long (0x10): 12 from the literal and 4 zeros. The second is 8 bytes
  // (0x08), just its own size and name, so "moov" is empty and the file is 24 bytes in all. The
  // lengths are given because the literals contain zero bytes.
  const std::string header = std::string("\0\0\0\x10" "ftypisom", 12) + std::string(4, '\0') +
                             std::string("\0\0\0\x08" "moov", 8);
  write_bytes(fs::path(s.segments_dir) / "segment-0000.mp4", header);
  helper(s, "reply");
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"),
            rejected("outputFailed", "Nothing was recorded before the recording was interrupted. Discard it to remove it."));
  EXPECT_TRUE(requests().empty());
  EXPECT_FALSE(fs::exists(out / "clip.mp4"));
  // The refusal leaves the session on offer, which is what allows the discard that follows.
  EXPECT_EQ(listed_ids(), Json::array({s.session_id}));
  auto discarded = f.call("discard_recoverable_recording", {{"sessionId", s.session_id}}, "coordinator");
  EXPECT_TRUE(discarded.reply.ok) << discarded.reply.value.dump();
  EXPECT_EQ(listed_ids(), Json::array());
}

TEST_F(RecoverRecording, AFailedRunRemovesOnlyTheOutputItMade) {
  struct Case {
    const char* name;
    bool existed_before;
  };
  for (const Case c : {Case{"no earlier output", false}, Case{"an earlier output", true}}) {
    SCOPED_TRACE(c.name);
    // Each round has its own session but shares the log, which is why the log is removed at the
    // end of the round.
    auto s = interrupted();
    if (c.existed_before) write_bytes(s.recording, "earlier");
    helper(s, "outputs; exit 1");
    EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), rejected("recordingFailed", kServiceFailed));
    // The script leaves an existing recording.mp4 alone, so "earlier" must still be there after
    // the failure. Without an earlier file, the copy made by the script has to be gone.
    EXPECT_EQ(read_or_empty(s.recording), c.existed_before ? "earlier" : "");
    EXPECT_EQ(fs::exists(s.recording), c.existed_before);
    EXPECT_FALSE(fs::exists(out / "clip.mp4"));
    EXPECT_TRUE(fs::exists(s.recovery_marker)) << "the session stays recoverable";
    EXPECT_EQ(requests().size(), 1u) << "equal lists make one attempt";
    fs::remove(log);
  }
}

TEST_F(RecoverRecording, TheManifestsListIsTriedWhenTheStoresFails) {
  // The store's list adds the unlisted segment the recorder was writing.
  auto s = interrupted(1, 1);
  // Fails any run whose decoded request names segment-0001 and answers the others. The first run
  // therefore writes its outputs and exits with 1, and the second, which has only segment-0000,
  // succeeds.
  helper(s, "case $request in *segment-0001*) outputs; exit 1 ;; esac\nreply");
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), Json(nullptr));
  auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  // The longer list from the store comes first, the manifest's shorter one second.
  EXPECT_EQ(sent[0]["segmentPaths"].size(), 2u);
  EXPECT_EQ(sent[1]["segmentPaths"], Json::array({s.segments_dir + "/segment-0000.mp4"}));
}

TEST_F(RecoverRecording, AReplyOutsideTheSessionFolderEndsTheRecovery) {
  // The unlisted segment makes the two lists differ, so a second attempt would be possible. With
  // equal lists a single request would prove nothing about the reply check.
  auto s = interrupted(1, 1);
  helper(s, "reply", (f.base.temp.path() / "elsewhere.mp4").string());
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), rejected("recordingFailed", kServiceFailed));
  EXPECT_EQ(requests().size(), 1u) << "no second list after a reply that fails the check";
  EXPECT_FALSE(f.store->load_completed(s.session_id).has_value());
  EXPECT_EQ(listed_ids(), Json::array({s.session_id}));
}

TEST_F(RecoverRecording, AStoredRecoveryIsOnlyCopiedAgain) {
  auto s = interrupted();
  helper(s, "reply");
  // The copy fails after the manifest was marked completed ...
  EXPECT_EQ(recover(s.session_id, out / "missing" / "clip.mp4"),
            rejected("outputFailed", "The recording destination directory does not exist."));
  // The marker outlives the failed copy, and the session therefore stays on the list until a copy
  // has succeeded.
  EXPECT_TRUE(fs::exists(s.recovery_marker));
  EXPECT_EQ(listed_ids(), Json::array({s.session_id}));
  // ... so a repeat takes the rebuilt share video without the helper.
  helper(s, "exit 1");
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), Json(nullptr));
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(read_or_empty(out / "clip.mp4"), read_or_empty(s.recording));
  EXPECT_FALSE(fs::exists(s.recovery_marker));
  EXPECT_FALSE(fs::exists(s.active_lock));
}

TEST_F(RecoverRecording, RefusalsBeforeAnyHelperRuns) {
  auto s = interrupted();
  helper(s, "reply");
  // Covers a wrong extension, a relative path, a well-formed id that no session has and text that
  // is no id at all. The last two share one sentence.
  EXPECT_EQ(recover(s.session_id, out / "clip.MOV"), rejected("outputFailed", "Choose an absolute MP4 destination."));
  EXPECT_EQ(recover(s.session_id, "clip.mp4"), rejected("outputFailed", "Choose an absolute MP4 destination."));
  EXPECT_EQ(recover(core::Uuid::v4().to_string(), out / "clip.mp4"),
            rejected("outputFailed", "The recording session could not be saved safely."));
  EXPECT_EQ(recover("not-a-session", out / "clip.mp4"),
            rejected("outputFailed", "The recording session could not be saved safely."));
  EXPECT_TRUE(requests().empty());
  // None of the refusals may use up or alter the session that could still be recovered.
  EXPECT_EQ(listed_ids(), Json::array({s.session_id}));
}

TEST_F(RecoverRecording, ARecordingUnderWayMakesTheRecoveryWait) {
  auto s = interrupted();
  helper(s, "reply");
  f.install(false);
  // A recording without its recorder attached is no obstacle; one with a
  // recorder is, until it has settled.
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), Json(nullptr));
  auto t = interrupted();
  helper(t, "reply");
  bool attached = f.provider
                      ->locked([&](linux::RecordingRuntime& runtime) {
                        // Fills the child slot with a null process and an empty descriptor, so
                        // nothing is started: an occupied slot is enough to make the recording
                        // count as under way.
                        runtime.active->child.emplace(nullptr, core::UniqueFd());
                        return true;
                      })
                      .value_or(false);
  ASSERT_TRUE(attached);
  EXPECT_EQ(recover(t.session_id, out / "other.mp4"), rejected("recordingBusy", kBusy));
  // The log is shared by both sessions, so the single entry is the first one's and the helper for
  // `t` never ran.
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(RecoverRecording, OneRecoveryPerSessionAndNoDiscardUnderIt) {
  auto s = interrupted();
  const fs::path gate = f.base.temp.path() / "gate";
  // The script logs its request and then waits for the gate file. A log entry therefore means that
  // the first recovery is inside its helper and will stay there until the test opens the gate.
  helper(s, "while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done\nreply");
  // Needs its own thread, since the call returns only when the recovery has been answered.
  auto first = std::async(std::launch::async, [&] { return recover(s.session_id, out / "clip.mp4"); });
  // Polls for at most 600 steps of 10 ms, about 6 seconds, and stops as soon as the request is
  // logged.
  for (int i = 0; i < 600 && requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(requests().size(), 1u);

  EXPECT_EQ(recover(s.session_id, out / "second.mp4"), rejected("recordingBusy", kBusy));
  auto discard = f.call("discard_recoverable_recording", {{"sessionId", s.session_id}}, "coordinator");
  EXPECT_EQ(discard.reply.value, error_json("recordingBusy", kBusy));
  // The refused discard must leave the folder the helper is working in.
  EXPECT_TRUE(fs::exists(s.session_dir));

  // An empty file is enough, as the script only tests whether it exists.
  write_bytes(gate, "");
  EXPECT_EQ(first.get(), Json(nullptr));
  // The second call was turned away before it could start a helper of its own.
  EXPECT_EQ(requests().size(), 1u);
  // The claim is released with the answer: the folder may go now.
  auto after = f.call("discard_recoverable_recording", {{"sessionId", s.session_id}}, "coordinator");
  EXPECT_TRUE(after.reply.ok) << after.reply.value.dump();
  EXPECT_FALSE(fs::exists(s.session_dir));
}

TEST_F(RecoverRecording, ARequestTooLongForOneArgumentIsNeverSpawned) {
  // About 120 bytes a path: a thousand and more segments pass what Linux
  // takes in one argument.
  auto s = interrupted(1200);
  helper(s, "reply");
  // At about 120 bytes a path, 1200 paths come to some 144,000 bytes, or 192,000 in base64, well
  // past the limit. The empty log below shows that no helper started.
  EXPECT_EQ(recover(s.session_id, out / "clip.mp4"), rejected("recordingFailed", kServiceFailed));
  EXPECT_TRUE(requests().empty());
  // The session can still be recovered or discarded later.
  EXPECT_TRUE(fs::exists(s.recovery_marker));
}

TEST(RecoveryCommand, TheBase64ArgumentStaysWithinTheArgumentLimit) {
  // Base64 grows in steps of four: 131,068 characters fit with the NUL, 131,072 do not.
  struct Case {
    std::size_t encoded;
    bool spawned;
  };
  for (const Case c : {Case{131'068, true}, Case{131'072, false}}) {
    SCOPED_TRACE(c.encoded);
    linux::NativeRecoveryRequest request{"3f2b8a4e-6c1d-4b7a-9e55-0d2c1a9b7e10", "/r", {"/"}, false, false, false, false};
    // The size of the request while its only path is "/"; the next line fills up the rest.
    const std::size_t bare = linux::write_recovery_request(request)->size();
    // Four base64 characters stand for three bytes, so 131,068 characters need 98,301 bytes and
    // 131,072 need 98,304. Each "a" adds exactly one byte to the request, and a length divisible
    // by three leaves no padding.
    request.segment_paths[0] += std::string(c.encoded / 4 * 3 - bare, 'a');
    // Confirms the length first, since the cases would say nothing about the limit if the request
    // missed it.
    ASSERT_EQ(core::base64::encode(*linux::write_recovery_request(request)).size(), c.encoded);
    // Only builds the command; the program at this path is not run.
    auto command = linux::recovery_command("/usr/bin/velmora-native", request);
    EXPECT_EQ(command.has_value(), c.spawned);
    if (!command) {
      EXPECT_EQ(command.error(), RecordingProviderError::helper_unavailable);
    }
  }
}

}  // namespace
}  // namespace velmora::recording::commands::testing
