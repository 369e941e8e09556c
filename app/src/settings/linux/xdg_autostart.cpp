/*
 * Switches launch at login by writing, removing and reading back one desktop entry. enable()
 * builds the text with autostart_entry() and writes it to entry_path(); is_enabled() parses that
 * file again and compares its program with the executable. exec_argument() and exec_program() are
 * the two directions of the same quoting, so a change to one needs a matching change to the other.
 * The folder and executable are fixed at construction, and the state itself lives only in the
 * file.
 */
#include "settings/linux/xdg_autostart.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/log.h"
#include "settings/settings_file.h"

namespace velmora::settings {

namespace {

constexpr const char* kGroup = "Desktop Entry";

// unique_ptr calls its deleter only for a non-null pointer, so this and the deleters below need no
// null check.
struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorDeleter>;

struct CharsDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

struct StrvDeleter {
  void operator()(gchar** list) const { g_strfreev(list); }
};

std::unexpected<LoginItemError> login_item_failure(std::string_view event) {
  core::log::line(event);
  return std::unexpected(LoginItemError::unavailable);
}

// One argument of an Exec line: quoted when it holds a reserved character, with
// the four characters that stay special inside quotes escaped; "%" doubled
// because it starts a field code.
std::string exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  // The whole argument is quoted at the first reserved character found: /opt/my app/v%1 becomes
  // "/opt/my app/v%%1", while /usr/bin/velmora stays bare.
  const bool needs_quotes = argument.find_first_of(kReserved) != std::string_view::npos;
  if (needs_quotes) quoted += '"';
  for (char c : argument) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (needs_quotes) quoted += '"';
  return quoted;
}

// The program an Exec line starts, with quoting and "%%" undone.
std::optional<std::string> exec_program(const char* exec) {
  gchar** argv_raw = nullptr;
  // Empty text and unbalanced quotes make the parse fail, so after success there is at least one
  // argument and argv[0] can be read.
  if (!g_shell_parse_argv(exec, nullptr, &argv_raw, nullptr)) return std::nullopt;
  std::unique_ptr<gchar*, StrvDeleter> argv(argv_raw);
  std::string program;
  for (const char* c = argv.get()[0]; *c != '\0'; ++c) {
    program += *c;
    // Skips the second half of a doubled percent sign: "v%%1" gives "v%1". A single "%" is kept as
    // it is.
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  return program;
}

// A missing key or a value that is not a boolean sets the error and gives false whichever value
// was asked for. An entry without Hidden is therefore not taken as hidden, and one without the
// GNOME key is not taken as switched off.
bool boolean_is(GKeyFile* file, const char* key, bool value) {
  GError* raw = nullptr;
  const gboolean read = g_key_file_get_boolean(file, kGroup, key, &raw);
  OwnedError error(raw);
  return !error && static_cast<bool>(read) == value;
}

}  // namespace

std::filesystem::path autostart_folder_from_environment() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') return std::filesystem::path(config_home) / "autostart";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "") / ".config" / "autostart";
}

std::filesystem::path current_executable() {
  std::error_code error;
  // On failure the result is an empty path, which enable() refuses because it is not absolute.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::string autostart_entry(const std::filesystem::path& executable) {
  KeyFile file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  g_key_file_set_string(file.get(), kGroup, "Name", "Velmora");
  // set_string applies the key-file escapes (a backslash is doubled) on top of
  // the Exec quoting, as the two layers of the format ask.
  g_key_file_set_string(file.get(), kGroup, "Exec", exec_argument(executable.string()).c_str());
  g_key_file_set_string(file.get(), kGroup, "Terminal", "false");
  g_key_file_set_string(file.get(), kGroup, "X-GNOME-Autostart-enabled", "true");
  gsize length = 0;
  // The buffer belongs to the caller and is released with g_free; the string is copied out before
  // that happens.
  std::unique_ptr<gchar, CharsDeleter> data(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(data.get(), length);
}

std::expected<bool, LoginItemError> XdgAutostart::is_enabled() {
  const std::filesystem::path path = entry_path();
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link fails the regular file test below instead
  // of being followed.
  if (::lstat(path.c_str(), &info) != 0) {
    // A missing entry or folder simply means that launch at login is off; other errors leave the
    // state unknown and are reported.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return login_item_failure("autostart-status-failed");
  }
  if (!S_ISREG(info.st_mode)) return false;
  KeyFile file(g_key_file_new());
  GError* raw = nullptr;
  const gboolean loaded = g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &raw);
  OwnedError error(raw);
  if (!loaded) {
    // An entry that is not a key file is not ours; one we cannot read is a failure.
    if (error && error->domain == G_KEY_FILE_ERROR) return false;
    return login_item_failure("autostart-status-failed");
  }
  std::unique_ptr<gchar, CharsDeleter> exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
  if (!exec) return false;
  const auto program = exec_program(exec.get());
  // An entry that starts a copy of the program at another path counts as off. The comparison is of
  // exact text, with no links resolved.
  if (!program || *program != executable_.string()) return false;
  if (boolean_is(file.get(), "Hidden", true)) return false;
  if (boolean_is(file.get(), "X-GNOME-Autostart-enabled", false)) return false;
  return true;
}

std::expected<void, LoginItemError> XdgAutostart::enable() {
  // The session starts the entry from a working folder of its own, so a relative path could not be
  // relied on to find the program.
  if (!executable_.is_absolute()) return login_item_failure("autostart-executable-unknown");
  if (!settings::file::create_folders(folder_)) return std::unexpected(LoginItemError::unavailable);
  // The entry is rewritten whole, so a Hidden=true left by the desktop's startup list disappears
  // and is_enabled() can report true again.
  if (!settings::file::write_atomically(entry_path(), autostart_entry(executable_))) {
    return std::unexpected(LoginItemError::unavailable);
  }
  return {};
}

std::expected<void, LoginItemError> XdgAutostart::disable() {
  if (!settings::file::remove_file(entry_path())) return std::unexpected(LoginItemError::unavailable);
  return {};
}

}  // namespace velmora::settings
