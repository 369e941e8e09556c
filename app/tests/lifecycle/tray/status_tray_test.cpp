/*
 * Drives StatusTray against a fake tray and recording actions: menu choices, named events and
 * settings updates go in, and the menu, tooltip, icon and recorded calls are read back.
 * TrayFixture runs posted and blocking work inline, so the effects are there as soon as a call
 * returns. The tray has to be installed first, because an update before that is refused. The last
 * test swaps the inline main loop for a queue, so that work can run after the tray has been
 * retired and destroyed.
 */
#include "lifecycle/tray/status_tray.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "core/uuid.h"
#include "fake_desktop_actions.h"
#include "shell/fake_desktop.h"

namespace velmora::lifecycle::tray {
namespace {

using core::json::Json;
using recording::types::RecordingPhase;
using testing::FakeActions;

// Main-loop work runs inline, blocking work too: the test is the main thread.
struct TrayFixture {
  TrayFixture() {
    StatusTrayHooks hooks;
    hooks.post_main = [](std::function<void()> task) {
      task();
      return true;
    };
    hooks.run_blocking = [](std::function<void()> task) { task(); };
    // Reads the member at each call, so a test can change or reset the settings after construction
    // and the tray sees that at its next read.
    hooks.read_settings = [this]() -> std::optional<settings::AppSettings> { return settings; };
    hooks.recent_items = [this](settings::Language language) {
      // The label carries the number of builds so far: install makes Recent 1, so Recent 2 proves
      // exactly one rebuild since then.
      recent_languages.push_back(language);
      return shell::TrayMenuItem{"", "Recent " + std::to_string(recent_languages.size()), true, {}};
    };
    hooks.dispatch_recent = [this](const std::string& id) {
      // Ids without the prefix are recorded as well, and only then answered with false.
      recent_ids.push_back(id);
      return id.starts_with("recent:");
    };
    hooks.report_failure = [this] { ++failure_dialogs; };
    hooks.sample_recording_resources = [this] { ++samples; };
    settings.emplace();
    settings->language = settings::Language::en;
    // The hooks hold this, so the fixture must stay where it was built and not be copied or moved.
    status = std::make_shared<StatusTray>(tray, actions, std::move(hooks));
  }

  // Searches the top level only, not the children of a submenu.
  const shell::TrayMenuItem& item(std::string_view id) const {
    for (const auto& entry : tray.menu) {
      if (entry.id == id) return entry;
    }
    // Static, so the reference returned for a missing id stays valid. ADD_FAILURE marks the test
    // as failed and carries on; a fatal ASSERT would not compile in a function that returns a
    // value.
    static const shell::TrayMenuItem none;
    ADD_FAILURE() << "no item " << id;
    return none;
  }

  // Carries a full set of fields with only the phase varying, because an event with a bare phase
  // is ignored as not being a snapshot.
  Json snapshot(std::string_view phase) const {
    return Json{{"sessionId", "8f14e45f-ceea-467f-a3b1-2b8a6a3d5c11"}, {"revision", 1},        {"phase", phase},
                {"activeDurationMs", 0},                              {"markers", Json::array()}, {"settings", nullptr}};
  }

