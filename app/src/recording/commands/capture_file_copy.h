#pragma once
// One file of a capture folder export: copied with a running SHA-256, checked
// against its source before and after the copy, flushed, and read back from the
// copy to prove it. Each pass goes through one 64 KiB buffer; no file is held
// in memory.
//
// Blocking: reads and writes whole recordings; never on the GTK main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "recording/commands/completed_recording.h"

namespace velmora::recording::commands {

// Why an export failed; the user sees one sentence for all of them.
enum class CaptureExportError {
  changed_before_copy,   // not a regular file of the recorded size
  no_destination_folder,
  open_failed,
  read_failed,
  write_failed,
  size_overflow,
  size_changed,          // the bytes read differ from the recorded size
  sync_failed,
  changed_during_copy,   // size or modification time moved while copying
  verification_failed,   // the copy reads back differently
  digest_failed,
  name_missing,          // a recorded path without a usable file name
  name_taken,            // capture.json, or a name used twice
  manifest_failed,
  rename_failed,
  destination_taken,     // something appeared at the final folder's path
};

// The lower-case name for diagnostic lines.
std::string_view name(CaptureExportError error);

// Lower-case hexadecimal, two digits per byte, high nibble first.
std::string digest_hex(std::span<const unsigned char> digest);

namespace blocking {

// Copies `source` to the new file `destination` (created exclusively, mode 0666
// as the file mode mask reduces it) and answers the copy's SHA-256.
std::expected<std::string, CaptureExportError> copy_capture_file(const std::filesystem::path& source,
                                                                 const std::filesystem::path& destination,
                                                                 std::uint64_t expected_size);

// The SHA-256 of a regular file (not a link) of exactly `expected_size` bytes.
std::expected<std::string, CaptureExportError> hash_regular_file(const std::filesystem::path& path,
                                                                 std::uint64_t expected_size);

}  // namespace blocking

}  // namespace velmora::recording::commands
