#pragma once
// Microphone presence as PulseAudio reports it.

#include "models/capture_model.h"

namespace velmora::native::linux_platform {

enum class PulseSources { no_server, none, present };

// Connects without starting a server and counts the sources that are not the
// monitor of a sink. Blocking, bounded to about two seconds.
PulseSources probe_pulse_sources();

// A source: granted; a server without one: restricted; no server: notDetermined.
models::PermissionStatus microphone_status(PulseSources sources);

}  // namespace velmora::native::linux_platform
