#pragma once
// The parts of a shipped recording session: the X11 screen stream and
// overlays (in a Wayland session, which `screen` tells, the ScreenCast
// portal's stream), PulseAudio, V4L2, XInput and the FFmpeg segment writer. The
// overlay loop opens its own X connection only when a session first shows
// the camera bubble or the shortcut badge.

#include <memory>

#include "recording/capture_devices.h"
#include "linux/xcb_screen.h"
#include "recording/session_parts.h"

namespace velmora::native::linux_platform {

recording::RecordingSessionParts recording_session_parts(std::shared_ptr<const XcbScreen> screen,
                                                         std::shared_ptr<const recording::AudioSources> audio,
                                                         std::shared_ptr<const recording::CameraDevices> cameras);

}  // namespace velmora::native::linux_platform
