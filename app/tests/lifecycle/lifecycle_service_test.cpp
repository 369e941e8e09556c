/*
 * Drives the lifecycle service through update checks, installations and launch-at-login changes,
 * with a scripted backend and a fake login item in place of the real ones. The fixture builds the
 * service, starts its coroutines on its own io_context and turns the answers into JSON for
 * comparison. Surroundings passed to an installation read the fixture's fields when they are
 * called, so a test can change the recording state halfway. Tests that need to see an operation in
 * progress hold the backend, poll the loop, inspect the status and then release the hold. An
 * installation is normally preceded by a check, since that is what finds the update.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "../settings/settings_test_support.h"
#include "lifecycle/lifecycle_service.h"
#include "lifecycle_test_support.h"

namespace velmora::lifecycle {
namespace {

using recording::types::RecordingPhase;
using testing::release;
using testing::ScriptedBackend;
using testing::start;
using Json = core::json::Json;

// Keeps the login item's state in memory. While `fails` is set, reads and changes return an error
// and the stored state stays as it was.
class FakeLoginFacility final : public settings::LaunchAtLoginFacility {
 public:
  bool enabled = false;
  bool fails = false;
  int changes = 0;
  std::expected<bool, settings::LoginItemError> is_enabled() override {
    if (fails) return std::unexpected(settings::LoginItemError::unavailable);
    return enabled;
  }
  std::expected<void, settings::LoginItemError> enable() override { return set(true); }
  std::expected<void, settings::LoginItemError> disable() override { return set(false); }

 private:
  std::expected<void, settings::LoginItemError> set(bool value) {
    if (fails) return std::unexpected(settings::LoginItemError::unavailable);
    ++changes;
    enabled = value;
    return {};
  }
};

class LifecycleServiceTest : public ::testing::Test {
 protected:
  // Replaces the backend and the service but leaves the other fixture fields alone, so a loop that
  // builds once per case has to reset counters, events and recording state itself. The clock is
  // fixed at 1700, the value expected later as the time of the last check.
  void build(bool with_channel = true) {
    backend = std::make_shared<ScriptedBackend>();
    std::optional<UpdateChannelConfig> channel;
    if (with_channel) channel = build_channel(testing::public_key_setting(), "https://h/updates/latest.json");
    ASSERT_EQ(channel.has_value(), with_channel);
    service = std::make_unique<LifecycleService>(
        login, std::make_unique<UpdateCoordinator>(backend, channel, "1.3.19", [] { return std::int64_t{1700}; }));
  }

  // For checks that are expected to succeed. The outer optional tells whether the coroutine ended,
  // the inner value whether it succeeded; a test that expects an error starts the coroutine
  // itself.
  Json check() {
    auto answer = start(io, service->check_for_updates());
    // A loop that ran out of work stays stopped, and without the restart a second run would return
    // at once and leave the answer empty.
    io.restart();
    io.run();
    EXPECT_TRUE(answer->has_value() && answer->value().has_value());
    return answer->value()->to_json();
  }

  std::expected<Json, bridge::CommandError> install(bool confirmed = true) {
    auto answer = start(io, service->install_update(confirmed, surroundings()));
    io.restart();
    io.run();
    // An installation that never finished becomes an error too, so the caller gets a failed answer
    // and not an exception from an empty optional.
    if (!answer->has_value()) return std::unexpected(bridge::not_available_yet());
    if (!answer->value()) return std::unexpected(answer->value().error());
    return answer->value()->to_json();
  }

  // The lambdas capture the fixture and not copies of its values. What the service sees is
  // therefore the state at the moment it asks, even after the installation has begun.
  InstallSurroundings surroundings() {
    InstallSurroundings around;
    around.recording_status = [this]() -> recording::RecordingProvider::Status {
      if (recording_fails) return std::unexpected(recording::RecordingProviderError::session_unavailable);
      return recording;
    };
    around.running_jobs = [this] { return running_jobs; };
    around.restart = [this] { ++restarts; };
    around.emit_progress = [this](const UpdateProgress& p) { events.push_back(p.to_json()); };
    return around;
  }

  // Dereferences the answer unchecked, so it suits only states in which the service can give a
  // status.
  Json status() { return service->status()->to_json(); }

  asio::io_context io;
  std::shared_ptr<FakeLoginFacility> login = std::make_shared<FakeLoginFacility>();
  std::shared_ptr<ScriptedBackend> backend;
  std::unique_ptr<LifecycleService> service;
  std::optional<RecordingPhase> recording;
  bool recording_fails = false;
  std::uint64_t running_jobs = 0;
  int restarts = 0;
  std::vector<Json> events;
};

// The check still succeeds, but it answers the unchanged status: the backend isn't called and even
// the time of the last check stays null.
TEST_F(LifecycleServiceTest, WithoutAChannelNothingEverLeavesDisabled) {
  build(false);
  const Json before = status();
  EXPECT_EQ(before, Json::parse(R"({"currentVersion":"1.3.19","launchAtLogin":false,"channelAvailable":false,
      "updatePhase":"disabled","lastCheckedAtMs":null,"updateVersion":null,"notes":null,"progressPercent":null,
      "errorMessage":null})"));
  EXPECT_EQ(check(), before);
  EXPECT_EQ(backend->check_calls, 0);
  EXPECT_EQ(install(true).error().message, "A signed update is not currently available.");
  EXPECT_EQ(status(), before);
}

// Each case runs its steps from a fresh service and compares the final status.
TEST_F(LifecycleServiceTest, ChecksAndInstallationsMoveThePhase) {
  using Check = ScriptedBackend::CheckOutcome;
  struct Case {
    // In "cii" with a failed and then a good script, the first installation ends in "error" but
    // keeps 1.3.20, and the second calls the backend again: two install calls, one restart. When
    // the first one succeeds, the second skips the backend and only asks for another restart: one
    // install call, two restarts.
    const char* name;
    std::vector<Check> checks;
    std::vector<ScriptedBackend::InstallScript> installs;
    std::string steps;  // c = check, i = install
    const char* phase;
    Json update_version;
    Json error_message;
    // The installation scripts here contain no chunks, so the 100 of a finished installation comes
    // from its completion and not from a reported download size.
    Json progress;
    int install_calls;
    int restarts;
  } cases[] = {
      {"nothing newer", {Check{std::nullopt}}, {}, "c", "upToDate", nullptr, nullptr, nullptr, 0, 0},
      {"found", {Check{release("1.3.20")}}, {}, "c", "available", "1.3.20", nullptr, nullptr, 0, 0},
      {"check fails", {Check{std::unexpected(BackendFailure{})}}, {}, "c", "error", nullptr, "Update check failed.",
       nullptr, 0, 0},
      {"a failed check drops the earlier find", {Check{release("1.3.20")}, Check{std::unexpected(BackendFailure{})}},
       {}, "cc", "error", nullptr, "Update check failed.", nullptr, 0, 0},
      {"installed", {Check{release("1.3.20")}}, {{{}, true}}, "ci", "readyToRestart", "1.3.20", nullptr, 100, 1, 1},
      {"failed installation keeps the update", {Check{release("1.3.20")}}, {{{}, false}}, "ci", "error", "1.3.20",
       "Update installation failed.", nullptr, 1, 0},
      {"retry after a failure downloads again", {Check{release("1.3.20")}}, {{{}, false}, {{}, true}}, "cii",
       "readyToRestart", "1.3.20", nullptr, 100, 2, 1},
      {"ready: install only restarts", {Check{release("1.3.20")}}, {{{}, true}}, "cii", "readyToRestart", "1.3.20",
       nullptr, 100, 1, 2},
      {"ready: a check changes nothing", {Check{release("1.3.20")}, Check{std::nullopt}}, {{{}, true}}, "cic",
       "readyToRestart", "1.3.20", nullptr, 100, 1, 1},
      {"a new check replaces a failed installation's update", {Check{release("1.3.20")}, Check{release("1.3.21")}},
       {{{}, false}, {{}, true}}, "cici", "readyToRestart", "1.3.21", nullptr, 100, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    // build() doesn't reset this count, and restarts from the previous case would be added to this
    // one.
    restarts = 0;
    backend->checks.assign(c.checks.begin(), c.checks.end());
    backend->installs.assign(c.installs.begin(), c.installs.end());
    for (char step : c.steps) {
      if (step == 'c') check();
      // The result is dropped because some scripts fail on purpose; the final status is what gets
      // compared.
      if (step == 'i') (void)install();
    }
    Json s = status();
    EXPECT_EQ(s["updatePhase"], c.phase);
    EXPECT_EQ(s["updateVersion"], c.update_version);
    EXPECT_EQ(s["errorMessage"], c.error_message);
    EXPECT_EQ(s["progressPercent"], c.progress);
    // Holds for the failing checks as well: a failed attempt also records its time.
    EXPECT_EQ(s["lastCheckedAtMs"], 1700);
    EXPECT_EQ(backend->install_calls, c.install_calls);
    EXPECT_EQ(restarts, c.restarts);
  }
}

// Of 600 letters the first 500 stay and an ellipsis follows them. A release without notes gives an
// empty string, which differs from the null shown when there is no update.
TEST_F(LifecycleServiceTest, NotesAreBoundedWhenFound) {
  build();
  backend->checks.push_back(release("1.3.20", std::string(600, 'n')));
  Json s = check();
  EXPECT_EQ(s["notes"], std::string(500, 'n') + "\u2026");
  build();
  backend->checks.push_back(release("1.3.20"));
  EXPECT_EQ(check()["notes"], "");
}

TEST_F(LifecycleServiceTest, InstallationRefusalsLeaveTheStateAlone) {
  struct Case {
    const char* name;
    bool confirmed;
    std::optional<RecordingPhase> recording;
    bool recording_fails;
    std::uint64_t jobs;
    const char* message;  // null: allowed
    const char* code;
  } cases[] = {
      {"unconfirmed", false, std::nullopt, false, 0, "Update installation requires explicit confirmation.",
       "updateUnavailable"},
      {"paused recording", true, RecordingPhase::paused, false, 0,
       "Finish the active recording or video export before restarting.", "recordingBusy"},
      {"starting recording", true, RecordingPhase::starting, false, 0,
       "Finish the active recording or video export before restarting.", "recordingBusy"},
      {"export running", true, std::nullopt, false, 1, "Finish the active recording or video export before restarting.",
       "recordingBusy"},
      {"recording state unreadable", true, std::nullopt, true, 0,
       "Velmora could not safely update its lifecycle settings.", "lifecycleUnavailable"},
      {"completed recording", true, RecordingPhase::completed, false, 0, nullptr, nullptr},
      {"failed recording", true, RecordingPhase::failed, false, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    backend->checks.push_back(release("1.3.20"));
    check();
    // Taken after the check, so the comparison below proves that a refusal keeps the found update
    // available.
    const Json before = status();
    // All three are assigned for each case, since values from the case before would survive
    // build().
    recording = c.recording;
    recording_fails = c.recording_fails;
    running_jobs = c.jobs;
    auto answer = install(c.confirmed);
    if (c.message == nullptr) {
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ((*answer)["updatePhase"], "readyToRestart");
      continue;
    }
    ASSERT_FALSE(answer.has_value());
    // Plain concatenation gives valid JSON because the codes and messages contain no characters
    // that need escaping.
    EXPECT_EQ(answer.error().to_json(), Json::parse(std::string(R"({"code":")") + c.code + R"(","message":")" +
                                                     c.message + R"(","recoverable":true})"));
    EXPECT_EQ(status(), before);
    EXPECT_EQ(backend->install_calls, 0);
  }
}

// Fixes the order of the tests inside the service: with no update pending, a missing confirmation
// is still the error that is reported.
TEST_F(LifecycleServiceTest, UnconfirmedIsRefusedEvenWithNothingPending) {
  build();
  EXPECT_EQ(install(false).error().message, "Update installation requires explicit confirmation.");
  EXPECT_EQ(install(true).error().message, "A signed update is not currently available.");
}

// A second check and an installation are treated differently while a check runs. The installation
// is refused at once, whereas the check waits and gets the first one's result, so the backend is
// called once for both.
TEST_F(LifecycleServiceTest, OneOperationAtATime) {
  build();
  backend->hold = core::async::CancellationSource::create();
  backend->checks.push_back(release("1.3.20"));
  auto first = start(io, service->check_for_updates());
  // Runs what is ready and returns; run() would block here, because the held call doesn't end
  // until the test releases it.
  io.poll();
  ASSERT_TRUE(backend->waiting);
  EXPECT_EQ(status()["updatePhase"], "checking");

  auto second = start(io, service->check_for_updates());
  auto during = start(io, service->install_update(true, surroundings()));
  // No restart is needed: the held check still counts as work, so the loop hasn't stopped.
  io.poll();
  ASSERT_TRUE(during->has_value());
  EXPECT_EQ((*during)->error().message, "Another update operation is already in progress.");
  EXPECT_FALSE(second->has_value());

  backend->hold->cancel();
  io.restart();
  io.run();
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ(backend->check_calls, 1);
  EXPECT_EQ((**first)->to_json(), (**second)->to_json());
  EXPECT_EQ((**second)->to_json()["updatePhase"], "available");
}

// The received figures are running totals: 25, 50 and 100 of 100 give the same percentages, where
// adding them up would give 25, 75 and 175. Reaching the known total moves the phase to
// "installing". Without a total the percentage stays null and the phase stays "downloading",
// whatever was received.
TEST_F(LifecycleServiceTest, ProgressFollowsTheChunks) {
  struct Case {
    const char* name;
    std::vector<ScriptedBackend::Chunk> chunks;
    std::vector<Json> events;
  } cases[] = {
      {"known total",
       {{25, 100}, {50, 100}, {100, 100}},
       {Json::parse(R"({"updatePhase":"downloading","progressPercent":25})"),
        Json::parse(R"({"updatePhase":"downloading","progressPercent":50})"),
        Json::parse(R"({"updatePhase":"installing","progressPercent":100})")}},
      {"chunked",
       {{25, std::nullopt}, {100, std::nullopt}},
       {Json::parse(R"({"updatePhase":"downloading","progressPercent":null})"),
        Json::parse(R"({"updatePhase":"downloading","progressPercent":null})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    // Events pile up across builds, so those of the previous case have to go before the lists are
    // compared.
    events.clear();
    backend->checks.push_back(release("1.3.20"));
    check();
    backend->installs.push_back({c.chunks, true});
    ASSERT_TRUE(install().has_value());
    EXPECT_EQ(events, c.events);
  }
}

// The backend is held before it sends its chunk, so the status shows a download at 0 percent.
// Version and notes must stay visible during that time.
TEST_F(LifecycleServiceTest, DuringTheDownloadTheUpdateIsOutOfTheStateButStillShown) {
  build();
  backend->checks.push_back(release("1.3.20", "notes"));
  check();
  backend->hold = core::async::CancellationSource::create();
  backend->installs.push_back({{{50, std::nullopt}}, true});
  auto answer = start(io, service->install_update(true, surroundings()));
  // check() left the loop stopped, so it has to be restarted before the installation can advance
  // to the hold.
  io.restart();
  io.poll();
  Json s = status();
  EXPECT_EQ(s["updatePhase"], "downloading");
  EXPECT_EQ(s["progressPercent"], 0);
  EXPECT_EQ(s["updateVersion"], "1.3.20");
  EXPECT_EQ(s["notes"], "notes");
  // A recording that starts meanwhile leaves the restart to a later call.
  recording = RecordingPhase::recording;
  // The recording set above is seen only once the download ends. The installation still succeeds
  // and reports "readyToRestart", but the restart callback isn't called.
  backend->hold->cancel();
  io.restart();
  io.run();
  ASSERT_TRUE(answer->has_value() && (*answer)->has_value());
  EXPECT_EQ((**answer)->to_json()["updatePhase"], "readyToRestart");
  EXPECT_EQ(restarts, 0);
}

// An exception thrown under the lock makes the update state unusable from then on. Status answers
// a fixed error value with an empty version, and installing fails.
TEST_F(LifecycleServiceTest, ABrokenRuntimeAnswersTheUnavailableStatus) {
  build();
  backend->checks.push_back(release("1.3.20"));
  check();
  EXPECT_THROW(service->coordinator().runtime().with_lock([](UpdateRuntimeState&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(status(), Json::parse(R"({"currentVersion":"","launchAtLogin":false,"channelAvailable":false,
      "updatePhase":"error","lastCheckedAtMs":null,"updateVersion":null,"notes":null,"progressPercent":null,
      "errorMessage":"Update status is temporarily unavailable."})"));
  EXPECT_EQ(install().error().code, bridge::PublicErrorCode::lifecycle_unavailable);
  check();
  // The one call dates from before the exception; the later check returned without reaching the
  // backend.
  EXPECT_EQ(backend->check_calls, 1);
}

TEST_F(LifecycleServiceTest, AFailingLoginItemFailsTheStatus) {
  build();
  login->fails = true;
  EXPECT_EQ(service->status().error(), LifecycleError::LoginItem);
  // Started directly because check() expects a value. The backend has no script and would answer
  // that nothing is newer, so the error comes from the login item.
  auto answer = start(io, service->check_for_updates());
  io.run();
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE(answer->value().has_value());
}

// Counts the requests and passes them to the same facility that the service reads, so a change
// made here is what the service sees next. It holds a reference, and the facility has to outlive
// it.
class RecordingLoginItem final : public settings::LoginItemBackend {
 public:
  explicit RecordingLoginItem(FakeLoginFacility& facility) : facility_(facility) {}
  int calls = 0;
  std::expected<void, settings::LoginItemError> set_enabled(bool enabled) override {
    ++calls;
    return enabled ? facility_.enable() : facility_.disable();
  }

 private:
  FakeLoginFacility& facility_;
};

TEST_F(LifecycleServiceTest, SetLaunchAtLoginChangesTheItemOnlyWhenItDiffersAndSavesEitherWay) {
  build();
  settings::testing::TempFolder folder;
  auto store = settings::SettingsStore::load_or_default(folder.path());
  ASSERT_TRUE(store.has_value());
  RecordingLoginItem item(*login);
  struct Case {
    bool enabled;
    // A running total and not a count per row. The rows build on each other: off to off makes no
    // call, on makes the first, on again adds none and off makes the second. Reordering them
    // changes the expected numbers.
    int item_calls;
  } cases[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enabled);
    auto answer = service->set_launch_at_login(c.enabled, **store, item);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.enabled);
    EXPECT_EQ(item.calls, c.item_calls);
    EXPECT_EQ(login->enabled, c.enabled);
    // Checked in each row, including those without a login item call: the stored setting has to
    // match the request either way.
    EXPECT_EQ((*store)->get()->launch_at_login, c.enabled);
  }
}

}  // namespace
}  // namespace velmora::lifecycle
