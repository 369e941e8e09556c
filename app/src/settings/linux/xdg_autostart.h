#pragma once
// Launch at login on the Linux desktop: an XDG autostart entry velmora.desktop in
// the user's autostart folder, which every XDG-compliant session starts at login.

#include <filesystem>
#include <string>

#include "settings/login_item.h"

namespace velmora::settings {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not
// an absolute path.
std::filesystem::path autostart_folder_from_environment();

// The absolute path of the running executable.
std::filesystem::path current_executable();

// The text of the entry that starts `executable`.
std::string autostart_entry(const std::filesystem::path& executable);

class XdgAutostart final : public LaunchAtLoginFacility {
 public:
  XdgAutostart(std::filesystem::path folder, std::filesystem::path executable)
      : folder_(std::move(folder)), executable_(std::move(executable)) {}

  // Enabled means our entry is a regular file (not a link) that starts this
  // executable and that the desktop's startup list has not switched off
  // (Hidden=true or X-GNOME-Autostart-enabled=false).
  std::expected<bool, LoginItemError> is_enabled() override;
  std::expected<void, LoginItemError> enable() override;
  // Removes the entry; one that is already gone counts as removed.
  std::expected<void, LoginItemError> disable() override;

  std::filesystem::path entry_path() const { return folder_ / "velmora.desktop"; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path executable_;
};

}  // namespace velmora::settings
