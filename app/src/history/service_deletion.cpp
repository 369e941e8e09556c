// Deletion, pruning and whole-library lookups of the history service. Files are
// removed only inside `assets`, `thumbnails` or an owned root, after looking at
// them without following links, and always before the row: the row is the last
// trace of an item.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "core/try.h"
#include "history/folder_removal.h"
#include "history/path_rules.h"
#include "history/service.h"

namespace velmora::history::service {

using types::HistoryItem;
using types::HistoryKind;

namespace {

// Upper bound of one `delete_many` call; a larger batch is refused whole, not cut short.
constexpr std::size_t kMaxBatch = 500;
constexpr std::uint32_t kPageSize = 100;

std::unexpected<HistoryServiceError> fail(HistoryServiceErrorKind kind) {
  return std::unexpected(HistoryServiceError::of(kind));
}

// Turns a store result into a service result: errors are wrapped as database errors, values are
// moved through. The void case needs its own branch because there is no value to take out.
template <class T>
Result<T> from_store(database::Result<T> r) {
  if (!r) return std::unexpected(HistoryServiceError::database(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// Removes a regular file found at `path`: absent is fine, anything else refuses.
Result<void> remove_regular_file(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(HistoryServiceErrorKind::unsafe_path);
  }
  if (!S_ISREG(st.st_mode)) return fail(HistoryServiceErrorKind::unsafe_path);
  // ENOENT is accepted here too, because the file may vanish between lstat and unlink, and gone is
  // the wanted outcome.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(HistoryServiceErrorKind::filesystem);
  return {};
}

bool media_is_regular_file(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Parent components are refused first, since a path such as `assets/../x` would begin with an
// owned folder and yet lead out of it. The thumbnails folder is not covered; callers test it
// separately.
bool HistoryService::is_owned(std::string_view path) const {
  if (!path_rules::is_absolute(path) || path_rules::has_parent_component(path)) return false;
  if (path_rules::is_inside(assets_dir_, path)) return true;
  for (const auto& root : owned_roots_) {
    if (path_rules::is_inside(root, path)) return true;
  }
  return false;
}

// An absent folder counts as success. This lets the second item of a session be deleted after the
// first took the shared folder away, and lets a half-finished deletion be repeated.
Result<void> HistoryService::remove_owned_folder(const std::string& folder) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return fail(HistoryServiceErrorKind::unsafe_path);
  }
  if (!S_ISDIR(st.st_mode)) return fail(HistoryServiceErrorKind::unsafe_path);
  if (!folder_removal::remove_folder_tree(folder)) return fail(HistoryServiceErrorKind::filesystem);
  return {};
}

// With `delete_file` the item must be managed and its media owned. Without it the media stays, and
// only the thumbnail, the row and an external screenshot's stored project go. A failing step
// returns at once and leaves the row, so the call can be repeated.
Result<void> HistoryService::delete_item(std::string_view id, bool delete_file) {
  HistoryItem item = VELMORA_TRY(from_store(database_->get(id)));

  if (delete_file) {
    if (!item.managed) return fail(HistoryServiceErrorKind::external_deletion_denied);
    if (!is_owned(item.media_path)) return fail(HistoryServiceErrorKind::unsafe_path);

    std::optional<std::string> session_folder;
    // The stored session id becomes a path component, so it must be a canonical UUID. The folder
    // is chosen only if the media lies inside it: root `/r`, session S and media `/r/S/a.mp4` give
    // `/r/S`.
    if (item.source_session_id && types::is_canonical_uuid(*item.source_session_id)) {
      for (const auto& root : owned_roots_) {
        std::string candidate = path_rules::join(root, *item.source_session_id);
        if (path_rules::is_inside(candidate, item.media_path)) {
          session_folder = std::move(candidate);
          break;
        }
      }
    }

    // From the most specific layout to the least: a screenshot's asset folder, then a session
    // folder, then the single file. Both folder cases remove everything inside, not just the
    // media.
    if (auto asset = owned_screenshot_asset(item)) {
      VELMORA_TRY_VOID(remove_owned_folder(*asset));
    } else if (session_folder) {
      VELMORA_TRY_VOID(remove_owned_folder(*session_folder));
    } else {
      VELMORA_TRY_VOID(remove_regular_file(item.media_path));
      if (auto folder = path_rules::parent_of(item.media_path)) ::rmdir(folder->c_str());  // only when empty
    }
  } else if (auto project_folder = owned_external_screenshot_project_asset(item)) {
    VELMORA_TRY_VOID(remove_owned_folder(*project_folder));
  }

  // A thumbnail recorded outside the thumbnails folder is left alone and does not stop the
  // deletion.
  if (item.thumbnail_path && path_rules::is_inside(thumbnails_dir_, *item.thumbnail_path)) {
    VELMORA_TRY_VOID(remove_regular_file(*item.thumbnail_path));
  }
  return from_store(database_->delete_row(item.id));
}

// The batch is checked as a whole before anything is deleted: empty, oversized, malformed or
// repeated ids refuse it. After that each item stands alone, and a failure only puts its id in the
// failed list.
Result<types::HistoryBatchDeleteResult> HistoryService::delete_many(
    std::span<const types::HistoryDeleteRequest> requests) {
  if (requests.empty() || requests.size() > kMaxBatch) return fail(HistoryServiceErrorKind::unsafe_path);
  std::unordered_set<std::string_view> seen;
  for (const auto& request : requests) {
    if (!types::is_canonical_uuid(request.id) || !seen.insert(request.id).second) {
      return fail(HistoryServiceErrorKind::unsafe_path);
    }
  }
  types::HistoryBatchDeleteResult result;
  for (const auto& request : requests) {
    auto& list = delete_item(request.id, request.delete_file) ? result.deleted_ids : result.failed_ids;
    list.push_back(request.id);
  }
  return result;
}

Result<HistoryPruneCounts> HistoryService::prune_older_than(std::int64_t cutoff_ms,
                                                            const std::set<std::string>& protected_sessions) {
  auto items = VELMORA_TRY(all_items());
  auto eligible = [&](const HistoryItem& item) {
    // The cutoff is exclusive: an item created exactly at `cutoff_ms` stays.
    return item.managed && !item.favorite && !item.missing && item.created_at_ms < cutoff_ms;
  };
  // A session stays whole while anything of it stays, an export for instance.
  std::set<std::string> kept_sessions = protected_sessions;
  // A full pass before any deletion, because deleting one item may remove the session folder its
  // siblings share. If a favourite export belongs to session S, S is kept and the old recording of
  // S stays too.
  for (const auto& item : items) {
    if (!eligible(item) && item.source_session_id) kept_sessions.insert(*item.source_session_id);
  }

  HistoryPruneCounts counts;
  for (const auto& item : items) {
    if (!eligible(item)) continue;
    if (item.source_session_id && kept_sessions.contains(*item.source_session_id)) continue;
    if (delete_item(item.id, true)) {
      ++counts.removed;
    } else if (!media_is_regular_file(item.media_path)) {
      ++counts.missing;
    }
  }
  return counts;
}

// Follows the cursor until the store gives none: 250 items arrive as 100, 100 and 50. Callers get
// a complete list in memory, so deleting rows afterwards cannot disturb the paging.
Result<std::vector<HistoryItem>> HistoryService::all_items() {
  std::vector<HistoryItem> items;
  types::HistoryQuery query;
  query.limit = kPageSize;
  for (;;) {
    auto page = VELMORA_TRY(from_store(database_->query(query)));
    for (auto& item : page.items) items.push_back(std::move(item));
    if (!page.next_cursor) return items;
    query.after = std::move(page.next_cursor);
  }
}

Result<std::optional<HistoryItem>> HistoryService::latest_available_screenshot() {
  types::HistoryQuery query;
  query.kind = HistoryKind::screenshot;
  query.limit = kPageSize;
  for (;;) {
    auto page = VELMORA_TRY(from_store(database_->query(query)));
    for (auto& item : page.items) {
      if (!item.missing) return std::optional<HistoryItem>(std::move(item));
    }
    // Stops at the first available item in the store's order; an empty optional means every page
    // was searched, which is not an error.
    if (!page.next_cursor) return std::optional<HistoryItem>{};
    query.after = std::move(page.next_cursor);
  }
}

Result<std::uint64_t> HistoryService::delete_recording_session_metadata(std::string_view session_id) {
  if (!types::is_canonical_uuid(session_id)) return fail(HistoryServiceErrorKind::unsafe_path);
  // The thumbnail paths are collected first, since they are known only from the rows deleted next.
  // Media files are not touched.
  auto items = VELMORA_TRY(all_items());
  std::vector<std::string> thumbnails;
  for (const auto& item : items) {
    if (item.kind == HistoryKind::recording && item.source_session_id == session_id && item.thumbnail_path) {
      thumbnails.push_back(*item.thumbnail_path);
    }
  }
  auto removed = VELMORA_TRY(from_store(database_->delete_recording_session_rows(session_id)));
  // The rows are already gone, so a thumbnail that cannot be removed does not turn the result into
  // a failure.
  for (const auto& thumbnail : thumbnails) {
    if (path_rules::is_inside(thumbnails_dir_, thumbnail)) (void)remove_regular_file(thumbnail);
  }
  return removed;
}

// True only if the session has at least one recording and the media of every one is absent. A
// session without recordings answers false.
Result<bool> HistoryService::recording_session_media_is_missing(std::string_view session_id) {
  if (!types::is_canonical_uuid(session_id)) return fail(HistoryServiceErrorKind::unsafe_path);
  auto items = VELMORA_TRY(all_items());
  bool any = false;
  for (const auto& item : items) {
    if (item.kind != HistoryKind::recording || item.source_session_id != session_id) continue;
    any = true;
    struct stat st{};
    // Only ENOENT proves absence. Another error, such as a denied permission, counts as present,
    // so media is not reported lost on a guess.
    if (::lstat(item.media_path.c_str(), &st) == 0 || errno != ENOENT) return false;
  }
  return any;
}

}  // namespace velmora::history::service
