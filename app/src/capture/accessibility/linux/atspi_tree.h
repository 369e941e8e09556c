#pragma once
// The accessibility tree over AT-SPI (libatspi), with the thread that owns it.
// libatspi is not thread-safe and its messaging time-out is global, so every
// call goes through one thread of our own with a main context of its own; the
// library is set up on the first job, never on the GTK main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/accessibility_trust.h"
#include "capture/accessibility/tree.h"

namespace velmora::capture::accessibility::linux {

// The role text for an AT-SPI role, given by its number and its library name
// ("push button"): our table first, else "AX" and the name in UpperCamelCase.
std::string role_text(int role, std::string_view name);

// Whether an element with these AT-SPI states counts as hidden: its states lack
// VISIBLE. An empty set says nothing (WebKitGTK's embedding objects report no
// states at all), and neither does a scroll area's: WebKitGTK leaves VISIBLE
// off the view that scrolls a page that is showing, and what a hidden scroll
// area holds is hidden in its own right.
bool hidden_by_states(std::uint64_t states, int role);

// Starts the thread; jobs are refused once the runner is dropped.
std::shared_ptr<capture::accessibility::TreeRunner> start_atspi_runner(
    std::shared_ptr<const bridge::AccessibilityTrust> trust);

}  // namespace velmora::capture::accessibility::linux
