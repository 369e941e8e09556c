#pragma once
// The keyboard's modifier state from the X server's pointer query.

#include <memory>

#include "lifecycle/shortcuts/shortcut_dispatch.h"

namespace velmora::lifecycle::shortcuts {

// A connection of its own to $DISPLAY, so the poll never touches GTK's one
// from a worker thread; without a display every read answers none.
std::shared_ptr<ModifierProbe> make_x11_modifier_probe();

}  // namespace velmora::lifecycle::shortcuts
