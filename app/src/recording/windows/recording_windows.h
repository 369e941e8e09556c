#pragma once
// The window "recording-control": the floating control bar of a recording,
// which becomes the quick editor of the recording once it has completed. It is
// built, reset, placed, shown and hidden here, handed the cancel confirmation,
// turned into the editor and back, and asked whether it may close.
//
// Threads: every operation is a sequence of window steps and runs on the main
// thread (the tray and the synchronous commands call it there; tasks post it
// with on_main below). The sequences are ordered, not atomic: another window
// message may run between two steps. The request store and the archive
// bookkeeping have their own mutexes.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "bridge/command_error.h"
#include "recording/provider_error.h"
#include "recording/types/snapshot.h"
#include "recording/windows/control_request_store.h"
#include "recording/windows/recording_window_shell.h"
#include "shell/dock/dock_state.h"

namespace velmora::recording::windows {

enum class RecordingWindowError {
  controls,  // "The recording controls could not be opened."
  editor,    // "The quick editor window could not be opened."
};

const char* message(RecordingWindowError error);
// recordingFailed, recoverable, with the error's sentence.
::velmora::bridge::CommandError to_command_error(RecordingWindowError error);

// The border's failures, each with its own sentence at the start.
enum class BorderError {
  not_built,  // "The recording border could not be opened."
  not_shown,  // "The recording border could not be shown."
};

inline constexpr const char* kBorderTitle = "Velmora Recording Border";

template <class T = void>
using WindowResult = std::expected<T, RecordingWindowError>;

// Whether the bar's window was built anew or an existing one reset into it.
enum class ControlBuild { built, reset };

using SnapshotRead = std::expected<std::optional<types::RecordingSnapshot>, RecordingProviderError>;

struct RecordingWindowsHost {
  std::shared_ptr<RecordingWindowShell> shell;
  shell::dock::Dock* dock = nullptr;
  // The provider's current snapshot.
  std::function<SnapshotRead()> status;
  // The localised titles of the bar and of the editor.
  std::function<std::string()> recording_title;
  std::function<std::string()> editor_title;
  // The application's window presentation (present_interactive_window).
  std::function<bool(const std::string& label)> present;
  // Files the completed recording into the history; true once it is there.
  // Runs on the blocking pool through `offload`.
  std::function<bool(const types::RecordingSnapshot& completed)> archive;
  std::function<void(std::function<void()>)> offload;
  std::function<void(std::function<void()>)> post_main;
};

class RecordingWindows : public std::enable_shared_from_this<RecordingWindows> {
 public:
  explicit RecordingWindows(RecordingWindowsHost host) : host_(std::move(host)) {}

  // Builds the control bar, or resets an existing window (a former quick
  // editor included) into it, and shows it. `kept_clear`: where the desktop
  // itself shows the bar in the recorded video (a Wayland compositor's
  // stream, which no client repaints), the recorded area, which the bar
  // leaves where its output has room.
  WindowResult<> ensure_recording_control_window(std::optional<LogicalRect> kept_clear = std::nullopt);
  // The same in three steps, for a caller that gives each a main-loop turn of
  // its own: on a busy X server the window's build, its native surface and its
  // map each cost round trips, and together they held the loop too long.
  WindowResult<ControlBuild> build_recording_control(std::optional<LogicalRect> kept_clear = std::nullopt);
  // A bar just built gets its native surface, kept out of the recording.
  WindowResult<> realize_recording_control(ControlBuild build);
  WindowResult<> show_recording_control();
  // The bar of a start that failed before it was shown, built by that start.
  void discard_recording_control();
  WindowResult<> position_recording_control(const std::string& label);
  WindowResult<> set_recording_window_sharing(const std::string& label, SharingType sharing);
  // Only in a controllable phase and not while the window is the quick editor.
  WindowResult<> set_recording_control_visibility(bool visible);
  void publish_recording_control_visibility(bool visible);
  bool recording_control_is_visible();
  WindowResult<> request_recording_cancel_confirmation();
  // The live session whose cancel was requested, once; the store is emptied.
  std::optional<std::string> take_recording_cancel_request();

  WindowResult<> present_completed_recording();
  WindowResult<bool> focus_completed_video_editor(const std::string& session_id);
  // False for the completed recording's window until its archive succeeded; a
  // refused close starts the archive off the main thread and closes the window
  // once it is done. When that archive fails, the window hears why and the next
  // close is allowed: a broken history never traps the user in the editor.
  bool recording_result_close_allowed(const std::string& label);

  // The shell's answer to a recording that has just completed: files it into
  // the history off the main thread, then turns the bar into its quick editor.
  // Once per session; any thread.
  void recording_completed(const std::string& session_id);

  // The border around the recorded area: any earlier border is closed first,
  // then the new one is built hidden at `rect`; realized and placed there in a
  // later main-loop turn; showing makes it click-through.
  std::expected<void, BorderError> open_recording_border(LogicalRect rect);
  std::expected<void, BorderError> realize_recording_border();
  std::expected<void, BorderError> show_recording_border();
  void close_recording_border();

  RecordingControlRequestStore& requests() { return requests_; }

 private:
  WindowResult<> place_and_show(const std::string& label);

  RecordingWindowsHost host_;
  std::optional<LogicalRect> kept_clear_;  // main thread only
  RecordingControlRequestStore requests_;
  std::mutex archive_mutex_;
  std::set<std::string> archived_;  // guarded by archive_mutex_
  // Sessions whose close was refused once because their archive failed: the
  // window was told why (recording-history-write-failed), so the next close
  // goes through and the recording stays in its session folder.
  std::set<std::string> unarchived_;  // guarded by archive_mutex_
  bool archiving_ = false;          // guarded by archive_mutex_
  std::string presented_session_;   // guarded by archive_mutex_
};

bool is_live(types::RecordingPhase phase);
bool is_controllable(types::RecordingPhase phase);

}  // namespace velmora::recording::windows
