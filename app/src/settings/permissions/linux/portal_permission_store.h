#pragma once
// The Screenshot portal's grant as the desktop's permission store
// (org.freedesktop.impl.portal.PermissionStore, table "screenshot", entry
// "screenshot") keeps it for programs outside a sandbox, whose application id
// is empty. GNOME's portal writes it when the person answers its dialog;
// desktops whose portal asks nothing keep no entry.

#include <chrono>

#include "platform/types.h"

typedef struct _GVariant GVariant;

namespace velmora::settings::permissions {

using platform::types::PermissionStatus;

// The store's answer for the empty application id in a Lookup reply's
// permissions (a{sas}): "yes" granted, "no" denied, anything else or no
// entry notDetermined.
PermissionStatus screenshot_grant_in(GVariant* permissions);

// Asks the store on the session bus within `limit`; notDetermined where no
// bus, no store or no entry answers.
PermissionStatus stored_screenshot_grant(std::chrono::milliseconds limit);

}  // namespace velmora::settings::permissions