  // tray and actions are declared before status, so the fixture drops its StatusTray handle before
  // the two objects it was built on are destroyed.
  shell::FakeTray tray;
  FakeActions actions;
  std::optional<settings::AppSettings> settings;
  std::vector<settings::Language> recent_languages;
  std::vector<std::string> recent_ids;
  int failure_dialogs = 0;
  int samples = 0;
  std::shared_ptr<StatusTray> status;
};

TEST(StatusTray, InstallShowsTheIdleTrayAndFailsUpdatesBefore) {
  TrayFixture f;
  EXPECT_EQ(f.status->update(*f.settings).error().kind, settings::ShortcutError::Kind::UnregistrationFailed);
  f.settings.reset();  // unreadable settings: the defaults
  f.status->install();
  ASSERT_EQ(f.tray.menu.size(), kTrayEntryCount);
  EXPECT_EQ(f.tray.menu[kRecentItemsPosition].label, "Recent 1");
  // The fixture had set en; system shows that the language came from the defaults once the
  // settings could not be read.
  EXPECT_EQ(f.recent_languages, std::vector<settings::Language>{settings::Language::system});
  EXPECT_EQ(f.tray.tooltip, "Velmora");
  ASSERT_TRUE(f.tray.icon);
  EXPECT_EQ(f.tray.icon->name, "velmora-tray-idle");
  EXPECT_TRUE(f.tray.visible);
  for (auto id : {"toggle-recording-controls", "pause-recording", "stop-recording", "cancel-recording"}) {
    EXPECT_FALSE(f.item(id).enabled) << id;
  }
}

TEST(StatusTray, MenuEventsReachTheirActions) {
  struct Case {
    std::string id;
    std::optional<RecordingPhase> phase;
    std::vector<std::string> calls;
  };
  // The number after capture: is the workflow and the one after send: is the control. The pause
  // item is a toggle: it sends 0 while recording and 1 while paused, and nothing while stopping or
  // without a recording. Stop is also sent while the recording is still starting.
  const Case cases[] = {
      {"screenshot", std::nullopt, {"capture:0"}},
      {"capture-text", std::nullopt, {"capture:1"}},
      {"recording", std::nullopt, {"capture:2"}},
      {"toggle-recording-controls", RecordingPhase::recording, {"controls:show"}},
      {"pause-recording", RecordingPhase::recording, {"send:0:pausing"}},
      {"pause-recording", RecordingPhase::paused, {"send:1:resuming"}},
      {"pause-recording", RecordingPhase::stopping, {}},
      {"pause-recording", std::nullopt, {}},
      {"stop-recording", RecordingPhase::recording, {"send:2:stopping"}},
      {"stop-recording", RecordingPhase::starting, {"send:2:stopping"}},
      {"stop-recording", std::nullopt, {}},
      {"cancel-recording", RecordingPhase::recording, {"cancel-confirmation"}},
      {"history", std::nullopt, {"history"}},
      {"history-quick", std::nullopt, {"history-quick"}},
      {"settings", std::nullopt, {"settings"}},
      {"permission", std::nullopt, {"permission-help"}},
      {"quit", std::nullopt, {"quit:0"}},
      {"recent:copy:8f14e45f-ceea-467f-a3b1-2b8a6a3d5c11", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + (c.phase ? std::string(" ") + std::string(recording::types::phase_word(*c.phase)) : ""));
    TrayFixture f;
    f.status->install();
    // Set after install, when the menu was built without a recording: choose asks for the phase at
    // the moment of the click instead of relying on the menu's state.
    f.actions.phase = c.phase;
    f.status->choose(c.id);
    EXPECT_EQ(f.actions.calls, c.calls);
  }
  TrayFixture f;
  f.status->install();
  f.status->choose("recent:copy:x");
  // An id that is no menu item of the tray is offered to dispatch_recent too; its false answer
  // leads to no action.
  f.status->choose("nothing-of-ours");
  EXPECT_EQ(f.recent_ids, (std::vector<std::string>{"recent:copy:x", "nothing-of-ours"}));
  EXPECT_TRUE(f.actions.calls.empty());
}

TEST(StatusTray, AStopThatIsAcceptedTakesOneResourceSample) {
  for (bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    TrayFixture f;
    f.status->install();
    f.actions.phase = RecordingPhase::paused;
    f.actions.send_succeeds = accepted;
    f.status->choose("stop-recording");
    // The sample depends on the answer of send_recording_control: a refused stop takes none, even
    // though the attempt was made.
    EXPECT_EQ(f.samples, accepted ? 1 : 0);
  }
}

TEST(StatusTray, RecordingEventsDriveTheItemsTooltipAndIcon) {
  TrayFixture f;
  f.settings->shortcuts[settings::ShortcutAction::pauseResumeRecording] = "Control+P";
  f.status->install();
  // actions.phase stays empty in this test, so the phase comes from the event payload, while the
  // visibility is asked of the actions.
  f.actions.controls_visible = true;

  f.status->on_event("recording-state-changed", f.snapshot("paused"));
  // Control+P turns into three spaces, the Control sign and P, appended to the label for the
  // paused phase.
  EXPECT_EQ(f.item("pause-recording").label, "Resume Recording   \u2303P");
  EXPECT_TRUE(f.item("pause-recording").enabled);
  EXPECT_EQ(f.item("toggle-recording-controls").label, "Hide Recording Controls");
  EXPECT_EQ(f.tray.tooltip, "Velmora \u00b7 Recording");
  EXPECT_EQ(f.tray.icon->name, "velmora-tray-recording");

  f.status->on_event("recording-state-changed", f.snapshot("stopping"));
  // While stopping, the controls window can still be shown or hidden, but the recording can no
  // longer be paused, stopped or cancelled.
  EXPECT_TRUE(f.item("toggle-recording-controls").enabled);
  for (auto id : {"pause-recording", "stop-recording", "cancel-recording"}) EXPECT_FALSE(f.item(id).enabled) << id;
  EXPECT_TRUE(f.actions.calls.empty());

  f.status->on_event("recording-state-changed", f.snapshot("completed"));
  for (auto id : {"toggle-recording-controls", "pause-recording", "stop-recording", "cancel-recording"}) {
    EXPECT_FALSE(f.item(id).enabled) << id;
  }
  EXPECT_EQ(f.tray.tooltip, "Velmora");
  EXPECT_EQ(f.tray.icon->name, "velmora-tray-idle");
  // The list was still empty after stopping, so closing the border belongs to the completed event
  // and happens once.
  EXPECT_EQ(f.actions.calls, std::vector<std::string>{"close-border"});

  // Not a snapshot: nothing changes.
  f.status->on_event("recording-state-changed", Json{{"phase", "recording"}});
  // Had the bare phase been accepted, the tooltip would have gained the Recording suffix again.
  EXPECT_EQ(f.tray.tooltip, "Velmora");
}

TEST(StatusTray, ControlVisibilityEvents) {
  struct Case {
    Json payload;
    std::optional<RecordingPhase> phase;
    bool phase_fails;
    std::string label;
    bool enabled;
  };
  // The payload picks the label and the phase decides whether the item is enabled. With a
  // finished, absent or unreadable phase the payload is overruled: true still gives the disabled
  // Show item.
  const Case cases[] = {
      {true, RecordingPhase::recording, false, "Hide Recording Controls", true},
      {false, RecordingPhase::cancelling, false, "Show Recording Controls", true},
      {true, RecordingPhase::completed, false, "Show Recording Controls", false},
      {true, std::nullopt, false, "Show Recording Controls", false},
      {true, RecordingPhase::recording, true, "Show Recording Controls", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    TrayFixture f;
    f.status->install();
    f.actions.phase = c.phase;
    f.actions.phase_fails = c.phase_fails;
    f.status->on_event("recording-control-visibility-changed", c.payload);
    EXPECT_EQ(f.item("toggle-recording-controls").label, c.label);
    EXPECT_EQ(f.item("toggle-recording-controls").enabled, c.enabled);
  }
  TrayFixture f;
  f.status->install();
  f.actions.phase = RecordingPhase::recording;
  f.status->on_event("recording-control-visibility-changed", Json("yes"));
  // The phase is recording, so a payload taken as a boolean would have enabled the item; a string
  // leaves it as install made it.
  EXPECT_FALSE(f.item("toggle-recording-controls").enabled);
}

TEST(StatusTray, HistoryUpdatesRefillTheRecentItems) {
  TrayFixture f;
  f.status->install();
  // Changed after install and not mentioned in the event, so the rebuilt submenu can only get ja
  // from a new read of the settings.
  f.settings->language = settings::Language::ja;
  f.status->on_event("history-updated", nullptr);
  EXPECT_EQ(f.tray.menu[kRecentItemsPosition].label, "Recent 2");
  EXPECT_EQ(f.recent_languages.back(), settings::Language::ja);
}

TEST(StatusTray, PinsAreHiddenAndRestoredWithOneDialogForFailures) {
  TrayFixture f;
  f.status->install();
  f.status->choose("hide-pins");
  EXPECT_EQ(f.failure_dialogs, 0);
  EXPECT_TRUE(f.actions.calls.empty());

  std::vector<std::string> pins;
  for (int i = 0; i < 3; ++i) pins.push_back("pin-" + core::Uuid::v4().to_string());
  for (const auto& pin : pins) f.actions.titles[pin] = "";
  // Neither this label nor history may be touched: a pin needs the prefix followed by a valid
  // UUID.
  f.actions.titles["pin-NOT-A-UUID"] = "";
  f.actions.titles["history"] = "";
  f.actions.failing_pins = {pins[1]};
  for (const std::string id : {"hide-pins", "restore-pins"}) {
    SCOPED_TRACE(id);
    f.actions.calls.clear();
    f.failure_dialogs = 0;
    f.status->choose(id);
    // All three pins are attempted although one of them fails, and the two other windows add no
    // call.
    EXPECT_EQ(f.actions.calls.size(), 3u);
    EXPECT_EQ(f.failure_dialogs, 1);
  }
}

TEST(StatusTray, UpdateRelabelsAndRetitlesForTheNewSettings) {
  TrayFixture f;
  f.status->install();
  // With a completed recording the recording-control window gets the editor title; coordinator has
  // no title of its own and keeps the old one.
  f.actions.phase = RecordingPhase::completed;
  for (const std::string label : {"history", "recording-control", "coordinator"}) f.actions.titles[label] = "old";
  settings::AppSettings fr;
  fr.language = settings::Language::fr;
  fr.shortcuts[settings::ShortcutAction::capture] = "Control+Shift+A";

  // Saving runs on a worker; the main loop (here: inline) applies the change.
  std::expected<void, settings::ShortcutError> outcome;
  std::thread saver([&] { outcome = f.status->update(fr); });
  // Posted work runs inline, here on the saver thread, so joining puts the relabelling before the
  // checks that follow.
  saver.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(f.item("screenshot").label, "Capture d'écran   \u2303\u21e7A");
  EXPECT_EQ(f.item("quit").label, "Quitter Velmora");
  EXPECT_EQ(f.tray.menu[kRecentItemsPosition].label, "Recent 2");
  EXPECT_EQ(f.recent_languages.back(), settings::Language::fr);
  EXPECT_EQ(f.actions.titles["history"], "Historique Velmora");
  EXPECT_EQ(f.actions.titles["recording-control"], "Éditeur Velmora");
  EXPECT_EQ(f.actions.titles["coordinator"], "old");
}

TEST(StatusTray, TrayMenuForwardsToTheAttachedTray) {
  StatusTrayMenu menu;
  settings::AppSettings settings;
  // With no tray attached, the error is the same kind that an uninstalled StatusTray gives.
  EXPECT_EQ(menu.update(settings).error().kind, settings::ShortcutError::Kind::UnregistrationFailed);
  TrayFixture f;
  f.status->install();
  menu.attach(f.status);
  EXPECT_TRUE(menu.update(settings));
}

// At exit the tray goes before the main loop has run everything posted to it:
// a recording's last state, the recent items, a settings update. Each then
// finds the tray retired and leaves it alone (the sanitizer build sees any
// touch of the freed tray).
TEST(StatusTray, WorkPostedBeforeTheTrayWentLeavesItAlone) {
  // Held by pointer so that it can be destroyed in the middle of the test while the StatusTray
  // built on it is still alive.
  auto tray = std::make_unique<shell::FakeTray>();
  FakeActions actions;
  // The queue is filled from the settings_save thread as well as from this one.
  std::mutex queue_mutex;
  std::vector<std::function<void()>> queued;
  StatusTrayHooks hooks;
  hooks.post_main = [&](std::function<void()> task) {
    std::lock_guard lock(queue_mutex);
    queued.push_back(std::move(task));
    // Reports the task as accepted although it has not run yet.
    return true;
  };
  hooks.run_blocking = [](std::function<void()> task) { task(); };
  hooks.read_settings = [] { return std::optional<settings::AppSettings>(settings::AppSettings{}); };
  hooks.recent_items = [](settings::Language) { return shell::TrayMenuItem{"", "Recent", true, {}}; };
  auto status = std::make_shared<StatusTray>(*tray, actions, std::move(hooks));
  status->install();
  const auto run_queued = [&] {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(queue_mutex);
      // Taken out under the lock but run without it: a task that posts again would otherwise lock
      // the mutex its own thread already holds.
      tasks.swap(queued);
    }
    for (auto& task : tasks) task();
  };

  // Never installed; it only lends its snapshot builder.
  TrayFixture reference;
  const Json stopped = reference.snapshot("completed");
  status->on_event("recording-state-changed", stopped);
  status->on_event("recording-control-visibility-changed", Json(true));
  status->on_event("history-updated", Json::object());
  std::optional<std::expected<void, settings::ShortcutError>> updated;
  // Needs its own thread: update waits for the outcome of its posted task, and the queue is
  // emptied only further down on this thread.
  std::thread settings_save([&] { updated = status->update(settings::AppSettings{}); });
  for (;; std::this_thread::yield()) {
    std::lock_guard lock(queue_mutex);
    // Four tasks stand for the three events and the update. With fewer the loop would not end, so
    // the number has to follow any change in what gets posted.
    if (queued.size() == 4) break;
  }

  // Has to come before the tray is destroyed, since the queued tasks can tell only from this that
  // they must not use it.
  status->retire();
  tray.reset();
  // Taken after retire, so any call made by the queued work shows as a difference; a completed
  // event would normally add close-border.
  const auto calls_before = actions.calls;
  run_queued();
  // Joined only after the queue has run; joining earlier would deadlock with update waiting for
  // its task.
  settings_save.join();
  ASSERT_TRUE(updated);
  EXPECT_FALSE(*updated) << "a settings update after the tray went reported it relabelled";
  EXPECT_EQ(actions.calls, calls_before);
}

}  // namespace
}  // namespace velmora::lifecycle::tray
