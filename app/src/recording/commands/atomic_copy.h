#pragma once
// The safe copy of a finished recording to a destination the user chose.
//
// The bytes go to ".tmp" plus six random letters or digits in the destination's
// folder (created exclusively, without following a link, mode 0600), are
// flushed with fsync and renamed over the destination. So the destination
// holds either its old content or the whole copy, never a part of it, and a
// failure from the copy on removes the temporary file. The folder itself is not
// flushed after the rename: after a power loss the destination may still show
// its old entry, which is acceptable for a copy whose source stays in place.
//
// Blocking: copies gigabytes; never call it on the GTK main thread.

#include <filesystem>

#include "recording/commands/completed_recording.h"

namespace velmora::recording::commands::blocking {

// Every failure is `outputFailed`, recoverable, with one sentence per step.
CommandResult<void> copy_atomically(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace velmora::recording::commands::blocking
