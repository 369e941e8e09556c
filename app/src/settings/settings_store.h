#pragma once
// The one current settings document, kept in memory and in settings.json.
//
// Thread ownership: any thread. The document sits behind its own lock, held only
// to copy or swap it; files are written outside it. Saves are serialised by a
// second lock that a caller holds across a whole save (applying the document to
// the system, writing the file, swapping it in), so that two saves never
// interleave and settings.json and memory always hold the same document.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>

#include "settings/app_settings.h"
#include "settings/poisonable_mutex.h"
#include "settings/settings_error.h"

namespace velmora::settings {

// Proof that the caller holds the store's saving lock.
class SavingTurn {
 public:
  SavingTurn(SavingTurn&&) = default;

 private:
  friend class SettingsStore;
  explicit SavingTurn(std::mutex& m) : lock_(m) {}
  std::unique_lock<std::mutex> lock_;
};

class SettingsStore {
 public:
  // Opens settings.json in `config_folder` (created 0700 when missing). A file
  // that does not read or does not validate is moved to settings.invalid.json
  // and the defaults are written, except that a save folder that has gone away
  // only drops that one setting and leaves the file alone until the next save.
  // Fails with Filesystem or Encoding; the application cannot start then.
  static std::expected<std::unique_ptr<SettingsStore>, SettingsError> load_or_default(
      const std::filesystem::path& config_folder);

  // A copy of the current document, or StateUnavailable.
  std::expected<AppSettings, SettingsError> get();

  // Takes the saving lock; blocks while another save runs.
  SavingTurn begin_saving() { return SavingTurn(saving_); }

  // Canonicalises `document`, writes it, then makes it current; answers the
  // canonical document. Memory is unchanged on every failure.
  std::expected<AppSettings, SettingsError> save(AppSettings document, const SavingTurn& turn);

  const std::filesystem::path& path() const { return path_; }

 private:
  SettingsStore(std::filesystem::path path, AppSettings document)
      : path_(std::move(path)), document_(std::move(document)) {}

  const std::filesystem::path path_;
  std::mutex saving_;
  PoisonableMutex<AppSettings> document_;
};

// Writes `document` to `path` as its compact JSON text and one line feed,
// atomically and synced. Encoding or Filesystem.
std::expected<void, SettingsError> persist_settings(const std::filesystem::path& path, const AppSettings& document);

}  // namespace velmora::settings
