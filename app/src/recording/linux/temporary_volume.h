#pragma once
// Free space where recordings are written first.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::recording::linux {

// The per-user temporary folder: $TMPDIR, else the system default.
std::string temporary_folder();

namespace blocking {

// Bytes available to unprivileged users on the volume that holds `folder`
// (blocks available times the fundamental block size, saturating); none when
// the volume cannot be asked.
std::optional<std::uint64_t> available_bytes(const std::string& folder);

}  // namespace blocking

}  // namespace velmora::recording::linux
