#pragma once
// Turns a checked edit request into what the render needs: the media checks of
// the source and camera recordings, the timing plan, and, when the output is
// more than the plain screen video, the compositor's one instruction with its
// crop, freeze frames and re-timed interaction events.

#include <functional>
#include <string>
#include <vector>

#include "protocol/native_failure.h"
#include "recording/interaction_event.h"
#include "video_edit_exporter/built_composition.h"
#include "video_edit_exporter/edit_media.h"
#include "video_edit_models/export_request.h"

namespace velmora::native::video_edit_exporter {

using InteractionEventLoader =
    std::function<protocol::NativeResult<std::vector<recording::InteractionEventDTO>>(const std::string& path)>;

// Blocking. Failures of its own are invalidProject, invalidMedia and
// invalidCrop; those of the plans, the media and the event file pass unchanged.
protocol::NativeResult<BuiltComposition> build_composition(const video_edit_models::ValidatedVideoEditExportRequest& request,
                                                      const EditMedia& media, const InteractionEventLoader& load_events);

}  // namespace velmora::native::video_edit_exporter
