#pragma once
// The middle of a session: control lines in, pause and resume carried out one
// at a time, until stop, cancel or a failure ends the session. A pause closes
// the segment being written; a resume opens the next one. The stream, the
// sources and the overlays keep running through a pause.

#include "protocol/native_failure.h"
#include "recording/control_line_reader.h"
#include "recording/recording_session.h"

namespace velmora::native::recording {

// Entered with the first segment recording and the stage "recording-control".
// Success: the session was cancelled or completed. Failure: the session has
// already been unwound and released; the error is the one to report.
protocol::NativeResult<void> run_control_loop(RecordingSession& session, ControlLineReader& input);

}  // namespace velmora::native::recording
