/*
 * Builds the host through which the recording windows reach the rest of the application, installs
 * the windows for the given state, then listens for completed recordings. The host's callbacks
 * look the state up at each call, so they still answer once it is gone. Completion arrives as an
 * application event and is passed to the windows by session id.
 */
#include "recording/windows/linux/recording_windows_install.h"

#include <asio/post.hpp>

#include "recording/recording_state.h"
#include "recording/windows/installed_windows.h"
#include "recording/windows/linux/x11_recording_window_shell.h"
#include "recording/windows/start_dependencies.h"
#include "shell/application.h"
#include "shell/main_thread.h"
#include "shell/window_openers.h"
#include "shell/window_presentation/window_presentation.h"

namespace velmora::recording::windows::linux_platform {

void install_recording_windows(const std::shared_ptr<recording::RecordingState>& state, RecordingWindowParts parts) {
  // The installed table holds the windows, and they receive these callbacks; a strong pointer here
  // would let the state keep itself alive through them.
  std::weak_ptr<recording::RecordingState> weak = state;
  RecordingWindowsHost host;
  host.shell = make_x11_recording_window_shell(parts.app);
  host.dock = &parts.dock;
  host.status = [weak]() -> SnapshotRead {
    auto live = weak.lock();
    auto provider = live ? live->recording_provider.installed() : nullptr;
    // No state or no provider reads as no snapshot, not as a failed read.
    if (!provider) return std::optional<types::RecordingSnapshot>{};
    return provider->status();
  };
  // The capture binds to the object that parts.openers refers to, not to the local parts, so it
  // stays valid after this function returns.
  host.recording_title = [&openers = parts.openers] { return openers.recording_window_title(); };
  host.editor_title = [&openers = parts.openers] { return openers.editor_window_title(); };
  host.present = [&presentation = parts.presentation](const std::string& label) {
    return presentation.present_interactive_window(label).has_value();
  };
  host.archive = [weak](const types::RecordingSnapshot& completed) {
    auto live = weak.lock();
    return live && start_dependencies::archive_completed_recording_history(live, completed);
  };
  host.offload = [blocking = parts.blocking](std::function<void()> work) { asio::post(blocking, std::move(work)); };
  host.post_main = [](std::function<void()> work) { shell::main_thread::post(std::move(work)); };
  auto windows = std::make_shared<RecordingWindows>(std::move(host));
  recording::windows::install_recording_windows(state, windows);
  // Called on the emitting thread, so it only reads the payload and hands on.
  parts.app.add_event_listener([weak_windows = std::weak_ptr(windows)](const std::string& event,
                                                                      const core::json::Json& payload) {
    if (event != "recording-state-changed" || !payload.is_object()) return;
    auto phase = payload.find("phase");
    auto session = payload.find("sessionId");
    // Both members are checked before either is read, so a payload of another form is ignored.
    if (phase == payload.end() || session == payload.end() || !phase->is_string() || !session->is_string()) return;
    if (phase->get<std::string>() != "completed") return;
    if (auto live = weak_windows.lock()) live->recording_completed(session->get<std::string>());
  });
}

}  // namespace velmora::recording::windows::linux_platform
