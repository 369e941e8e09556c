/*
 * Works out the three application folders from environment values, and separately creates them on
 * disk. resolve_app_folders touches no files and reads variables only through the lookup it is
 * given, which process_env can serve. create_app_folders then takes the resulting paths and stops
 * at the first folder that fails, leaving those already made in place.
 */
#include "shell/app_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "core/log.h"

namespace velmora::shell {

const char* message(AppFoldersError error) {
  switch (error) {
    case AppFoldersError::no_home: return "The home folder is not set.";
    case AppFoldersError::create_failed: return "The application's folders could not be created.";
  }
  return "The application's folders could not be created.";
}

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::expected<AppFolders, AppFoldersError> resolve_app_folders(const EnvLookup& env, std::string_view identifier) {
  auto home = env("HOME");
  auto base = [&](std::string_view variable, std::string_view fallback) -> std::optional<std::string> {
    // An unset, empty or relative value falls through to the home folder. HOME therefore matters
    // only when at least one of the three variables gives no absolute path.
    if (auto value = env(variable); value && !value->empty() && value->front() == '/') return *value;
    if (!home || home->empty() || home->front() != '/') return std::nullopt;
    std::string h = *home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // With HOME set to "/" this gives "/.config" instead of "//.config".
    return h == "/" ? "/" + std::string(fallback) : h + "/" + std::string(fallback);
  };
  // Trailing slashes go first, so "/data/" and "/data" both lead to "/data/" plus the identifier.
  auto join = [&](std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + (folder == "/" ? "" : "/") + std::string(identifier);
  };
  auto config = base("XDG_CONFIG_HOME", ".config");
  auto data = base("XDG_DATA_HOME", ".local/share");
  auto cache = base("XDG_CACHE_HOME", ".cache");
  if (!config || !data || !cache) return std::unexpected(AppFoldersError::no_home);
  return AppFolders{join(*config), join(*data), join(*cache)};
}

namespace blocking {
namespace {

bool make_folder(const std::string& path, mode_t mode) {
  // An existing path counts as success only if it is a folder. stat follows symbolic links, so a
  // link to a folder is accepted too.
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

bool make_parents(const std::string& path) {
  // Starts at 1 to skip the root. For "/a/b/c" it makes "/a" and "/a/b"; the last part is left to
  // the caller.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // Parents like ~/.local/share follow the XDG rule for base folders: 0700 when we create them.
    if (!make_folder(path.substr(0, slash), 0700)) return false;
  }
  return true;
}

}  // namespace

std::expected<void, AppFoldersError> create_app_folders(const AppFolders& folders) {
  for (const std::string* folder : {&folders.config, &folders.data, &folders.cache}) {
    // mkdir does not change the mode of a folder that already exists, hence the chmod. Existing
    // parents keep their mode.
    if (!make_parents(*folder) || !make_folder(*folder, 0700) || ::chmod(folder->c_str(), 0700) != 0) {
      core::log::line("app-folder-failed", {{"path", *folder}, {"errno", std::to_string(errno)}});
      return std::unexpected(AppFoldersError::create_failed);
    }
  }
  return {};
}

}  // namespace blocking
}  // namespace velmora::shell
