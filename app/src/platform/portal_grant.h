#pragma once
// What this run learned of the desktop's Screenshot portal grant from the
// frozen captures it asked for in a Wayland session: a frame that came
// through was allowed, a refusal was the desktop's or the person's no. The
// screen permission row reads it before asking the desktop's permission
// store, which not every desktop keeps.

#include <optional>

#include "platform/types.h"

namespace velmora::platform {

// Granted or denied; any other status is ignored.
void note_portal_screenshot(types::PermissionStatus status);
// None until a Wayland frozen capture has answered in this run.
std::optional<types::PermissionStatus> noted_portal_screenshot();

namespace testing {
// Forgets what was noted, for tests that start from a fresh run.
void forget_portal_screenshot();
}  // namespace testing

}  // namespace velmora::platform
