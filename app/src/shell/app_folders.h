#pragma once
// The application's configuration, data and cache folders, after the XDG base
// directory rules, each named by the bundle identifier.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::shell {

struct AppFolders {
  std::string config;
  std::string data;
  std::string cache;
  bool operator==(const AppFolders&) const = default;
};

enum class AppFoldersError {
  no_home,        // neither HOME nor an absolute XDG variable names a folder
  create_failed,  // a folder could not be created or made private
};

const char* message(AppFoldersError error);

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME when set to an absolute path
// (the rules say a relative one is to be ignored), else ~/.config, ~/.local/share
// and ~/.cache.
std::expected<AppFolders, AppFoldersError> resolve_app_folders(const EnvLookup& env, std::string_view identifier);

// Reads the process environment.
std::optional<std::string> process_env(std::string_view name);

namespace blocking {

// Creates each folder (and missing parents) and sets the application's own folders
// to 0700, also when they existed with a wider mode: captures and history inside
// stay private to the user.
std::expected<void, AppFoldersError> create_app_folders(const AppFolders& folders);

}  // namespace blocking
}  // namespace velmora::shell
