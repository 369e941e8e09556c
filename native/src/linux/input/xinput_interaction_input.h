#pragma once
// The interaction recorder's input on X11. Presses come from XInput 2.2 raw
// events on the root window, read on a connection and a thread of their own:
// raw events reach us whichever window has the focus or a grab, and they are
// the only source of our press counters. The pointer and its buttons are read
// with QueryPointer on a second connection.
//
// Raw key events carry no modifier state, so the held keys are tracked from
// the events themselves and matched against the server's modifier map: Control,
// Mod1 (Alt, named Option), Shift and Mod4 (Super, named Command). AltGr
// (ISO_Level3_Shift, Mode_switch) never counts as a modifier, whatever row it
// sits in. X11 has no secure-input flag that can be probed safely, so it is
// always off; plain typing is never a shortcut anyway.

#include <memory>

#include "recording/interaction_input.h"

namespace velmora::native::linux_platform {

std::unique_ptr<recording::InteractionInput> make_xinput_interaction_input();

// Whether the display offers XInput 2.2 raw events, the only way to watch key
// presses: X11's stand-in for an input-monitoring permission. Blocking, briefly.
bool xinput_monitoring_available();

}  // namespace velmora::native::linux_platform
