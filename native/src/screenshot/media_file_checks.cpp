/*
 * Checks and reads files by path without following a link in the last component, and takes names
 * and extensions from path text. The two functions that read open the file first and judge what
 * they opened, looping because a read may return fewer bytes than asked for.
 */
#include "screenshot/media_file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/unique_fd.h"

namespace velmora::native::screenshot::blocking {
namespace {

// Repeats a read that a signal interrupted before any byte came; 0 still means end of file and a
// negative result a real error.
ssize_t read_retrying(int fd, char* into, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, into, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

std::optional<std::uint64_t> regular_file_size(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> read_regular_file(const std::string& path, std::uint64_t min, std::uint64_t max) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG check below
  // then refuses it.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  // Asks the descriptor, not the path, so the type and size belong to the file being read even if
  // the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < min || size > max) return std::nullopt;
  std::string bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = read_retrying(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got <= 0) return std::nullopt;  // shrank while being read
    have += static_cast<std::size_t>(got);
  }
  return bytes;
}

bool has_mp4_signature(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return false;
  char head[12];
  std::size_t have = 0;
  while (have < sizeof head) {
    const ssize_t got = read_retrying(fd.get(), head + have, sizeof head - have);
    // Leaves the loop instead of failing, since a file of 8 to 11 bytes can still be judged.
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have >= 8 && std::string_view(head + 4, 4) == "ftyp";
}

}  // namespace velmora::native::screenshot::blocking

namespace velmora::native::screenshot {

std::string_view file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lowercase_extension(std::string_view path) {
  const std::string_view name = file_name(path);
  // Searching the name alone keeps a folder's dot out: "a.b/c" has no extension, while "a.b/c.PNG"
  // gives "png".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

}  // namespace velmora::native::screenshot
