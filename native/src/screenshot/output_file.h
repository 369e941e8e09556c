#pragma once
// Writes a capture's output file without ever following or writing through a
// symbolic link at the output path.
//
// The bytes go to a fresh file in the output's folder, created with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, and the file is renamed over the
// output path. A link already at the output path is replaced by the file, its
// target is left alone. After a crash of either program the output is either
// the old file or the whole new one, never a part.
//
// Nothing is synced: these outputs (frozen displays, captures, thumbnails) are
// cache files that the application checks before use and makes again when one
// is missing or empty, so a power loss costs a capture at most, while a sync
// would make the user wait for the disk before the overlay shows. Documents the
// user keeps are written by the application with its own synced writer.

#include <string>
#include <string_view>

#include "protocol/native_failure.h"

namespace velmora::native::screenshot::blocking {

// Fails with outputFailed "The screenshot could not be written to its
// temporary output." and leaves no temporary file behind.
protocol::NativeResult<void> write_output_file(const std::string& path, std::string_view bytes);

}  // namespace velmora::native::screenshot::blocking
