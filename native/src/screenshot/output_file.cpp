/*
 * Builds the whole file under a temporary name and touches the output path only in the last step.
 * The order is open, write, close, rename, and a failure at any step after the open goes through
 * one lambda that closes and unlinks the temporary file before the failure is logged and returned.
 */
#include "screenshot/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "protocol/fd_io.h"

namespace velmora::native::screenshot::blocking {
namespace {

std::unexpected<protocol::NativeFailure> output_failed(const char* call, int error) {
  core::log::line("output-write-failed", {{"call", call}, {"errno", std::to_string(error)}});
  return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
      protocol::NativeErrorCode::outputFailed, "The screenshot could not be written to its temporary output.", true}});
}

}  // namespace

protocol::NativeResult<void> write_output_file(const std::string& path, std::string_view bytes) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return output_failed("path", EINVAL);
  // The same folder keeps the rename within one directory: "/a/b.png" is written as
  // "/a/.b.png.<uuid>.tmp".
  const std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." +
                                core::Uuid::v4().to_string() + ".tmp";

  core::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return output_failed("open", errno);
  auto discard = [&](const char* call) {
    // Saved first, because the close and the unlink below may overwrite errno.
    const int error = errno;
    file.reset();
    ::unlink(temporary.c_str());
    return output_failed(call, error);
  };
  if (!protocol::write_all(file.get(), bytes)) return discard("write");
  // Ownership is released before the close, so the reset in discard cannot close the descriptor
  // twice.
  if (::close(file.release()) != 0) return discard("close");
  if (::rename(temporary.c_str(), path.c_str()) != 0) return discard("rename");
  return {};
}

}  // namespace velmora::native::screenshot::blocking
