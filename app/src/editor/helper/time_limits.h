#pragma once
// How long each helper command of the video editor may run before it is
// killed: the one table every editor job reads.
//
// Fixed limits suit the commands whose work is bounded by small inputs. The
// jobs that walk a whole recording (export, captions, narration) get at least
// two hours, and more when the project says the helper's own worst case is
// longer, so a long but healthy job is never killed half done.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "editor/types/project.h"

namespace velmora::editor::helper {

enum class EditorHelperCommand {
  inspect_edit_source,
  audio_waveform,
  export_gif,
  export_edit,
  transcribe_captions,
  prepare_narration,
};

std::string_view word(EditorHelperCommand command);

// The time-out of `command` run on `project` (read only by the commands whose
// limit grows with the work).
std::chrono::seconds helper_time_limit(EditorHelperCommand command, const types::VideoEditProject& project);

}  // namespace velmora::editor::helper
