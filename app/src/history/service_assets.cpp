// Screenshot assets and edit projects of the history service: managed copies in
// `assets/<id>/`, and the version folders that keep the project of a
// screenshot saved elsewhere.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "core/try.h"
#include "core/uuid.h"
#include "history/folder_removal.h"
#include "history/path_rules.h"
#include "history/service.h"
#include "core/unicode_text.h"

namespace velmora::history::service {

using screenshot_project::ImageFormat;
using screenshot_project::ScreenshotEditProject;
using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;

namespace {

// Shared by writing and recognising: `store_project` creates this name, while
// `owned_external_screenshot_project_asset` and `screenshot_project_files` accept no other.
// Changing it would leave projects already on disk unrecognised.
constexpr std::string_view kProjectFileName = "edit-project.json";

// Answers more than bad paths: an image type that is not a screenshot's and a project that fails
// to decode or encode end here too.
std::unexpected<HistoryServiceError> unsafe() {
  return std::unexpected(HistoryServiceError::of(HistoryServiceErrorKind::unsafe_path));
}
std::unexpected<HistoryServiceError> filesystem() {
  return std::unexpected(HistoryServiceError::of(HistoryServiceErrorKind::filesystem));
}

// Both entry points test this before touching the disk, because the file names below are chosen as
// PNG or else JPEG, with no third case.
bool screenshot_type(HistoryMimeType mime) { return mime == HistoryMimeType::png || mime == HistoryMimeType::jpeg; }

// Used both when the source is stored and when it is looked up again, so the name is derived from
// the project's format and never has to be recorded.
std::string source_file_name(ImageFormat format) { return format == ImageFormat::png ? "source.png" : "source.jpg"; }

// A folder name counts as ours only in the canonical UUID form, the form expected of the folders
// created here. The UTF-8 check runs first, so the UUID check sees well-formed text only.
bool canonical_folder_name(std::string_view name) {
  return core::unicode_text::is_valid_utf8(name) && types::is_canonical_uuid(name);
}

// A project input that may be filed: its source image passes the file check and
// its text decodes and encodes again. Answers the bytes to store and the
// source format; nothing has been written.
struct CheckedProject {
  std::string source_image_path;
  std::string encoded;
  ImageFormat source_format;
};

// What gets stored is the re-encoded text and not the caller's JSON, so the file holds just what
// the decoder understood. The format comes from the decoded project, not from the extension of the
// input path.
Result<CheckedProject> check_project(const ProjectInput& input) {
  VELMORA_TRY_VOID(validate_regular_file(input.source_image_path));
  auto decoded = screenshot_project::decode_screenshot_project(std::string_view(input.project_json));
  if (!decoded) return unsafe();
  auto encoded = screenshot_project::encode_screenshot_project(*decoded);
  if (!encoded) return unsafe();
  return CheckedProject{input.source_image_path, std::move(*encoded), decoded->source.format};
}

// Copies the source image and writes the project into `folder`; answers the
// path of the project file.
Result<std::string> store_project(const CheckedProject& project, const std::string& folder) {
  // The image goes first and the project file last, so a project file in the folder implies that
  // its source image was already copied.
  VELMORA_TRY_VOID(copy_atomically(project.source_image_path,
                                   path_rules::join(folder, source_file_name(project.source_format))));
  std::string project_path = path_rules::join(folder, kProjectFileName);
  VELMORA_TRY_VOID(write_atomically(std::as_bytes(std::span(project.encoded.data(), project.encoded.size())),
                                    project_path));
  return project_path;
}

// For cleanup once the outcome is settled: after a failed filing, or after a newer version has
// replaced an old one. A folder that cannot be removed must not change the answer given to the
// caller.
void remove_tree_quietly(const std::string& folder) { (void)folder_removal::remove_folder_tree(folder); }

}  // namespace

Result<HistoryItem> HistoryService::archive_screenshot(const std::string& image_path, HistoryMimeType mime,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const std::optional<ProjectInput>& project) {
  // Every check, the project's included, comes before the first directory is made, so refused
  // input leaves nothing to clean up.
  if (!screenshot_type(mime)) return unsafe();
  VELMORA_TRY_VOID(validate_regular_file(image_path));
  std::optional<CheckedProject> checked;
  if (project) checked = VELMORA_TRY(check_project(*project));

  // The same id names the folder and the row, which ties `assets/<id>/` to its item.
  const std::string id = core::Uuid::v4().to_string();
  const std::string folder = path_rules::join(assets_dir_, id);
  // An existing directory makes mkdir fail as well, so the folder is known to be new and the
  // cleanup below cannot delete another item's files.
  if (::mkdir(folder.c_str(), 0700) != 0) return filesystem();

  // The steps run inside a lambda so that an early return from VELMORA_TRY leaves only the lambda.
  // Each failure, of a copy or of the row, then reaches the one cleanup after it. The row is
  // recorded last, when the files it names exist.
  auto filed = [&]() -> Result<HistoryItem> {
    std::string media = path_rules::join(folder, mime == HistoryMimeType::png ? "capture.png" : "capture.jpg");
    VELMORA_TRY_VOID(copy_atomically(image_path, media));
    std::optional<std::string> project_path;
    if (checked) project_path = VELMORA_TRY(store_project(*checked, folder));
    return record_existing(FilingRequest{.id = id,
                                         .kind = HistoryKind::screenshot,
                                         .media_path = media,
                                         .mime_type = mime,
                                         .width_pixels = width,
                                         .height_pixels = height,
                                         .managed = true,
                                         .edit_project_path = project_path});
  }();
  if (!filed) remove_tree_quietly(folder);
  return filed;
}

// The screenshot stays where the user saved it and is filed as not managed; only its project is
// kept, in `assets/<id>/<version>/`. Filing the same path again reuses the row's id and replaces
// the version.
Result<HistoryItem> HistoryService::record_external_screenshot_project(const std::string& path, HistoryMimeType mime,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       const ProjectInput& project) {
  if (!screenshot_type(mime)) return unsafe();
  VELMORA_TRY_VOID(validate_regular_file(path));
  if (!core::unicode_text::is_valid_utf8(path)) return unsafe();
  CheckedProject checked = VELMORA_TRY(check_project(project));

  auto stored = database_->find_by_media_path(path);
  if (!stored) return std::unexpected(HistoryServiceError::database(std::move(stored.error())));
  // An existing row for this path may be updated only if it is already an external screenshot of
  // the same type. Anything else would turn a recording or a managed asset into something it is
  // not.
  if (*stored && ((*stored)->kind != HistoryKind::screenshot || (*stored)->mime_type != mime || (*stored)->managed)) {
    return unsafe();
  }
  // Reusing the id keeps all versions in one item folder, whose name
  // `owned_external_screenshot_project_asset` later compares with the item's id.
  const std::string id = *stored ? (*stored)->id : core::Uuid::v4().to_string();

  const std::string item_folder = path_rules::join(assets_dir_, id);
  struct stat st{};
  // lstat does not follow links, so a symbolic link in place of the item folder is refused by the
  // directory test below. Only a folder that is truly absent is created; other lookup errors stop
  // here.
  if (::lstat(item_folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return unsafe();
    if (::mkdir(item_folder.c_str(), 0700) != 0) return filesystem();
  } else if (!S_ISDIR(st.st_mode)) {
    return unsafe();
  }

  // Each save gets a fresh folder, so the project the row still points to stays untouched until
  // the new one is recorded.
  const std::string version_folder = path_rules::join(item_folder, core::Uuid::v4().to_string());
  if (::mkdir(version_folder.c_str(), 0700) != 0) {
    ::rmdir(item_folder.c_str());  // only succeeds when nothing else is in it
    return filesystem();
  }

  std::optional<std::string> previous;
  if (*stored && owned_external_screenshot_project_asset(**stored)) {
    // The ownership check answers the item folder, but only the old version inside it is to go,
    // hence the parent of the project file.
    previous = path_rules::parent_of(*(*stored)->edit_project_path);
  }

  auto filed = [&]() -> Result<HistoryItem> {
    std::string project_path = VELMORA_TRY(store_project(checked, version_folder));
    return record_existing(FilingRequest{.id = id,
                                         .kind = HistoryKind::screenshot,
                                         .media_path = path,
                                         .mime_type = mime,
                                         .width_pixels = width,
                                         .height_pixels = height,
                                         .managed = false,
                                         .edit_project_path = project_path});
  }();
  // Undoes this attempt only. An older version in the item folder survives, since rmdir fails on a
  // directory that is not empty.
  if (!filed) {
    remove_tree_quietly(version_folder);
    ::rmdir(item_folder.c_str());
    return filed;
  }
  // Only now does the row name the new version, so the old one can go. Removing it earlier would
  // lose the project if recording failed.
  if (previous && !path_rules::same_path(*previous, version_folder)) remove_tree_quietly(*previous);
  return filed;
}

// Answers the folder that deletion may remove whole, so the media must sit exactly one UUID folder
// below `assets`. For `assets/<uuid>/capture.png` it is `assets/<uuid>`; media directly in
// `assets` or one level deeper gives nothing.
std::optional<std::string> HistoryService::owned_screenshot_asset(const HistoryItem& item) const {
  if (item.kind != HistoryKind::screenshot || !item.managed) return std::nullopt;
  auto folder = path_rules::parent_of(item.media_path);
  if (!folder) return std::nullopt;
  auto folder_parent = path_rules::parent_of(*folder);
  if (!folder_parent || !path_rules::same_path(*folder_parent, assets_dir_)) return std::nullopt;
  if (!canonical_folder_name(path_rules::file_name_of(*folder))) return std::nullopt;
  return folder;
}

// Climbs from `assets/<item id>/<version>/edit-project.json` and checks each level on the way. The
// answer is the item folder, not the version folder, so removing it takes every version along.
std::optional<std::string> HistoryService::owned_external_screenshot_project_asset(const HistoryItem& item) const {
  if (item.kind != HistoryKind::screenshot || item.managed || !item.edit_project_path) return std::nullopt;
  const std::string& project = *item.edit_project_path;
  if (path_rules::file_name_of(project) != kProjectFileName) return std::nullopt;
  auto version = path_rules::parent_of(project);
  if (!version || !canonical_folder_name(path_rules::file_name_of(*version))) return std::nullopt;
  auto item_folder = path_rules::parent_of(*version);
  if (!item_folder) return std::nullopt;
  auto item_parent = path_rules::parent_of(*item_folder);
  if (!item_parent || !path_rules::same_path(*item_parent, assets_dir_)) return std::nullopt;
  if (path_rules::file_name_of(*item_folder) != item.id) return std::nullopt;
  return item_folder;
}

// Any doubt about ownership, size, content or the source image gives nullopt, with no reason
// attached.
std::optional<ScreenshotProjectFiles> HistoryService::screenshot_project_files(const HistoryItem& item) const {
  if (item.kind != HistoryKind::screenshot || !item.edit_project_path) return std::nullopt;
  const std::string& project_path = *item.edit_project_path;
  std::optional<std::string> project_folder;
  if (item.managed) {
    auto asset = owned_screenshot_asset(item);
    // A managed project must lie beside its capture; a path to another folder is not followed even
    // if a project exists there.
    if (!asset || !path_rules::same_path(project_path, path_rules::join(*asset, kProjectFileName))) {
      return std::nullopt;
    }
    project_folder = asset;
  } else {
    if (!owned_external_screenshot_project_asset(item)) return std::nullopt;
    // The source image lies in the version folder, one level below the item folder that the
    // ownership check answers.
    project_folder = path_rules::parent_of(project_path);
  }

  if (!validate_regular_file(project_path)) return std::nullopt;
  struct stat st{};
  // The size is checked before reading, so an oversized file is turned away without loading it.
  if (::lstat(project_path.c_str(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) > screenshot_project::kMaxProjectBytes) {
    return std::nullopt;
  }
  std::ifstream in(project_path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads at most one byte past the bound, should the file have grown since.
  std::string text(screenshot_project::kMaxProjectBytes + 1, '\0');
  // A file shorter than the buffer sets eofbit and failbit, which is the normal case. Only badbit
  // means a read error, and the resize below cuts the unused zero bytes.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  auto project = screenshot_project::decode_screenshot_project(std::string_view(text));
  if (!project) return std::nullopt;

  std::string source = path_rules::join(*project_folder, source_file_name(project->source.format));
  if (!validate_regular_file(source)) return std::nullopt;
  return ScreenshotProjectFiles{std::move(source), std::move(*project)};
}

}  // namespace velmora::history::service
