#pragma once
// The session's segment writer: a CameraCompositeRecorder per segment file.

#include "recording/camera_composite_recorder.h"
#include "recording/segment.h"

namespace velmora::native::recording {

SegmentRecorderFactory composite_segment_recorders(SegmentVideoPlan plan, RecordingSegmentSettings settings,
                                                   SegmentInputs inputs, MediaWriterFactory make_writer);

}  // namespace velmora::native::recording
