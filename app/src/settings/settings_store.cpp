/*
 * Loads the settings document at start-up and keeps the copy in memory in step with the file.
 * Loading uses the stored text if it parses and canonicalises, and otherwise sets the file aside
 * and writes defaults. Later saves canonicalise the document, write it and then swap it in, under
 * a turn the caller already holds.
 */
#include "settings/settings_store.h"

#include <cerrno>

#include "core/log.h"
#include "settings/settings_file.h"

namespace velmora::settings {

namespace {

constexpr const char* kSettingsFileName = "settings.json";
constexpr const char* kInvalidSettingsFileName = "settings.invalid.json";

// The document a stored text stands for, or nullopt when the text must be set
// aside. A save folder that no longer exists (an unplugged disk) is no reason to
// throw every other setting away: the document is used without it, and the file
// keeps the folder until the next save.
std::optional<AppSettings> usable_document(std::string_view text) {
  auto read = AppSettings::from_json_text(text);
  if (!read) return std::nullopt;
  auto canonical = canonicalized(*read);
  if (canonical) return std::move(*canonical);
  // A second attempt makes sense only when the save folder is the fault and one is set. The first
  // attempt did not move from `read`, so it is still whole here.
  if (canonical.error() != SettingsError::InvalidSaveDirectory || !read->default_save_directory) return std::nullopt;
  read->default_save_directory.reset();
  canonical = canonicalized(std::move(*read));
  if (!canonical) return std::nullopt;
  core::log::line("settings-save-folder-missing");
  return std::move(*canonical);
}

}  // namespace

std::expected<void, SettingsError> persist_settings(const std::filesystem::path& path, const AppSettings& document) {
  auto text = write_app_settings(document);
  if (!text) return std::unexpected(text.error());
  text->push_back('\n');
  if (!file::write_atomically(path, *text)) return std::unexpected(SettingsError::Filesystem);
  return {};
}

std::expected<std::unique_ptr<SettingsStore>, SettingsError> SettingsStore::load_or_default(
    const std::filesystem::path& config_folder) {
  if (config_folder.empty()) return std::unexpected(SettingsError::Filesystem);
  if (!file::create_folders(config_folder)) return std::unexpected(SettingsError::Filesystem);
  const std::filesystem::path path = config_folder / kSettingsFileName;
  auto stored = file::read_file(path);
  // An existing file that cannot be read stops the start, so its content is not replaced by
  // defaults.
  if (!stored) return std::unexpected(SettingsError::Filesystem);
  if (*stored) {
    if (auto document = usable_document(**stored)) {
      // The constructor is private, so std::make_unique cannot be used.
      return std::unique_ptr<SettingsStore>(new SettingsStore(path, std::move(*document)));
    }
    auto set_aside = file::replace_by_rename(path, config_folder / kInvalidSettingsFileName);
    // ENOENT means the file vanished after it was read, so there is nothing left to keep. Any
    // other failure returns before the defaults could overwrite the file.
    if (!set_aside && set_aside.error().error != ENOENT) return std::unexpected(SettingsError::Filesystem);
    core::log::line("settings-set-aside", {{"file", kInvalidSettingsFileName}});
  }
  AppSettings defaults;
  // Both a first start and a set-aside file arrive here. The defaults must reach the disk before a
  // store exists, so memory never starts out ahead of the file.
  if (auto written = persist_settings(path, defaults); !written) return std::unexpected(written.error());
  return std::unique_ptr<SettingsStore>(new SettingsStore(path, std::move(defaults)));
}

std::expected<AppSettings, SettingsError> SettingsStore::get() {
  auto copy = document_.with_lock([](AppSettings& document) { return document; });
  if (!copy) return std::unexpected(SettingsError::StateUnavailable);
  return std::move(*copy);
}

// The turn is not read; requiring it makes a caller obtain the saving lock first, as only
// begin_saving creates one.
std::expected<AppSettings, SettingsError> SettingsStore::save(AppSettings document, const SavingTurn&) {
  auto canonical = canonicalized(std::move(document));
  if (!canonical) return std::unexpected(canonical.error());
  // Written before the swap, so a failed write leaves the current document as it was.
  if (auto written = persist_settings(path_, *canonical); !written) return std::unexpected(written.error());
  // Copied rather than moved, because the canonical document is also the answer.
  const bool swapped = document_.with_lock([&](AppSettings& current) { current = *canonical; });
  if (!swapped) return std::unexpected(SettingsError::StateUnavailable);
  return std::move(*canonical);
}

}  // namespace velmora::settings
