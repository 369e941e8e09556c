#pragma once
// What an element's AT-SPI role and states say in our vocabulary: the role
// text the pages show and whether the element counts as hidden.

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace velmora::capture::accessibility::linux
