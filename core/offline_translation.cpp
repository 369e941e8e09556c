/*
 * Looks up a program along PATH and lists translation modes by the file names in a data folder,
 * without starting any process. An unset PATH or an unreadable folder gives an empty answer rather
 * than an exception.
 */
#include "core/offline_translation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace velmora::core::offline_translation {
namespace {

namespace fs = std::filesystem;

// Longer file names are not a language pair's mode.
constexpr std::size_t kMaxModeName = 256;

}  // namespace

std::optional<std::string> program_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view folders = path;
  while (true) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // An empty or relative entry would depend on the working directory, so it is skipped.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat st {};
      // The regular file test matters because folders usually pass the X_OK check as well.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    // Tested only after the folder was tried, so the last entry, which no colon follows, still
    // counts.
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

std::set<std::string> installed_modes(const std::string& program) {
  std::set<std::string> modes;
  if (program.empty()) return modes;
  std::error_code error;
  const char* configured = std::getenv("APERTIUM_DATADIR");
  fs::path data = configured != nullptr && *configured != '\0' ? fs::path(configured) : fs::path();
  if (data.empty()) {
    // Through links such as /bin -> usr/bin to the folder it was installed in.
    const fs::path resolved = fs::weakly_canonical(program, error);
    if (error) return modes;
    // For example, /usr/bin/apertium leads to /usr/share/apertium.
    data = resolved.parent_path().parent_path() / "share" / "apertium";
  }
  // An error while stepping ends the loop and keeps the modes found so far; a missing folder gives
  // none.
  for (fs::directory_iterator it(data / "modes", error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() == ".mode" && file.stem().string().size() < kMaxModeName) modes.emplace(file.stem().string());
  }
  return modes;
}

}  // namespace velmora::core::offline_translation
