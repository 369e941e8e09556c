#pragma once
// How the cursor and the camera are presented in a recording. The settings
// document's recording defaults hold the recording data model's record itself,
// so both read and write it by one set of rules.

#include "recording/types/settings.h"

namespace velmora::settings {

using recording::types::RecordingCameraPlacement;
using recording::types::RecordingCursorStyle;
using recording::types::RecordingPresentation;

}  // namespace velmora::settings
