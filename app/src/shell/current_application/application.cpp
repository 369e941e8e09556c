/*
 * Finds the installed desktop entry in the XDG data folders and either drags it out of the calling
 * window or shows it in the file manager. Both commands accept just the coordinator window and
 * search again on each call, so an entry installed or removed meanwhile is noticed. Each failure
 * becomes one fixed public error.
 */
#include "shell/current_application/application.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "shell/file_opener.h"
#include "shell/shell_state.h"

namespace velmora::shell::current_application {

namespace {

// The order is the precedence: the user's folder comes before the system ones, and the first match
// wins.
std::vector<std::string> data_folders() {
  std::vector<std::string> folders;
  const char* home_data = std::getenv("XDG_DATA_HOME");
  if (home_data != nullptr && home_data[0] == '/') {
    folders.emplace_back(home_data);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::size_t at = 0;
  // With "/a:rel:/b" this keeps "/a" and "/b": relative and empty items are dropped. The last item
  // sets the position to size + 1, which ends the loop.
  while (at <= list.size()) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(at, end - at);
    if (folder.starts_with('/')) folders.push_back(std::move(folder));
    at = end + 1;
  }
  return folders;
}

bool is_regular(const std::string& path) {
  // lstat does not follow links, so a symbolic link at this path is passed over and the search
  // goes on.
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> installed_desktop_entry() {
  for (const auto& folder : data_folders()) {
    std::string path = folder + "/applications/com.velmora.desktop.desktop";
    if (is_regular(path)) return path;
  }
  return std::nullopt;
}

asio::awaitable<DragResult> start_current_application_drag(bridge::CallingWindow window, shell::ShellStatePtr state,
                                                            ApplicationDragOrigin origin) {
  // The origin is tested before the disk is searched, so a bad request costs no file access.
  if (window.label != "coordinator" || !is_usable(origin)) co_return std::unexpected(drag_unavailable());
  auto entry = installed_desktop_entry();
  if (!entry) co_return std::unexpected(drag_unavailable());
  co_return co_await drag_file(state->desktop(), window.label, *entry, origin);
}

std::expected<bridge::Unit, bridge::CommandError> reveal_current_application(bridge::CallingWindow window) {
  const bridge::CommandError failed(bridge::PublicErrorCode::internal,
                                      "The running application could not be shown in the file manager.", true);
  if (window.label != "coordinator") return std::unexpected(failed);
  auto entry = installed_desktop_entry();
  if (!entry || !file_opener::show_in_file_manager(*entry).has_value()) return std::unexpected(failed);
  return bridge::Unit{};
}

}  // namespace velmora::shell::current_application
