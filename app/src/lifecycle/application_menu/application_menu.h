#pragma once
// The application menu: six submenus in one of five languages, with four items
// of our own (check for updates, settings, keyboard shortcuts, diagnostics)
// that open the settings window and are disabled while a recording is active.
//
// The menu is described here as plain data and realised by a MenuShell (GTK in
// the application, a fake in tests). Threads: every function may be called
// from any thread; the shell applies menu changes on the main thread.

#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/app_settings.h"
#include "shell/native_texts.h"

namespace velmora::lifecycle::application_menu {

// The platform's predefined items; the menu gives them their texts only.
enum class StandardItem {
  about,
  services,
  hide,
  hide_others,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  full_screen,
  minimize,
  zoom,
};

struct MenuEntry {
  enum class Kind { own, standard, separator };
  Kind kind = Kind::separator;
  std::string id;  // own items only
  StandardItem standard = StandardItem::about;
  std::string text;
  std::string accelerator;  // "CmdOrCtrl+," or empty
  bool enabled = true;

  bool operator==(const MenuEntry&) const = default;
};

struct Submenu {
  std::string id;
  std::string title;
  std::vector<MenuEntry> entries;
  bool operator==(const Submenu&) const = default;
};

struct AboutMetadata {
  std::string name;
  std::string version;
  std::optional<std::string> legal_notice;
  std::optional<std::string> publisher;  // the only author shown
  bool operator==(const AboutMetadata&) const = default;
};

struct MenuBar {
  std::vector<Submenu> submenus;
  AboutMetadata about;
};

// The identifiers this shell reserves for the Window and Help submenus.
inline constexpr std::string_view kWindowMenuId = "window-menu";
inline constexpr std::string_view kHelpMenuId = "help-menu";

inline constexpr std::array<std::string_view, 4> kOwnItemIds{
    "application-check-for-updates", "application-settings", "application-keyboard-shortcuts",
    "application-diagnostics"};

// The menu for a resolved language; the own items enabled unless recording.
MenuBar describe_menu(shell::NativeLanguage language, const AboutMetadata& about, bool recording_active);

// The text of a standard item in a language (the same Close Window text serves
// the File and the Window submenu).
std::string_view standard_text(StandardItem item, shell::NativeLanguage language);

enum class MenuError { create_failed, install_failed };
const char* message(MenuError error);

// One own item of a realised menu.
class MenuItemHandle {
 public:
  virtual ~MenuItemHandle() = default;
  // Never fails: an item that is gone ignores it.
  virtual void set_enabled(bool enabled) = 0;
};

// The handles of the four own items, in the order of kOwnItemIds.
struct ApplicationMenuItems {
  std::array<std::shared_ptr<MenuItemHandle>, 4> items;
};

// A realised menu bar, not yet installed.
class RealisedMenu {
 public:
  virtual ~RealisedMenu() = default;
};

struct BuiltMenu {
  std::unique_ptr<RealisedMenu> menu;
  ApplicationMenuItems items;
};

class MenuShell {
 public:
  virtual ~MenuShell() = default;
  // Creates the widgets of `bar`; on failure everything created is released.
  virtual std::expected<BuiltMenu, MenuError> realise(const MenuBar& bar) = 0;
  // Makes `menu` the application's menu; the previous one is released.
  virtual std::expected<void, MenuError> install(std::unique_ptr<RealisedMenu> menu) = 0;
};

// The items of the menu installed last by update_application_menu.
class ApplicationMenuStore {
 public:
  void replace(ApplicationMenuItems items);
  // Sets the four items enabled unless `active`, in their order; none held does nothing.
  void set_recording_state(bool active);

 private:
  std::mutex mutex_;
  std::optional<ApplicationMenuItems> items_;  // guarded by mutex_
};

// Reads the system language hint always, then resolves `setting` with it.
std::expected<BuiltMenu, MenuError> build_application_menu_for_language(MenuShell& shell, const AboutMetadata& about,
                                                                       settings::Language setting,
                                                                       bool recording_active);

// Builds the menu for `setting` following the recording state that
// `recording_active` reports (none: not active), hands its items to `store`
// (when there is one) and installs it. A build failure changes nothing; an
// install failure is returned with the store already holding the new items.
std::expected<void, MenuError> update_application_menu(MenuShell& shell, const AboutMetadata& about,
                                                       ApplicationMenuStore* store,
                                                       const std::function<bool()>& recording_active,
                                                       settings::Language setting);

// The `recording-state-changed` listener's step.
void set_application_menu_recording_state(ApplicationMenuStore* store, bool active);

}  // namespace velmora::lifecycle::application_menu
