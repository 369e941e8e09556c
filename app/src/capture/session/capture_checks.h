#pragma once
// The two checks the capture commands run before a capture: is the selected
// target still on screen unchanged, and does the calling window own the frozen
// capture session it names.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_error.h"
#include "platform/types.h"

namespace velmora::capture::session {

inline constexpr double kTargetTolerance = 0.000001;

// "The selected capture target changed. Select it again." for every mismatch.
std::expected<void, bridge::CommandError> validate_capture_request(
    const platform::types::CaptureRequest& request, const platform::types::CaptureContextPayload& context);

// "The frozen capture session does not belong to this editor." (not recoverable)
// unless `label` is "capture-" + exactly `capture_session_id` + "-" ... and, with
// a display, exactly the overlay label of that display.
std::expected<void, bridge::CommandError> validate_frozen_capture_owner(std::string_view label,
                                                                         std::string_view capture_session_id,
                                                                         std::optional<std::string_view> display_id);

// The display id as window labels carry it: 1 to 64 bytes; ASCII letters,
// digits and "-" stay, every other byte becomes "_" and two lower-case hex
// digits. None for an empty or longer id.
std::optional<std::string> sanitized_display_id(std::string_view display_id);

// True when `label` is "capture-" + a UUID of 36 characters + "-" + the
// sanitised display id.
bool capture_editor_matches_display(std::string_view label, std::string_view display_id);

}  // namespace velmora::capture::session
