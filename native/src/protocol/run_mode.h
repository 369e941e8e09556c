#pragma once
// Which loop the main thread runs while the work runs off it.

#include <span>
#include <string>

namespace velmora::native::protocol {

enum class RunMode {
  // A GTK loop (when a display opens) for the commands whose services show
  // windows: "record ..." and exactly "translate-text".
  accessory,
  // A plain GLib loop for everything else, "capture-worker" included.
  run_loop,
};

// Comparisons are exact and case-sensitive: "record" is tested on the first
// argument only, "translate-text" on the whole list.
RunMode choose_run_mode(std::span<const std::string> arguments);

}  // namespace velmora::native::protocol
