/*
 * Tests the session commands against a real shared state whose folders live in a scratch cache.
 * Cancelling, finishing and window closing each touch several stores: the operation registry, the
 * helper slot, the recorded targets, the completions and the session folder. The tests set these
 * up by hand, run one command, and check which stores changed and which were left alone. Later
 * tests cover window ownership, frozen frames and the records sent over the bridge.
 */
#include "capture/session/session_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../../commands/bridge_harness.h"
#include "core/uuid.h"
#include "session_test_support.h"

namespace velmora::capture::session {
namespace {

namespace fs = std::filesystem;
using commands::testing::BridgeHarness;
using core::json::Json;
using testing::ScratchFolder;

// Its label doubles as the owner name when a test creates an owned session.
const bridge::CallingWindow kCaller{"capture-editor"};

std::string fresh() { return core::Uuid::v4().to_string(); }

// A shared state whose sessions live in a scratch cache folder.
struct Fixture {
  // Must be declared before state, whose initializer uses its path. Members are destroyed in
  // reverse order, so the fixture also lets go of the state before the folder.
  ScratchFolder cache;
  std::shared_ptr<commands::AppState> state = make_state(cache.path());

  static std::shared_ptr<commands::AppState> make_state(const fs::path& cache) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Built after XDG_CACHE_HOME is set, because the session root depends on it. The check below
    // catches a state that would write to another cache folder. The variable belongs to the whole
    // process, and each fixture overwrites it.
    auto made = std::make_shared<commands::AppState>();
    EXPECT_EQ(made->sessions.root(), cache / "com.velmora.desktop" / "sessions");
    return made;
  }
};

TEST(SessionCommands, CancelCaptureMarksAndCleansUp) {
  Fixture f;
  auto& ops = f.state->capture_operations;
  // Never begun: a marker, so the capture that begins later gives up.
  const std::string early = fresh();
  ASSERT_TRUE(cancel_capture(f.state, early));
  // The first begin uses up the marker and answers false, so the second one registers.
  EXPECT_FALSE(ops.begin(early, "s", "c", true).value());
  EXPECT_TRUE(ops.begin(early, "s", "c", true).value());

  // Running: the helper run of its session is cancelled, another owner's is not,
  // and the session folder goes.
  auto paths = f.state->sessions.create_image(OutputFormat::png).value();
  const std::string running = fresh();
  // The last argument says that this operation uses the capture helper, which makes the slot's run
  // a candidate for cancelling.
  ASSERT_TRUE(ops.begin(running, paths.id, "c", true).value());
  auto slot = f.state->capture_provider.slot();
  // The run is reserved under a name other than the session id, so cancelling the operation must
  // leave it alone.
  auto reservation = slot->begin(std::string_view("someone-else"));
  ASSERT_TRUE(reservation);
  ASSERT_TRUE(cancel_capture(f.state, running));
  EXPECT_FALSE(slot->with_state([](auto& s) { return s.cancelled; }));
  // Ends the foreign run before the slot is reserved again, this time under the session's own id.
  slot->finish(*reservation);

  auto second = f.state->sessions.create_image(OutputFormat::png).value();
  const std::string other = fresh();
  ASSERT_TRUE(ops.begin(other, second.id, "c", true).value());
  reservation = slot->begin(std::string_view(second.id));
  ASSERT_TRUE(cancel_capture(f.state, other));
  // Owner and session id now match, so the run is marked as cancelled.
  EXPECT_TRUE(slot->with_state([](auto& s) { return s.cancelled; }));
  EXPECT_FALSE(fs::exists(paths.directory));
  EXPECT_FALSE(fs::exists(second.directory));
  EXPECT_FALSE(ops.is_active(other, second.id).value());
}

TEST(SessionCommands, ClosingCaptureWindowsCancelsTheirOperations) {
  Fixture f;
  auto mine = f.state->sessions.create_image(OutputFormat::png).value();
  auto theirs = f.state->sessions.create_image(OutputFormat::png).value();
  const std::string op_mine = fresh(), op_theirs = fresh();
  ASSERT_TRUE(f.state->capture_operations.begin(op_mine, mine.id, "c1", false).value());
  ASSERT_TRUE(f.state->capture_operations.begin(op_theirs, theirs.id, "c2", true).value());
  ASSERT_TRUE(f.state->captured_targets.record(mine.id, {}));
  // This run has no owner name. Whether closing a window cancels it depends on the helper flag of
  // the operations cancelled: false for c1, true for c2.
  auto reservation = f.state->capture_provider.slot()->begin(std::nullopt);

  cancel_capture_operations(*f.state, "c1");
  // No cancelled operation used the helper: its run goes on.
  EXPECT_FALSE(f.state->capture_provider.slot()->with_state([](auto& s) { return s.cancelled; }));
  EXPECT_FALSE(fs::exists(mine.directory));
  // The closed window's session loses its recorded target along with its folder, while the session
  // of c2 keeps its folder and its operation.
  EXPECT_FALSE(f.state->captured_targets.get(mine.id));
  EXPECT_TRUE(fs::exists(theirs.directory));
  EXPECT_TRUE(f.state->capture_operations.is_active(op_theirs, theirs.id).value());

  cancel_capture_operations(*f.state, "c2");
  EXPECT_TRUE(f.state->capture_provider.slot()->with_state([](auto& s) { return s.cancelled; }));
}

// Walks one session through three states. While output is running, both commands refuse. Once
// output has ended with an archive still pending, finish refuses but cancel goes through and
// discards the archive. A second session with nothing pending can simply be finished.
TEST(SessionCommands, FinishAndCancelFollowTheCompletionState) {
  Fixture f;
  auto& completions = f.state->screenshot_completions;
  auto paths = f.state->sessions.create_image(OutputFormat::png).value();
  ASSERT_TRUE(f.state->captured_targets.record(paths.id, {}));

  ASSERT_TRUE(completions.begin(paths.id));
  EXPECT_EQ(finish_session(kCaller, f.state, paths.id).error().message, "Screenshot output and history must finish before closing.");
  EXPECT_EQ(cancel_session(kCaller, f.state, paths.id).error().message, "A screenshot output is still in progress.");
  EXPECT_TRUE(fs::exists(paths.directory));

  // Recorded before completions.finish, so there is no moment at which the session looks settled
  // while its archive is still due.
  ASSERT_TRUE(completions.record_pending_archive(paths.id, PendingScreenshotArchive{.rendered_path = paths.rendered}));
  completions.finish(paths.id);
  EXPECT_EQ(finish_session(kCaller, f.state, paths.id).error().message, "Screenshot output and history must finish before closing.");
  EXPECT_TRUE(fs::exists(paths.directory));
  ASSERT_TRUE(cancel_session(kCaller, f.state, paths.id));
  EXPECT_FALSE(fs::exists(paths.directory));
  // Cancel also dropped the pending archive; otherwise this would still report it as unsettled.
  EXPECT_TRUE(completions.require_archive_settled(paths.id));
  EXPECT_EQ(f.state->captured_targets.get(paths.id).error().message, "The capture session is no longer available.");

  auto done = f.state->sessions.create_image(OutputFormat::png).value();
  const std::string op = fresh();
  ASSERT_TRUE(f.state->capture_operations.begin(op, done.id, "c", false).value());
  ASSERT_TRUE(finish_session(kCaller, f.state, done.id));
  EXPECT_FALSE(fs::exists(done.directory));
  // Finishing a session removes its operations from the registry too.
  EXPECT_EQ(f.state->capture_operations.size(), 0u);
  EXPECT_EQ(finish_session(kCaller, f.state, "x").error().message, "The capture session is no longer available.");

  completions.break_for_testing();
  for (auto command : {&finish_session, &cancel_session}) {
    // The id belongs to no session, yet the answer is about history: completions are asked before
    // the session is looked up.
    EXPECT_EQ(command(kCaller, f.state, fresh()).error().to_json_text(),
              R"({"code":"outputFailed","message":"Screenshot history is temporarily unavailable.","recoverable":true})");
  }
}

TEST(SessionCommands, OnlyTheOwningWindowEndsAnOwnedSession) {
  Fixture f;
  for (auto command : {&finish_session, &cancel_session}) {
    auto owned = f.state->sessions.create_owned(OutputFormat::png, kCaller.label).value();
    // The wrong window gets the same message as for a session that does not exist, and the folder
    // stays until the owner asks.
    EXPECT_EQ(command(bridge::CallingWindow{"history"}, f.state, owned.id).error().message,
              "The capture session is no longer available.");
    EXPECT_TRUE(fs::exists(owned.directory));
    ASSERT_TRUE(command(kCaller, f.state, owned.id));
    EXPECT_FALSE(fs::exists(owned.directory));

    // A session nobody owns is still reachable from any window.
    auto shared = f.state->sessions.create_image(OutputFormat::png).value();
    ASSERT_TRUE(command(bridge::CallingWindow{"history"}, f.state, shared.id));
  }
}

TEST(SessionCommands, ABrokenTargetStoreStopsBeforeTheOperations) {
  Fixture f;
  auto paths = f.state->sessions.create_image(OutputFormat::png).value();
  const std::string op = fresh();
  ASSERT_TRUE(f.state->capture_operations.begin(op, paths.id, "c", false).value());
  f.state->captured_targets.break_for_testing();
  EXPECT_EQ(finish_session(kCaller, f.state, paths.id).error().message, "Capture state is temporarily unavailable.");
  // The steps run in a fixed order: the folder is removed first, then the target store fails, and
  // the operations are not reached. The operation therefore stays active although its folder is
  // gone.
  EXPECT_FALSE(fs::exists(paths.directory));
  EXPECT_TRUE(f.state->capture_operations.is_active(op, paths.id).value());
}

TEST(SessionCommands, FrozenFramesBelongToTheirOverlay) {
  Fixture f;
  const std::string capture = fresh();
  auto paths = f.state->sessions.create_image(OutputFormat::png).value();
  capture::frozen_capture::FrozenDisplayCapture frame{paths.id, paths.source.string(), 1920, 1080, 1, "srgb", {.id = "1"}, nullptr};
  ASSERT_TRUE(f.state->frozen_captures.insert(capture, frame));
  // Ownership is read from the label, which is built from the capture id and the display id.
  const bridge::CallingWindow own{"capture-" + capture + "-1"};

  EXPECT_EQ(frozen_capture(own, f.state, capture, "1").value(), frame.to_json());
  // The overlay of display 2 asks for the frame of display 1 and is stopped by the ownership
  // check.
  auto foreign = frozen_capture({"capture-" + capture + "-2"}, f.state, capture, "1");
  EXPECT_EQ(foreign.error().to_json_text(),
            R"({"code":"invalidTarget","message":"The frozen capture session does not belong to this editor.","recoverable":false})");
  // Here label and display agree, so the ownership check passes and the lookup fails instead, as
  // just display 1 was inserted. The error is recoverable, unlike the one above.
  EXPECT_EQ(frozen_capture({"capture-" + capture + "-2"}, f.state, capture, "2").error().to_json_text(),
            R"({"code":"captureUnavailable","message":"The frozen desktop frame is no longer available. Start capture again.","recoverable":true})");

  // An overlay of another capture cannot release these frames. The owner's release below also
  // deletes the session folder behind the frame.
  EXPECT_FALSE(release_frozen_captures({"capture-" + fresh() + "-1"}, f.state, capture));
  ASSERT_TRUE(release_frozen_captures(own, f.state, capture));
  EXPECT_FALSE(fs::exists(paths.directory));
  // The label still passes the ownership check after the release, so the error concerns the lost
  // frame.
  EXPECT_EQ(frozen_capture(own, f.state, capture, "1").error().code, bridge::PublicErrorCode::capture_unavailable);
}

TEST(SessionCommands, TheBridgeAnswersWithTheExactRecords) {
  BridgeHarness harness;
  harness.register_state();
  // A command error comes back as the reply's value with ok false, and a command without a result
  // answers JSON null.
  auto invalid = harness.call("cancel_capture", Json{{"operationId", "x"}});
  ASSERT_FALSE(invalid.reply.ok);
  EXPECT_EQ(core::json::write(invalid.reply.value).value(),
            R"({"code":"invalidTarget","message":"The capture operation identifier is invalid.","recoverable":true})");
  auto fresh_id = harness.call("cancel_capture", Json{{"operationId", fresh()}});
  EXPECT_TRUE(fresh_id.reply.ok);
  EXPECT_EQ(fresh_id.reply.value, Json(nullptr));

  // Settings are not held by the shared state yet.
  auto name = harness.call("default_output_name", Json{{"format", "png"}});
  EXPECT_EQ(core::json::write(name.reply.value).value(),
            R"({"code":"internal","message":"Velmora could not update its local settings.","recoverable":true})");
  // The format is checked before the settings are needed, so "gif" gets its own message rather
  // than the settings error above.
  auto format = harness.call("default_output_name", Json{{"format", "gif"}});
  EXPECT_EQ(format.reply.value["message"], "Choose PNG or JPEG output.");
}

}  // namespace
}  // namespace velmora::capture::session
