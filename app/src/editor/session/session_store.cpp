/*
 * Loads and saves the edit project and the last render record of a session, and picks unused names
 * for exports. Public calls that take a session id first turn it into a checked folder path, and
 * reads then go through size and type checks before parsing and validation. Writes validate first,
 * then take the folder's lock and replace the file atomically. A save also compares revisions
 * under that lock, so the comparison and the write belong together. Reads take no lock and rely on
 * the rename to see a whole document.
 */
#include "editor/session/session_store.h"

#include <algorithm>
#include <cctype>

#include "core/json.h"
#include "core/try.h"
#include "core/uuid.h"
#include "editor/session/session_files.h"

namespace velmora::editor::session {

namespace {

namespace fs = std::filesystem;
using K = VideoEditSessionErrorKind;
using files::Follow;
using types::VideoEditProject;

// Each temp name sits beside its target, because rename works only within one file system.
constexpr std::string_view kProjectFile = "edit-project.json";
constexpr std::string_view kProjectTemp = "edit-project.json.tmp";
constexpr std::string_view kRenderFile = "last-render.json";
constexpr std::string_view kRenderTemp = "last-render.json.tmp";
constexpr std::string_view kExports = "exports";

// A regular file no larger than `limit`, read whole; the size is checked first
// so an oversized file is never read.
SessionResult<std::string> read_document(const fs::path& path, std::size_t limit) {
  auto st = VELMORA_TRY(files::look_up(path, Follow::no_links));
  if (!S_ISREG(st.st_mode)) return session_error(K::UnexpectedFileType);
  // The cast comes after the regular-file check, so the size compared is that of a real file. The
  // read applies the limit again in case the file grows in between.
  if (static_cast<std::uint64_t>(st.st_size) > limit) return session_error(K::TooLarge);
  return files::read_file(path, limit);
}

// Version 1 differs from 2 only in allowing no overlays and no cover frame, so
// such a document is read as version 2. Only the value changes, not the file.
bool upgrade_schema(core::json::Json& value) {
  // Returns false for anything that cannot be read as version 2. A version 1 document must have
  // both members present, `overlays` as an empty array and `coverFrameMs` as null; one overlay or
  // a missing cover member refuses it.
  if (!value.is_object()) return false;
  auto version = value.find("schemaVersion");
  if (version == value.end() || !version->is_number_unsigned()) return false;
  const auto number = version->get<std::uint64_t>();
  if (number == 2) return true;
  if (number != 1) return false;
  auto overlays = value.find("overlays");
  auto cover = value.find("coverFrameMs");
  if (overlays == value.end() || !overlays->is_array() || !overlays->empty()) return false;
  if (cover == value.end() || !cover->is_null()) return false;
  *version = 2;
  return true;
}

SessionResult<void> write_document(const fs::path& folder, std::string_view temp, std::string_view target,
                                   types::ReadResult<std::string> text, std::size_t limit) {
  // Serialisation failure arrives here as an empty result, so it is reported before any file is
  // touched.
  if (!text) return session_error(K::Encoding);
  text->push_back('\n');
  // The line feed counts towards the limit: with a limit of 65536, 65535 bytes of text still fit
  // and 65536 do not.
  if (text->size() > limit) return session_error(K::TooLarge);
  return files::write_atomic_project(folder / temp, folder / target, folder, *text);
}

// Ignores case, so "a.MP4" passes. The four characters include the dot. A file named just ".mp4"
// fails, because std::filesystem treats that as a name without an extension.
bool has_mp4_extension(const fs::path& path) {
  const std::string ext = path.extension().native();
  if (ext.size() != 4) return false;
  std::string lower;
  for (char c : ext.substr(1)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "mp4";
}

}  // namespace

VideoEditSessionStore::VideoEditSessionStore(fs::path recordings_root)
    : root_(std::move(recordings_root)), locks_(std::make_shared<Locks>()) {}

// Hands out one mutex per folder path. The table holds weak pointers, so a mutex lives as long as
// some caller keeps the returned pointer, and the caller must keep it for the whole time it is
// locked.
std::shared_ptr<std::mutex> VideoEditSessionStore::lock_for(const fs::path& folder) const {
  std::lock_guard guard(locks_->mutex);
  auto& slot = locks_->by_folder[folder.native()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    // Stored before the sweep below: an entry left expired would be erased, and the next caller
    // would get a different mutex for the same folder.
    slot = lock;
  }
  // Forget the folders nobody holds any more, so the table stays small.
  std::erase_if(locks_->by_folder, [](const auto& entry) { return entry.second.expired(); });
  return lock;
}

// The id must parse as a UUID before it becomes part of a path. The folder is looked up without
// following links, so a link in its place is refused even when it leads to a folder.
SessionResult<fs::path> VideoEditSessionStore::resolve_session_directory(std::string_view session_id) const {
  if (!core::Uuid::parse_any(session_id)) return session_error(K::InvalidSessionId);
  fs::path folder = root_ / std::string(session_id);
  auto st = VELMORA_TRY(files::look_up(folder, Follow::no_links));
  if (!S_ISDIR(st.st_mode)) return session_error(K::UnexpectedFileType);
  return folder;
}

SessionResult<VideoEditProject> VideoEditSessionStore::load(std::string_view session_id) const {
  auto folder = VELMORA_TRY(resolve_session_directory(session_id));
  return load_from_directory(session_id, folder);
}

// Takes no lock, which lets save call it while holding the folder's mutex; std::mutex cannot be
// locked twice by one thread.
SessionResult<VideoEditProject> VideoEditSessionStore::load_from_directory(std::string_view session_id,
                                                                          const fs::path& folder) {
  auto text = VELMORA_TRY(read_document(folder / kProjectFile, kProjectLimitBytes));
  // The later of two members of one name is kept, as every other reader of
  // the stored form does.
  auto value = core::json::parse(text, core::json::Duplicates::keep_last);
  // The upgrade has to run before read_project, which is then given a version 2 value. Parse,
  // upgrade, read and validation failures all come back as Invalid.
  if (!value || !upgrade_schema(*value)) return session_error(K::Invalid);
  auto project = types::read_project(std::move(*value));
  if (!project) return session_error(K::Invalid);
  if (!project->validate(session_id, folder)) return session_error(K::Invalid);
  return std::move(*project);
}

SessionResult<void> VideoEditSessionStore::save(const VideoEditProject& project) const {
  const std::string& session_id = project.source.session_id;
  auto folder = VELMORA_TRY(resolve_session_directory(session_id));
  if (!project.validate(session_id, folder)) return session_error(K::Invalid);

  // Taken before the stored revision is read and held until the write returns. Without that, two
  // saves could both compare against the same old revision.
  auto lock = lock_for(folder);
  std::lock_guard guard(*lock);
  auto stored = files::look_up(folder / kProjectFile, Follow::links);
  if (stored) {
    // A stored project that cannot be loaded stops the save, so a damaged or foreign file is not
    // overwritten.
    auto previous = VELMORA_TRY(load_from_directory(session_id, folder));
    // With revision 5 stored, a save of 4 is stale, 6 is written, and 5 succeeds without writing
    // if the content is equal but is stale if it differs.
    if (project.revision < previous.revision) return session_error(K::StaleRevision);
    if (project.revision == previous.revision) {
      if (project == previous) return {};
      return session_error(K::StaleRevision);
    }
  } else if (stored.error().kind != K::Missing) {
    // Only a file that is really absent skips the revision check.
    return std::unexpected(stored.error());
  }
  return write_document(folder, kProjectTemp, kProjectFile, types::write_project(project), kProjectLimitBytes);
}

// Checks the record's own values first, then its path, then the disk. The file must sit directly
// in this session's `exports`, so a path in a subfolder or in another session fails.
SessionResult<void> VideoEditSessionStore::validate_render(const fs::path& folder, const VideoEditRender& render) {
  if (render.schema_version != 1 || render.duration_ms == 0 || render.width_pixels == 0 ||
      render.height_pixels == 0 || render.size_bytes == 0)
    return session_error(K::Invalid);
  const fs::path& path = render.path.value;
  const fs::path exports = folder / kExports;
  if (!path.has_parent_path() || !types::same_components(path.parent_path(), exports))
    return session_error(K::Invalid);
  if (!has_mp4_extension(path)) return session_error(K::Invalid);
  // Turns a missing entry into Io. A caller of load_render can thus tell an absent render record
  // (Missing) from a record whose video is gone (Io).
  auto lookup_io = [](const fs::path& p) -> SessionResult<struct stat> {
    auto st = files::look_up(p, Follow::no_links);
    if (!st) return session_error(K::Io, st.error().os_error);
    return st;
  };
  auto exports_st = VELMORA_TRY(lookup_io(exports));
  auto file_st = VELMORA_TRY(lookup_io(path));
  // The lookups do not follow links, so a linked video or a linked `exports` folder is refused.
  // The size must match the record exactly.
  if (!S_ISREG(file_st.st_mode) || !S_ISDIR(exports_st.st_mode) ||
      static_cast<std::uint64_t>(file_st.st_size) != render.size_bytes)
    return session_error(K::Invalid);
  return {};
}

SessionResult<VideoEditRender> VideoEditSessionStore::load_render(std::string_view session_id) const {
  auto folder = VELMORA_TRY(resolve_session_directory(session_id));
  auto text = VELMORA_TRY(read_document(folder / kRenderFile, kRenderLimitBytes));
  auto render = read_render(text);
  if (!render) return session_error(K::Invalid);
  // Checked again on each load, because the video can be removed or changed after the record was
  // written.
  VELMORA_TRY_VOID(validate_render(folder, *render));
  return std::move(*render);
}

SessionResult<void> VideoEditSessionStore::persist_render(std::string_view session_id,
                                                          const VideoEditRender& render) const {
  auto folder = VELMORA_TRY(resolve_session_directory(session_id));
  VELMORA_TRY_VOID(validate_render(folder, render));
  // The same mutex that save uses for this folder. There is no revision here: the later of two
  // render writes wins.
  auto lock = lock_for(folder);
  std::lock_guard guard(*lock);
  return write_document(folder, kRenderTemp, kRenderFile, write_render(render), kRenderLimitBytes);
}

SessionResult<fs::path> VideoEditSessionStore::allocate(std::string_view session_id, std::string_view prefix,
                                                        std::string_view extension) const {
  auto folder = VELMORA_TRY(resolve_session_directory(session_id));
  const fs::path exports = folder / kExports;
  auto followed = files::look_up(exports, Follow::links);
  if (!followed) {
    if (followed.error().kind != K::Missing) return std::unexpected(followed.error());
    VELMORA_TRY_VOID(files::make_folder(exports));
  }
  // Looked at again without following links. A link to a folder passes the first lookup and is
  // refused here. A dangling link counts as missing above, make_folder accepts it as existing, and
  // this check still refuses it.
  auto own = files::look_up(exports, Follow::no_links);
  if (!own) return session_error(K::Io, own.error().os_error);
  if (!S_ISDIR(own->st_mode)) return session_error(K::UnexpectedFileType);
  for (;;) {
    fs::path candidate = exports / (std::string(prefix) + core::Uuid::v4().to_string() + std::string(extension));
    auto existing = files::look_up(candidate, Follow::links);
    // The name is taken, so another UUID is drawn. Errors other than a missing entry end the loop,
    // so it cannot spin on a failing disk.
    if (existing) continue;
    if (existing.error().kind != K::Missing) return std::unexpected(existing.error());
    return candidate;
  }
}

SessionResult<fs::path> VideoEditSessionStore::allocate_export(std::string_view session_id) const {
  return allocate(session_id, "", ".mp4");
}

// The leading dot in the prefix makes the file hidden by Unix convention.
SessionResult<fs::path> VideoEditSessionStore::allocate_gif_export(std::string_view session_id) const {
  return allocate(session_id, ".velmora-gif-export-", ".gif");
}

}  // namespace velmora::editor::session
