#pragma once
// What of the recorder's standard error may reach the application's own: lines
// of one fixed shape whose words all come from fixed lists, with numbers
// rewritten, so no path, device name or other free text passes.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::recording::linux {

// The provider's own diagnostic lines (a value follows the last three).
inline constexpr std::string_view kStderrLimitLine = "velmora-native stage=stderr-limit";
inline constexpr std::string_view kEventBufferLine = "velmora-native stage=event-buffer";
inline constexpr std::string_view kProcessIoLine = "velmora-native stage=process-io";
inline constexpr std::string_view kDecodeEventLine = "velmora-native stage=decode-event nativeCode=";
inline constexpr std::string_view kApplyEventLine = "velmora-native stage=apply-event nativeCode=";
inline constexpr std::string_view kProcessExitLine = "velmora-native stage=process-exit code=";
inline constexpr std::string_view kIncompleteMessageLine =
    "velmora-native ended with an incomplete recording protocol message";

// The recorder's kept standard error (at most 65,536 bytes) to the accepted
// lines, rewritten, in input order, without line feeds.
std::vector<std::string> safe_recording_diagnostics(std::string_view stderr_bytes);

}  // namespace velmora::recording::linux
