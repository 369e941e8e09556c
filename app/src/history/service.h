#pragma once
// HistoryService: the capture history's library. It owns the history folder
// (history.sqlite3, `assets`, `thumbnails`), decides which media files belong to
// the library (managed) and which it only refers to (external), files every
// finished result as one HistoryItem, and deletes and prunes items with the
// files it owns.
//
// Threads: every operation blocks on files and the store; commands call them on
// the blocking pool, never on the GTK main thread. The service holds no lock of
// its own; the store serialises every row access.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "history/database.h"
#include "history/screenshot_project.h"
#include "history/types.h"

namespace velmora::history::service {

enum class HistoryServiceErrorKind { database, unsafe_path, external_deletion_denied, filesystem };

struct HistoryServiceError {
  HistoryServiceErrorKind kind;
  std::optional<database::HistoryError> cause;  // database only

  static HistoryServiceError of(HistoryServiceErrorKind kind) { return {kind, std::nullopt}; }
  static HistoryServiceError database(database::HistoryError cause) {
    return {HistoryServiceErrorKind::database, std::move(cause)};
  }
  // The display text ("history database failed", ...); never shown to the user.
  std::string message() const;
};

template <class T>
using Result = std::expected<T, HistoryServiceError>;

// The one conversion every history command uses: a CommandError in its wire
// form, always recoverable, never naming a path.
core::json::Json to_command_error(const HistoryServiceError& error);

// The image before annotation and the project's JSON text, as the editor gave them.
struct ProjectInput {
  std::string source_image_path;
  std::string project_json;
};

struct ScreenshotProjectFiles {
  std::string source_image_path;
  screenshot_project::ScreenshotEditProject project;
};

struct HistoryPruneCounts {
  std::uint64_t removed = 0;
  std::uint64_t missing = 0;
  bool operator==(const HistoryPruneCounts&) const = default;
};

// Everything `record_existing` files; "given" values of the entries.
struct FilingRequest {
  std::string id{};
  types::HistoryKind kind = types::HistoryKind::screenshot;
  std::string media_path{};
  types::HistoryMimeType mime_type = types::HistoryMimeType::png;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::optional<std::uint64_t> duration_ms{};
  std::optional<std::uint64_t> thumbnail_time_ms{};
  bool managed = false;
  std::optional<std::string> source_session_id{};
  std::optional<std::string> edit_project_path{};
};

// Absolute, no ".." component, and without following a final link a regular
// file that is not empty; else `UnsafePath`.
Result<void> validate_regular_file(const std::string& path);

// The core atomic writer, with its failures as this service's errors.
Result<void> copy_atomically(const std::string& source, const std::string& destination);
Result<void> write_atomically(std::span<const std::byte> bytes, const std::string& destination);

// The start-up maintenance's cut-off for the `retentionDays` setting: none for
// 0 (keep forever) and for values the setting does not offer.
std::optional<std::int64_t> retention_cutoff_ms(std::uint32_t retention_days, std::int64_t now_ms);

class HistoryService {
 public:
  // Creates the root, `assets` and `thumbnails` (owner-only), then opens the store.
  static Result<HistoryService> new_with_owned_roots(const std::string& root, std::vector<std::string> owned_roots);
  // The same over a store of the caller's (tests put a failing one here).
  static Result<HistoryService> with_store(const std::string& root, std::vector<std::string> owned_roots,
                                           std::unique_ptr<database::HistoryStore> store);

  // The application's library: `history` in the data folder, with the data
  // folder's `recordings` as the one owned root.
  static Result<HistoryService> open_application_library(const std::string& data_folder);

  // Filing (the one path by which an item enters or is refreshed).
  Result<types::HistoryItem> record_existing(const FilingRequest& request);
  Result<types::HistoryItem> record_external_screenshot(const std::string& path, types::HistoryMimeType mime,
                                                        std::uint32_t width, std::uint32_t height);
  Result<types::HistoryItem> record_recording(const std::string& media_path, std::uint64_t duration_ms,
                                              std::uint32_t width, std::uint32_t height,
                                              const std::string& session_id);
  Result<types::HistoryItem> record_video_export(const std::string& media_path, std::uint64_t duration_ms,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const std::string& session_id, const std::string& edit_project_path,
                                                 std::optional<std::uint64_t> thumbnail_time_ms);
  Result<types::HistoryItem> record_gif_export(const std::string& media_path, std::uint64_t duration_ms,
                                               std::uint32_t width, std::uint32_t height,
                                               const std::string& session_id, const std::string& edit_project_path);

  Result<std::string> thumbnail_output_path(std::string_view id) const;
  Result<types::HistoryItem> attach_thumbnail(std::string_view id, const std::string& thumbnail_path);

  // Screenshot assets and edit projects.
  Result<types::HistoryItem> archive_screenshot(const std::string& image_path, types::HistoryMimeType mime,
                                                std::uint32_t width, std::uint32_t height,
                                                const std::optional<ProjectInput>& project);
  Result<types::HistoryItem> record_external_screenshot_project(const std::string& path, types::HistoryMimeType mime,
                                                                std::uint32_t width, std::uint32_t height,
                                                                const ProjectInput& project);
  std::optional<std::string> owned_screenshot_asset(const types::HistoryItem& item) const;
  std::optional<std::string> owned_external_screenshot_project_asset(const types::HistoryItem& item) const;
  std::optional<ScreenshotProjectFiles> screenshot_project_files(const types::HistoryItem& item) const;

  // Deletion, pruning and lookups.
  Result<void> delete_item(std::string_view id, bool delete_file);
  Result<types::HistoryBatchDeleteResult> delete_many(std::span<const types::HistoryDeleteRequest> requests);
  Result<HistoryPruneCounts> prune_older_than(std::int64_t cutoff_ms, const std::set<std::string>& protected_sessions);
  Result<std::vector<types::HistoryItem>> all_items();
  Result<std::optional<types::HistoryItem>> latest_available_screenshot();
  Result<std::uint64_t> delete_recording_session_metadata(std::string_view session_id);
  Result<bool> recording_session_media_is_missing(std::string_view session_id);

  const std::string& assets_dir() const { return assets_dir_; }
  const std::string& thumbnails_dir() const { return thumbnails_dir_; }
  database::HistoryStore& database() { return *database_; }

 private:
  HistoryService(std::string assets_dir, std::string thumbnails_dir, std::vector<std::string> owned_roots,
                 std::unique_ptr<database::HistoryStore> store)
      : assets_dir_(std::move(assets_dir)),
        thumbnails_dir_(std::move(thumbnails_dir)),
        owned_roots_(std::move(owned_roots)),
        database_(std::move(store)) {}

  bool is_owned(std::string_view path) const;
  Result<void> remove_owned_folder(const std::string& folder);

  std::string assets_dir_;
  std::string thumbnails_dir_;
  std::vector<std::string> owned_roots_;
  std::unique_ptr<database::HistoryStore> database_;
};

}  // namespace velmora::history::service
