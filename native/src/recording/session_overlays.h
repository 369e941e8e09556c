#pragma once
// The camera bubble and the shortcut badge as a session drives them: each
// call hops to the overlay loop's thread and waits there, except the badge's
// updates, which are only posted.

#include <memory>

#include "recording/recording_camera_overlay.h"
#include "recording/session_parts.h"

namespace velmora::native::recording {

protocol::NativeResult<std::shared_ptr<SessionCameraBubble>> make_session_camera_bubble(
    OverlayServices services, std::shared_ptr<CameraOverlaySource> camera, const RecordingRequestDTO& request,
    const RecordingConfigurationPlan& plan, std::function<void()> failure_handler);

protocol::NativeResult<std::shared_ptr<SessionShortcutBadge>> make_session_shortcut_badge(OverlayServices services,
                                                                                    const models::Rect& capture_rect);

}  // namespace velmora::native::recording
