#pragma once
// The share menu over GTK 3 and GIO: the applications recommended for the
// file's content type, as a pop-up menu at the pointer. Main thread only.

#include <memory>

#include "screenshot/share_chooser.h"

namespace velmora::native::linux_platform {

inline constexpr int kShareMenuMinimumWidth = 280;

std::unique_ptr<screenshot::ShareChooser> make_gtk_share_chooser();

}  // namespace velmora::native::linux_platform
