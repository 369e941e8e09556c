/*
 * Files finished captures and exports as rows in a history store and keeps the folders around that
 * store. Opening creates the root, its assets and thumbnails folders and then the database, and
 * hands back a service that owns the store. The recording and export entry points each build a
 * FilingRequest and pass it to record_existing, which checks the file, looks its path up and
 * either makes a new item or refreshes the stored one. A thumbnail comes afterwards: the caller
 * asks for its output path, writes the image there and then attaches it. Store failures and path
 * or file failures all travel back as HistoryServiceError, which to_command_error turns into the
 * reply for a command.
 */
#include "history/service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>

#include "core/atomic_write.h"
#include "core/try.h"
#include "core/uuid.h"
#include "history/command_errors.h"
#include "history/path_rules.h"
#include "history/title.h"
#include "core/unicode_text.h"

namespace velmora::history::service {

using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;

namespace {

// Counted in Unicode scalar values, not bytes, so a title of 240 characters can take up to 960
// bytes in UTF-8.
constexpr std::size_t kMaxTitleCharacters = 240;

// Returns a bare std::unexpected, which converts to Result<T> for whichever T the calling function
// returns, so one helper serves them all.
std::unexpected<HistoryServiceError> fail(HistoryServiceErrorKind kind) {
  return std::unexpected(HistoryServiceError::of(kind));
}
std::unexpected<HistoryServiceError> unsafe() { return fail(HistoryServiceErrorKind::unsafe_path); }
std::unexpected<HistoryServiceError> filesystem() { return fail(HistoryServiceErrorKind::filesystem); }

// Carries a store result over into this service's error type, keeping the store's own error as the
// cause. The void case needs its own branch because there is no value to move out.
template <class T>
Result<T> from_store(database::Result<T> r) {
  if (!r) return std::unexpected(HistoryServiceError::database(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// Wall-clock milliseconds since the Unix epoch. The system clock can be set back, so later calls
// may give smaller values.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Creates `folder` (and, with `parents`, its missing ancestors) owner-only; an
// existing folder is fine, anything else in its place is not.
bool ensure_private_folder(const std::string& folder, bool parents) {
  // Works from the top down by recursion: each missing ancestor is made before its child, and the
  // climb stops at "/" or where there is no parent. Without `parents`, a missing parent makes the
  // mkdir below fail.
  if (parents) {
    auto parent = path_rules::parent_of(folder);
    if (parent && *parent != "/" && !ensure_private_folder(*parent, true)) return false;
  }
  // Tries to create first and examines the failure afterwards, so a folder made by another process
  // in the meantime still counts as success. The 0700 mode applies to folders created here; an
  // existing one keeps its permissions.
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st{};
  // EEXIST is also reported for a plain file. stat follows links, so a link that leads to a folder
  // is accepted.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file name used as a title: Linux allows 255 bytes, the library 240
// characters, so a longer name is cut at a character boundary before its
// extension rather than refused.
std::optional<std::string> file_name_title(std::string_view name) {
  // A name that cannot be counted gives no title, and neither does an empty one; record_existing
  // then refuses the file.
  auto count = core::unicode_text::scalar_count(name);
  if (name.empty() || !count) return std::nullopt;
  if (*count <= kMaxTitleCharacters) return std::string(name);

  // A dot in first place marks a hidden file, not an extension, so ".bashrc" is all stem.
  auto dot = name.rfind('.');
  std::string_view extension = (dot == std::string_view::npos || dot == 0) ? std::string_view() : name.substr(dot);
  // Dereferenced without a check because the whole name was counted above and the cut falls just
  // before an ASCII dot, so no character is split.
  std::size_t extension_chars = *core::unicode_text::scalar_count(extension);
  // An extension this long would leave no room for the stem, so it is treated as part of the name
  // and cut with it.
  if (extension_chars >= kMaxTitleCharacters) extension = {}, extension_chars = 0;
  std::string_view stem = name.substr(0, name.size() - extension.size());

  // For a 250-character name ending in ".mp4", the extension takes 4 characters, 236 are kept from
  // the stem, and the title comes to exactly 240.
  std::size_t keep = kMaxTitleCharacters - extension_chars;
  std::size_t bytes = 0;
  for (std::size_t chars = 0; chars < keep && bytes < stem.size(); ++chars) {
    // Steps over one lead byte, then over the continuation bytes (binary 10xxxxxx) that belong to
    // it. An "é" stored as C3 A9 therefore moves `bytes` by two but `chars` by one.
    ++bytes;
    while (bytes < stem.size() && (static_cast<unsigned char>(stem[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return std::string(stem.substr(0, bytes)) + std::string(extension);
}

// The kind of thing at `path`, looked at without following a final link.
enum class Presence { absent, regular, folder, other, unreadable };

// Only ENOENT counts as absent. Other lstat failures, such as a denied folder, give `unreadable`,
// so a caller cannot mistake "could not look" for "nothing there". A symbolic link comes back as
// `other`.
Presence look_at(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Presence::absent : Presence::unreadable;
  if (S_ISREG(st.st_mode)) return Presence::regular;
  if (S_ISDIR(st.st_mode)) return Presence::folder;
  return Presence::other;
}

}  // namespace

// ---- Errors -------------------------------------------------------------------

std::string HistoryServiceError::message() const {
  switch (kind) {
    case HistoryServiceErrorKind::database: return "history database failed";
    case HistoryServiceErrorKind::unsafe_path: return "history file path is unsafe";
    case HistoryServiceErrorKind::external_deletion_denied:
      return "external history files cannot be deleted by this action";
    case HistoryServiceErrorKind::filesystem: return "history file operation failed";
  }
  // Reached only if `kind` holds a value outside the enumerators. With no default in the switch,
  // the compiler can warn when a new kind is not handled.
  return "history file operation failed";
}

// Database and filesystem failures share one reply, so the front end cannot tell them apart; the
// two path-related kinds share a code and differ in their text.
core::json::Json to_command_error(const HistoryServiceError& error) {
  switch (error.kind) {
    case HistoryServiceErrorKind::database:
    case HistoryServiceErrorKind::filesystem: return command_errors::local_history_unavailable();
    case HistoryServiceErrorKind::unsafe_path:
      return command_errors::command_error("historyUnavailable", "The history file is missing or unsafe.", true);
    case HistoryServiceErrorKind::external_deletion_denied:
      return command_errors::command_error("historyUnavailable",
                                           "External files can only be unlinked from history.", true);
  }
  return command_errors::local_history_unavailable();
}

// ---- Files --------------------------------------------------------------------

Result<void> validate_regular_file(const std::string& path) {
  if (!path_rules::is_absolute(path) || path_rules::has_parent_component(path)) return unsafe();
  struct stat st{};
  // lstat describes the link itself, so a symbolic link fails the regular-file test even when its
  // target would pass.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return unsafe();
  return {};
}

// A destination whose parent folder does not exist counts as a bad path; every other failure of
// the writer is a filesystem error. write_atomically draws the same line.
Result<void> copy_atomically(const std::string& source, const std::string& destination) {
  auto copied = core::atomic_write::copy_file(source, destination);
  if (!copied) {
    return copied.error() == core::atomic_write::AtomicWriteError::no_parent_folder ? unsafe() : filesystem();
  }
  return {};
}

Result<void> write_atomically(std::span<const std::byte> bytes, const std::string& destination) {
  auto written = core::atomic_write::write_file(destination, bytes);
  if (!written) {
    return written.error() == core::atomic_write::AtomicWriteError::no_parent_folder ? unsafe() : filesystem();
  }
  return {};
}

// The spans are days in milliseconds: 7 × 86,400,000 = 604,800,000. With a setting of 7 and `now`
// at 1,000,000,000, the cut-off is 395,200,000.
std::optional<std::int64_t> retention_cutoff_ms(std::uint32_t retention_days, std::int64_t now) {
  std::int64_t span = 0;
  switch (retention_days) {
    case 7: span = 604'800'000; break;
    case 30: span = 2'592'000'000; break;
    case 90: span = 7'776'000'000; break;
    case 365: span = 31'536'000'000; break;
    default: return std::nullopt;  // 0 keeps forever
  }
  std::int64_t cutoff = 0;
  // The span is positive, so the subtraction can only overflow downwards, and the smallest value
  // is the right clamp.
  if (__builtin_sub_overflow(now, span, &cutoff)) return std::numeric_limits<std::int64_t>::min();
  return cutoff;
}

// ---- Opening --------------------------------------------------------------------

namespace {

// The root with its missing parents, then `assets` and `thumbnails` inside it.
bool create_library_folders(const std::string& root) {
  // The root has to come first, because the two inner folders are made without their parents. The
  // first failure stops the chain.
  return ensure_private_folder(root, true) && ensure_private_folder(path_rules::join(root, "assets"), false) &&
         ensure_private_folder(path_rules::join(root, "thumbnails"), false);
}

}  // namespace

Result<HistoryService> HistoryService::with_store(const std::string& root, std::vector<std::string> owned_roots,
                                                  std::unique_ptr<database::HistoryStore> store) {
  if (!create_library_folders(root)) return filesystem();
  return HistoryService(path_rules::join(root, "assets"), path_rules::join(root, "thumbnails"),
                        std::move(owned_roots), std::move(store));
}

Result<HistoryService> HistoryService::new_with_owned_roots(const std::string& root,
                                                            std::vector<std::string> owned_roots) {
  // The folders must exist before the store opens, since SQLite creates a database file but not
  // the folder it sits in. with_store repeats this step, which does no harm because existing
  // folders pass.
  if (!create_library_folders(root)) return filesystem();
  auto store = VELMORA_TRY(from_store(database::HistoryDatabase::open(path_rules::join(root, "history.sqlite3"))));
  return with_store(root, std::move(owned_roots), std::move(store));
}

Result<HistoryService> HistoryService::open_application_library(const std::string& data_folder) {
  return new_with_owned_roots(path_rules::join(data_folder, "history"), {path_rules::join(data_folder, "recordings")});
}

// ---- Filing -----------------------------------------------------------------------

Result<HistoryItem> HistoryService::record_existing(const FilingRequest& r) {
  VELMORA_TRY_VOID(validate_regular_file(r.media_path));
  // The library stores paths as UTF-8 text; the store would refuse the lookup
  // of any other path as a database failure.
  if (!core::unicode_text::is_valid_utf8(r.media_path)) return unsafe();
  struct stat st{};
  if (::stat(r.media_path.c_str(), &st) != 0) return filesystem();
  // The media path is the key that decides between a new item and a refresh. A store failure ends
  // the filing here, so it is not taken for "not filed yet".
  auto stored = VELMORA_TRY(from_store(database_->find_by_media_path(r.media_path)));

  HistoryItem item;
  if (!stored) {
    item.id = r.id;
    item.created_at_ms = now_ms();
    // Managed files are titled from their creation time and type, external ones from their own
    // file name.
    if (r.managed) {
      auto title = title::managed_history_title(item.created_at_ms, r.mime_type);
      if (!title) return filesystem();
      item.title = std::move(*title);
    } else {
      auto title = file_name_title(path_rules::file_name_of(r.media_path));
      if (!title) return unsafe();
      item.title = std::move(*title);
    }
  } else {
    // A refresh may not change what an item is. If a path is filed as an MP4 export, filing a GIF
    // under the same path is refused and the row stays as it was.
    if (stored->kind != r.kind || stored->mime_type != r.mime_type || stored->managed != r.managed) return unsafe();
    // The stored identity wins: the id in the request is dropped, and the creation time, title and
    // favourite mark survive a new export to the same path.
    item.id = stored->id;
    item.created_at_ms = stored->created_at_ms;
    item.title = stored->title;
    item.favorite = stored->favorite;
    if (r.kind == HistoryKind::screenshot) {
      item.thumbnail_path = stored->thumbnail_path;
    } else if (stored->thumbnail_path) {
      // A new recording or export needs a new frame: the old thumbnail goes.
      auto expected = VELMORA_TRY(thumbnail_output_path(stored->id));
      // The unlink below may only touch the file this service derives from the item's id, so a row
      // naming any other path stops the filing before anything is deleted.
      if (*stored->thumbnail_path != expected) return unsafe();
      // An already missing thumbnail is fine, which also lets a filing be repeated if it failed
      // after the unlink. A link, a folder or an unreadable entry is refused. The item's thumbnail
      // path stays empty until attach_thumbnail sets it.
      switch (look_at(expected)) {
        case Presence::absent: break;
        case Presence::regular:
          if (::unlink(expected.c_str()) != 0) return filesystem();
          break;
        default: return unsafe();
      }
    }
  }
  // From here on the request replaces the stored values, so an optional field left unset in the
  // request clears what the row held before.
  item.kind = r.kind;
  item.media_path = r.media_path;
  item.mime_type = r.mime_type;
  item.width_pixels = r.width_pixels;
  item.height_pixels = r.height_pixels;
  item.duration_ms = r.duration_ms;
  item.thumbnail_time_ms = r.thumbnail_time_ms;
  // The size is taken from the file on disk, not from the caller.
  item.size_bytes = static_cast<std::uint64_t>(st.st_size);
  item.managed = r.managed;
  item.missing = false;
  item.source_session_id = r.source_session_id;
  item.edit_project_path = r.edit_project_path;

  // The write comes last, so a refused check leaves the row untouched. The returned item is the
  // one built here, not one read back from the store.
  VELMORA_TRY_VOID(from_store(database_->upsert(item)));
  return item;
}

Result<HistoryItem> HistoryService::record_external_screenshot(const std::string& path, HistoryMimeType mime,
                                                               std::uint32_t width, std::uint32_t height) {
  // Only still-image types are let through, because the request below is always filed as a
  // screenshot.
  if (mime != HistoryMimeType::png && mime != HistoryMimeType::jpeg) return unsafe();
  // `managed` keeps its default of false, which makes the item external. The new id is used only
  // when the path has no row yet.
  return record_existing(FilingRequest{.id = core::Uuid::v4().to_string(),
                                       .kind = HistoryKind::screenshot,
                                       .media_path = path,
                                       .mime_type = mime,
                                       .width_pixels = width,
                                       .height_pixels = height});
}

Result<HistoryItem> HistoryService::record_recording(const std::string& media_path, std::uint64_t duration_ms,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const std::string& session_id) {
  // The edit project is expected beside the media: "/r/s1/a.mp4" gives "/r/s1/edit-project.json".
  // The path is only recorded; nothing here checks that the file exists.
  auto folder = path_rules::parent_of(media_path);
  if (!folder) return unsafe();
  return record_existing(FilingRequest{.id = core::Uuid::v4().to_string(),
                                       .kind = HistoryKind::recording,
                                       .media_path = media_path,
                                       .mime_type = HistoryMimeType::mp4,
                                       .width_pixels = width,
                                       .height_pixels = height,
                                       .duration_ms = duration_ms,
                                       .managed = true,
                                       .source_session_id = session_id,
                                       .edit_project_path = path_rules::join(*folder, "edit-project.json")});
}

// Exports are filed as external, unlike recordings, but keep the session and edit project they
// came from.
Result<HistoryItem> HistoryService::record_video_export(const std::string& media_path, std::uint64_t duration_ms,
                                                        std::uint32_t width, std::uint32_t height,
                                                        const std::string& session_id,
                                                        const std::string& edit_project_path,
                                                        std::optional<std::uint64_t> thumbnail_time_ms) {
  return record_existing(FilingRequest{.id = core::Uuid::v4().to_string(),
                                       .kind = HistoryKind::video_export,
                                       .media_path = media_path,
                                       .mime_type = HistoryMimeType::mp4,
                                       .width_pixels = width,
                                       .height_pixels = height,
                                       .duration_ms = duration_ms,
                                       .thumbnail_time_ms = thumbnail_time_ms,
                                       .source_session_id = session_id,
                                       .edit_project_path = edit_project_path});
}

// A GIF shares the video_export kind and is told apart by its MIME type. It passes no thumbnail
// time, so a refresh leaves that field empty.
Result<HistoryItem> HistoryService::record_gif_export(const std::string& media_path, std::uint64_t duration_ms,
                                                      std::uint32_t width, std::uint32_t height,
                                                      const std::string& session_id,
                                                      const std::string& edit_project_path) {
  return record_existing(FilingRequest{.id = core::Uuid::v4().to_string(),
                                       .kind = HistoryKind::video_export,
                                       .media_path = media_path,
                                       .mime_type = HistoryMimeType::gif,
                                       .width_pixels = width,
                                       .height_pixels = height,
                                       .duration_ms = duration_ms,
                                       .source_session_id = session_id,
                                       .edit_project_path = edit_project_path});
}

// ---- Thumbnails -------------------------------------------------------------------

Result<std::string> HistoryService::thumbnail_output_path(std::string_view id) const {
  // The id becomes part of a file name, so requiring a canonical UUID keeps separators and ".."
  // out of the joined path.
  if (!types::is_canonical_uuid(id)) return unsafe();
  return path_rules::join(thumbnails_dir_, std::string(id) + ".jpg");
}

Result<HistoryItem> HistoryService::attach_thumbnail(std::string_view id, const std::string& thumbnail_path) {
  auto expected = VELMORA_TRY(thumbnail_output_path(id));
  // The caller may not choose the location: the path has to match the one thumbnail_output_path
  // gives for this id.
  if (!path_rules::same_path(expected, thumbnail_path)) return unsafe();
  // The image must already be written and not empty when it is attached.
  VELMORA_TRY_VOID(validate_regular_file(thumbnail_path));
  // Reads the whole row first, because the upsert writes a full item back and the other fields
  // must keep their values.
  auto item = VELMORA_TRY(from_store(database_->get(id)));
  item.thumbnail_path = thumbnail_path;
  VELMORA_TRY_VOID(from_store(database_->upsert(item)));
  return item;
}

}  // namespace velmora::history::service
