/*
 * Finds the temporary folder through GLib and asks statvfs how much room is left on a folder's
 * volume.
 */
#include "recording/linux/temporary_volume.h"

#include <glib.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace velmora::recording::linux {

std::string temporary_folder() { return g_get_tmp_dir(); }

std::optional<std::uint64_t> blocking::available_bytes(const std::string& folder) {
  struct statvfs st{};
  int rc;
  do {
    rc = ::statvfs(folder.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  const std::uint64_t blocks = st.f_bavail;
  const std::uint64_t size = st.f_frsize;
  // Dividing first detects a product past 64 bits before it wraps; the zero test keeps the
  // division defined.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
    return std::numeric_limits<std::uint64_t>::max();
  return blocks * size;
}

}  // namespace velmora::recording::linux
