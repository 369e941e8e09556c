#include "capture/session/atomic_write.h"

#include <span>

#include "core/atomic_write.h"

namespace velmora::capture::session::blocking {

using bridge::CommandError;
using bridge::PublicErrorCode;
using core::atomic_write::AtomicWriteError;

std::expected<void, CommandError> atomic_write(const std::filesystem::path& target, std::string_view bytes) {
  auto written = core::atomic_write::write_file(target.string(), std::as_bytes(std::span(bytes.data(), bytes.size())));
  if (written) return {};
  if (written.error() == AtomicWriteError::no_parent_folder) {
    return std::unexpected(CommandError(PublicErrorCode::output_failed, "The destination folder is unavailable.", true));
  }
  // A failed folder flush comes after the rename: the bytes are in place but
  // not known to be durable, so the output is not reported as saved.
  return std::unexpected(CommandError(PublicErrorCode::output_failed, "The screenshot could not be saved.", true));
}

}  // namespace velmora::capture::session::blocking
