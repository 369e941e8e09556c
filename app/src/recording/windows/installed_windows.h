#pragma once
// Which recording windows belong to which application state. Start-up installs
// them once; command bodies, the tray and the shell's handlers look them up.
// Kept apart so that the windows can later become a member of the state itself.

#include <memory>

#include "recording/windows/recording_windows.h"

namespace velmora::recording {
struct RecordingState;
}

namespace velmora::recording::windows {

// Any thread. Replaces an earlier installation for the same state.
void install_recording_windows(const std::shared_ptr<::velmora::recording::RecordingState>& state,
                               std::shared_ptr<RecordingWindows> windows);
// Null when none was installed for `state` (or `state` is gone).
std::shared_ptr<RecordingWindows> recording_windows_of(const ::velmora::recording::RecordingState& state);

}  // namespace velmora::recording::windows
