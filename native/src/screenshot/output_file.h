#pragma once
// Writes a capture's output file without ever following or writing through a
// symbolic link at the output path.
//
// The bytes go to a fresh file in the output's folder, created with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, are synced, and the file is renamed
// over the output path; then the folder is synced so the rename survives a
// crash. A link already at the output path is replaced by the file, its target
// is left alone. After an application crash the output is either the old file
// or the whole new one; after a power loss the file system's own ordering
// decides, which is why both the file and the folder are synced.

#include <string>
#include <string_view>

#include "cli/native_failure.h"

namespace velmora::native::screenshot::blocking {

// Fails with outputFailed "The screenshot could not be written to its
// temporary output." and leaves no temporary file behind.
cli::NativeResult<void> write_output_file(const std::string& path, std::string_view bytes);

}  // namespace velmora::native::screenshot::blocking
