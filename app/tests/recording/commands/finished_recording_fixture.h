/*
 * Builds a ready-made application state for recording command tests, with a real history service,
 * session store and recording provider working over one temporary folder. The constructor opens
 * the history first and the provider last, installing both into the shared state that bridge calls
 * act on. After that, install() creates a session, writes its media files, drives a state machine
 * to the wanted phase and places the result in the provider as its active recording. Tests then go
 * through call() and read the answer, the events, the history and the files on disk. The small
 * free helpers write fixture bytes and build the expected errors.
 */
#pragma once
// A shared state with a recording provider whose installed recording has
// completed: a real session folder holding small fixture files (a few KiB with
// "ftyp" at offset 4; nothing here decodes video), a recording shell fake and a
// history library whose store can be told to refuse.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <asio/thread_pool.hpp>

#include "../../delivery/delivery_test_support.h"
#include "../../history_service_support.h"
#include "commands/app_state.h"
#include "recording/linux/recording_provider.h"

namespace velmora::recording::commands::testing {

namespace fs = std::filesystem;
using core::json::Json;

// Bytes that pass the media checks of the clipboard and the share chooser.
inline std::string mp4_bytes(std::size_t size, char fill) {
  std::string bytes(size, fill);
  // The explicit length 8 is needed because the literal starts with zero bytes, and the literal is
  // split because "f" would otherwise be read as part of the hex escape. The eight bytes replace
  // eight fill bytes, so mp4_bytes(5000, 's') is still 5000 long: 8 of header and 4992 of fill.
  bytes.replace(0, 8, std::string("\0\0\0\x18" "ftyp", 8));
  return bytes;
}

// Replaces any earlier content. The stream creates no folders, so the parent must exist, and it is
// flushed and closed on return, which lets a caller read the file at once.
inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct FinishedRecordingFixture {
  delivery_testing::DeliveryFixture base;
  // Refers into `base`, which must therefore stay declared before it.
  std::shared_ptr<velmora::commands::AppState>& state = base.state;
  // Not owned: it points at the store inside the installed history service, so a test can switch
  // refusals on while the service is in use.
  history::test_support::RefusingStore* history_store = nullptr;
  asio::thread_pool pool{1};
  std::shared_ptr<session::RecordingSessionStore> store;
  std::shared_ptr<linux::LinuxRecordingProvider> provider;
  // Belongs to the latest install() and holds no session before the first one.
  session::RecordingSessionPaths paths;

  FinishedRecordingFixture() {
    const fs::path recordings = base.temp.path() / "recordings";
    fs::create_directories(recordings);
    auto db = history::database::HistoryDatabase::open(base.temp.file("library/history.sqlite3"));
    EXPECT_TRUE(db.has_value());
    auto wrapped = std::make_unique<history::test_support::RefusingStore>(std::move(*db));
    // The raw pointer has to be taken before the move below, which leaves `wrapped` empty.
    history_store = wrapped.get();
    auto opened = history::service::HistoryService::with_store(base.temp.file("library"), {recordings.string()},
                                                               std::move(wrapped));
    EXPECT_TRUE(opened.has_value());
    state->history.install(std::make_shared<history::service::HistoryService>(std::move(*opened)));

    store = std::make_shared<session::RecordingSessionStore>(recordings.string());
    linux::ProviderHost host;
    host.state = state;
    host.executor = pool.get_executor();
    host.diagnostic = [](std::string_view) {};
    provider = linux::LinuxRecordingProvider::create(std::move(host), store);
    state->recording_provider.install(provider);
  }
  ~FinishedRecordingFixture() {
    // The destructor body runs before the members are destroyed, so the worker thread has ended
    // before the provider and the store go away.
    pool.stop();
    pool.join();
  }

  // A screen track, a microphone track and the share video, written to disk.
  types::RecordedVideoPayload capture_files(const session::RecordingSessionPaths& at) {
    // The sizes written here, 5000, 3000 and 7000, are repeated in the payload below and must
    // change together with it. The different fill letters let a comparison tell the files apart.
    write_bytes(at.screen, mp4_bytes(5000, 's'));
    write_bytes(at.microphone, mp4_bytes(3000, 'm'));
    write_bytes(at.recording, mp4_bytes(7000, 'r'));
    types::RecordedVideoPayload capture;
    capture.session_id = at.session_id;
    // The 4000 agrees with the duration of both tracks and of the share video, and it is the
    // duration the history test expects; 4200 is deliberately different from it.
    capture.clock = types::CaptureSessionClock{std::nullopt, 4200, 4000};
    types::CaptureTrackPayload screen{"screen", types::CaptureTrackKind::screen_video,
                                      types::CaptureTrackMediaType::video, at.screen, 4000, 5000,
                                      1280, 720, types::RecordingCodec::h264, std::nullopt, std::nullopt};
    types::CaptureTrackPayload microphone{"microphone", types::CaptureTrackKind::microphone_audio,
                                          types::CaptureTrackMediaType::audio, at.microphone, 4000, 3000,
                                          std::nullopt, std::nullopt, std::nullopt, 48000, 2};
    capture.tracks = {screen, microphone};
    capture.deliverables = {types::CaptureDeliverablePayload{"share", types::CaptureDeliverableKind::share_video,
                                                             at.recording, 4000, 7000, 1280, 720,
                                                             types::RecordingCodec::h264}};
    return capture;
  }

  // Creates a session folder and installs its recording, completed with
  // `capture` (by default the three files above) or left recording.
  types::RecordedVideoPayload install(bool completed = true,
                                      std::function<void(types::RecordedVideoPayload&)> adjust = nullptr) {
    platform::types::CaptureRequest target;
    target.display_id = "1";
    auto created = store->create(target, types::RecordingSettings{});
    EXPECT_TRUE(created.has_value());
    paths = created->paths;
    types::RecordedVideoPayload capture = capture_files(paths);
    // Runs after the files are written and before the machine takes the payload. An adjustment
    // thus changes what the recording claims, not what is on disk: clearing the deliverables still
    // leaves the share video file in the folder.
    if (adjust) adjust(capture);
    state_machine::RecordingStateMachine machine(paths.session_id, types::RecordingSettings{});
    EXPECT_TRUE(machine.apply(state_machine::event::StateChanged{paths.session_id, types::RecordingPhase::recording, 0}));
    if (completed) {
      // The machine is led through recording and stopping before it is given the completed
      // payload, the same order as a recording that ends normally.
      machine.enter_control_phase(types::RecordingPhase::stopping);
      EXPECT_TRUE(machine.apply(state_machine::event::Completed{paths.session_id, capture}));
    }
    bool installed = provider
                         ->locked([&](linux::RecordingRuntime& runtime) {
                           // Replaces any recording installed earlier, so after repeated calls the
                           // provider knows the newest session only, while older session folders
                           // stay on disk.
                           runtime.active.emplace(linux::ActiveRecording{machine, created->manifest, paths, {}, {}, {}, {}});
                           return true;
                         })
                         .value_or(false);
    EXPECT_TRUE(installed);
    // Returned in both modes, though with `completed` false the machine was never given it.
    return capture;
  }

  velmora::commands::testing::Answer call(const std::string& name, Json args, const std::string& label = "recording-control") {
    return base.call(name, std::move(args), label);
  }
  std::vector<std::string> events() const { return base.shell->events(); }
};

inline Json error_json(const char* code, const char* message) {
  return Json{{"code", code}, {"message", message}, {"recoverable", true}};
}

inline unsigned mode_of(const fs::path& path) { return delivery_testing::mode_of(path); }

// Names in `folder` that start with `prefix`.
inline std::vector<std::string> names_starting(const fs::path& folder, std::string_view prefix) {
  // The error code keeps a folder that can't be opened from throwing; the result is then empty,
  // the same as for a folder without matches. The order is whatever the directory yields.
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  return out;
}

}  // namespace velmora::recording::commands::testing
