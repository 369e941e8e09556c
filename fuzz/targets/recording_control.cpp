// One control line the recorder reads on its standard input.
#include "fuzz_target.h"
#include "recording/recording_control.h"

VELMORA_FUZZ_TARGET(recording_control) {
  using velmora::native::recording::RecordingControlCommand;
  (void)RecordingControlCommand::decode_line(velmora::fuzz::as_text(input), std::nullopt);
  (void)RecordingControlCommand::decode_line(velmora::fuzz::as_text(input), "0f8fad5b-d9cb-469f-a165-70867728950e");
}
