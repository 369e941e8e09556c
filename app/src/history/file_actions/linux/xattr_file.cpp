/*
 * Reads, writes and removes extended attributes through one open descriptor, which the object
 * owns. Each operation copies the name into a string first, since the system calls need a
 * terminating zero that a string_view does not promise, and repeats the call when a signal
 * interrupts it. Real failures are logged with the call and errno and returned as an
 * AttributeFailure.
 */
#include "history/file_actions/linux/xattr_file.h"

#include <sys/xattr.h>

#include <cerrno>

#include "core/log.h"
#include "shell/shares/checked_open.h"

namespace velmora::history::file_actions {

namespace {

AttributeFailure failed(const char* call, int error) {
  core::log::line("file-metadata-failed", {{"call", call}, {"errno", std::to_string(error)}});
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, AttributeFailure> XattrFile::read(std::string_view name) {
  const std::string key(name);
  // One byte over the limit tells a value at the limit from a longer one.
  std::string buffer(kMaxAttributeBytes + 1, '\0');
  ssize_t length = -1;
  do {
    length = ::fgetxattr(fd_.get(), key.c_str(), buffer.data(), buffer.size());
  } while (length < 0 && errno == EINTR);
  if (length < 0) {
    // A missing attribute is a successful read with no value, distinct from an attribute that
    // exists but is empty.
    if (errno == ENODATA) return std::optional<std::string>();
    return std::unexpected(failed("fgetxattr", errno));
  }
  // Catches a value exactly one byte over the limit. Anything longer does not fit the buffer and
  // has already failed above with ERANGE.
  if (static_cast<std::size_t>(length) > kMaxAttributeBytes) return std::unexpected(failed("fgetxattr", EFBIG));
  buffer.resize(static_cast<std::size_t>(length));
  return std::optional<std::string>(std::move(buffer));
}

std::expected<void, AttributeFailure> XattrFile::set(std::string_view name, std::string_view value) {
  const std::string key(name);
  int result = -1;
  do {
    // Flags of 0 create the attribute or replace an existing one.
    result = ::fsetxattr(fd_.get(), key.c_str(), value.data(), value.size(), 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return std::unexpected(failed("fsetxattr", errno));
  return {};
}

std::expected<void, AttributeFailure> XattrFile::remove(std::string_view name) {
  const std::string key(name);
  int result = -1;
  do {
    result = ::fremovexattr(fd_.get(), key.c_str());
  } while (result < 0 && errno == EINTR);
  // Removing an attribute that is not there counts as success, since the result is the same.
  if (result < 0 && errno != ENODATA) return std::unexpected(failed("fremovexattr", errno));
  return {};
}

std::unique_ptr<AttributeFile> metadata_file(const std::string& path) {
  auto opened = shell::shares::open_regular_file(path);
  if (!opened) return nullptr;
  return std::make_unique<XattrFile>(std::move(opened->fd));
}

}  // namespace velmora::history::file_actions
