/*
 * Carries out the history commands. Most of them get the library, load an item that is not marked
 * missing, act on it, and turn failures into a CommandError. Editing a screenshot again takes two
 * commands: reedit_history_item opens a window whose label is the editor prefix plus the item id,
 * and prepare_history_screenshot_edit then answers that window alone. The preparation is kept per
 * item in history_screenshot_edits, behind its lock, until handle_history_editor_destroyed takes
 * it out and ends the capture session.
 */
#include "history/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "capture/session/atomic_write.h"
#include "capture/session/image_checks.h"
#include "history/captured_image_result.h"
#include "history/file_actions/delivery.h"
#include "history/history_state.h"
#include "history/path_rules.h"
#include "history/screenshot_project.h"
#include "shell/image_clipboard.h"
#include "platform/provider_errors.h"
#include "shell/file_opener.h"
#include "shell/shares/shares.h"

namespace velmora::history::commands {

using velmora::bridge::PublicErrorCode;
using types::HistoryItem;
using types::HistoryKind;
using types::HistoryMimeType;

namespace {

CommandError history_unavailable(std::string message, bool recoverable = true) {
  return CommandError(PublicErrorCode::history_unavailable, std::move(message), recoverable);
}
CommandError action_failed() { return history_unavailable("The history file action could not be completed."); }
CommandError local_history_unavailable() {
  return CommandError(PublicErrorCode::internal, "Local history is temporarily unavailable.", true);
}

// The caller gets its own shared reference, so the service stays alive for the whole command even
// if the state lets go of it meanwhile.
CommandResult<std::shared_ptr<service::HistoryService>> library_of(velmora::history::HistoryState& state) {
  auto library = state.history.get();
  if (!library) return std::unexpected(local_history_unavailable());
  return library;
}

CommandResult<Json> item_json(const HistoryItem& item) {
  auto json = item.to_json();
  if (!json) return std::unexpected(local_history_unavailable());
  return std::move(*json);
}

// Rename and favorite are called on the concrete class, not on the interface the service returns.
// The result is null for another implementation, so callers must test it.
database::HistoryDatabase* concrete_database(service::HistoryService& library) {
  return dynamic_cast<database::HistoryDatabase*>(&library.database());
}

// render_source treats whatever is not JPEG as PNG, so an item has to pass this test before it
// gets there.
bool screenshot_reeditable(const HistoryItem& item) {
  return item.kind == HistoryKind::screenshot &&
         (item.mime_type == HistoryMimeType::png || item.mime_type == HistoryMimeType::jpeg);
}

// reedit_history_item dereferences source_session_id on the strength of this test.
bool video_reeditable(const HistoryItem& item) {
  return item.kind != HistoryKind::screenshot && item.mime_type == HistoryMimeType::mp4 && item.source_session_id &&
         item.edit_project_path;
}

// Returns the extension in lower case without its dot: "a/Shot.PNG" gives "png". A name with no
// dot, or with its only dot in front such as ".png", gives an empty string.
std::string lower_extension(std::string_view path) {
  std::string_view name = path_rules::file_name_of(path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  // tolower is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Reads a whole file into memory, but only a regular one within the image limit. The size is
// tested before the first byte is read, and lstat makes a symbolic link fail instead of being
// followed.
std::optional<std::string> read_bounded(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > capture::session::kImageByteLimit)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// What the screenshot editor starts from. A null project means that only the finished image is at
// hand; project_source fills in the project and the kind, while render_source leaves both at their
// defaults.
struct PreparedSource {
  std::string bytes;
  Json project = nullptr;
  std::string color_space;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  capture::session::OutputFormat format = capture::session::OutputFormat::png;
  platform::types::CaptureKind kind = platform::types::CaptureKind::display;
};

std::optional<PreparedSource> render_source(const HistoryItem& item) {
  if (!validate_history_action_path(item.media_path)) return std::nullopt;
  auto bytes = read_bounded(item.media_path);
  if (!bytes) return std::nullopt;
  bool jpeg = item.mime_type == HistoryMimeType::jpeg;
  if (!capture::session::validate_image_bytes(*bytes, jpeg)) return std::nullopt;
  auto size = capture::session::image_dimensions(*bytes, jpeg);
  // The size found in the bytes must equal the one in the history row. A row of 800 by 600 whose
  // file is now 800 by 601 is refused.
  if (!size || size->first != item.width_pixels || size->second != item.height_pixels) return std::nullopt;
  PreparedSource source;
  // JPEG is taken as sRGB without looking; for PNG the colour space is read from the file by its
  // path.
  source.color_space = jpeg ? "srgb" : capture::session::blocking::png_color_space(item.media_path);
  source.bytes = std::move(*bytes);
  source.width = item.width_pixels;
  source.height = item.height_pixels;
  source.format = jpeg ? capture::session::OutputFormat::jpeg : capture::session::OutputFormat::png;
  return source;
}

platform::types::CaptureKind capture_kind_of(screenshot_project::ScreenshotProjectSourceKind kind) {
  switch (kind) {
    case screenshot_project::ScreenshotProjectSourceKind::region: return platform::types::CaptureKind::region;
    case screenshot_project::ScreenshotProjectSourceKind::window: return platform::types::CaptureKind::window;
    case screenshot_project::ScreenshotProjectSourceKind::display: break;
  }
  return platform::types::CaptureKind::display;
}

// Loads the source image and the project that were stored with the item. Any failure gives nullopt
// rather than an error, because the caller can still fall back on the finished image.
std::optional<PreparedSource> project_source(service::HistoryService& library, const HistoryItem& item) {
  auto files = library.screenshot_project_files(item);
  if (!files || !validate_history_action_path(files->source_image_path)) return std::nullopt;
  auto bytes = read_bounded(files->source_image_path);
  if (!bytes) return std::nullopt;
  const auto& source = files->project.source;
  bool jpeg = source.format == project_vocabulary::ImageFormat::jpeg;
  if (!capture::session::validate_image_bytes(*bytes, jpeg)) return std::nullopt;
  auto size = capture::session::image_dimensions(*bytes, jpeg);
  // Compared with the project's own source record and not with the item, whose size is that of the
  // finished image.
  if (!size || size->first != source.width_pixels || size->second != source.height_pixels) return std::nullopt;
  // The project is encoded to text and strictly parsed again, which gives the JSON value that is
  // handed to the editor.
  auto encoded = screenshot_project::encode_screenshot_project(files->project);
  if (!encoded) return std::nullopt;
  auto project = core::json::parse_strict(*encoded);
  if (!project) return std::nullopt;
  PreparedSource prepared;
  prepared.bytes = std::move(*bytes);
  prepared.project = std::move(*project);
  prepared.color_space = source.color_space == project_vocabulary::ColorSpace::display_p3 ? "display-p3" : "srgb";
  prepared.width = source.width_pixels;
  prepared.height = source.height_pixels;
  prepared.format = jpeg ? capture::session::OutputFormat::jpeg : capture::session::OutputFormat::png;
  prepared.kind = capture_kind_of(source.kind);
  return prepared;
}

// A session can still be known while its source file is gone. Both are required, or the stored
// preparation is discarded and built anew.
bool session_still_holds_source(velmora::history::HistoryState& state, const std::string& session_id) {
  auto paths = state.sessions.get(session_id);
  if (!paths) return false;
  struct stat st{};
  return ::stat(paths->source.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The two refusals a user can understand get their own text; database and filesystem failures
// share the general answer, without details of the cause.
CommandError from_service_error(const service::HistoryServiceError& error) {
  using Kind = service::HistoryServiceErrorKind;
  switch (error.kind) {
    case Kind::unsafe_path: return history_unavailable("The history file is missing or unsafe.");
    case Kind::external_deletion_denied: return history_unavailable("External files can only be unlinked from history.");
    case Kind::database:
    case Kind::filesystem: break;
  }
  return local_history_unavailable();
}

CommandError reopen_error() { return history_unavailable("The history item could not be reopened."); }

CommandResult<std::string> canonical_history_id(std::string_view text) {
  if (!types::is_canonical_uuid(text)) return std::unexpected(reopen_error());
  return std::string(text);
}

// The id's form is checked before the database is asked. The missing flag comes from the stored
// row; the file itself is not touched here, so commands that open it check the path as well.
CommandResult<HistoryItem> available_item(service::HistoryService& library, std::string_view id) {
  auto canonical = canonical_history_id(id);
  if (!canonical) return std::unexpected(canonical.error());
  auto item = library.database().get(*canonical);
  if (!item) return std::unexpected(from_service_error(service::HistoryServiceError::database(item.error())));
  if (item->missing) return std::unexpected(history_unavailable("The history file is missing."));
  return std::move(*item);
}

// Accepts an absolute path without "." or ".." parts that leads to a regular file of at least one
// byte. A symbolic link as the last part is refused, since lstat does not follow it.
CommandResult<void> validate_history_action_path(const std::string& path) {
  if (!path_rules::is_absolute(path)) return std::unexpected(action_failed());
  std::string_view rest(path);
  std::size_t start = 0;
  // Compares whole parts between slashes: "/a/../b" is split into "", "a", "..", and refused
  // there, while "/a/..b" passes. After the last part, start becomes size + 1 and ends the loop.
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part == "." || part == "..") return std::unexpected(action_failed());
    start = end + 1;
  }
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1) return std::unexpected(action_failed());
  return {};
}

bool extension_matches_mime(std::string_view path, HistoryMimeType mime) {
  std::string ext = lower_extension(path);
  switch (mime) {
    case HistoryMimeType::png: return ext == "png";
    case HistoryMimeType::jpeg: return ext == "jpg" || ext == "jpeg";
    case HistoryMimeType::gif: return ext == "gif";
    case HistoryMimeType::mp4: return ext == "mp4";
  }
  return false;
}

CommandResult<Json> history_item(HistoryStatePtr state, std::string id) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  auto item = available_item(**library, id);
  if (!item) return std::unexpected(item.error());
  return item_json(*item);
}

CommandResult<Json> query_history(HistoryStatePtr state, velmora::history::arguments::HistoryQuery query) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  types::HistoryQuery stored;
  stored.search = std::move(query.search);
  // Both enumerations follow the order of the same three words.
  if (query.kind) stored.kind = static_cast<types::HistoryKind>(query.kind->value);
  stored.favorites_only = query.favorites_only;
  stored.created_from_ms = query.created_from_ms;
  stored.created_before_ms = query.created_before_ms;
  if (query.after) stored.after = types::HistoryCursor{query.after->created_at_ms, std::move(query.after->id)};
  stored.limit = query.limit;
  auto page = (*library)->database().query(stored);
  if (!page) return std::unexpected(from_service_error(service::HistoryServiceError::database(page.error())));
  auto encoded = page->to_json();
  if (!encoded) return std::unexpected(local_history_unavailable());
  return std::move(*encoded);
}

namespace {

// Says what is missing, so the user knows what to install or set.
CommandError open_error(shell::file_opener::OpenError error, HistoryMimeType mime) {
  switch (error) {
    case shell::file_opener::OpenError::no_handler: {
      // Indexed by the numeric value of the type, so the order must follow HistoryMimeType, and a
      // new type needs an entry here.
      static constexpr const char* kKinds[] = {"PNG images", "JPEG images", "GIF images", "MP4 videos"};
      return history_unavailable(std::string("No application is set to open ") + kKinds[static_cast<int>(mime)] + ".");
    }
    case shell::file_opener::OpenError::no_file_manager: return history_unavailable("No file manager is installed.");
    case shell::file_opener::OpenError::launch_failed: break;
  }
  return action_failed();
}

// Shared by open and reveal, which differ only in the last call. The item, its path and its
// extension are all checked before another application is involved.
CommandResult<Unit> open_path(HistoryStatePtr state, const std::string& id, bool reveal) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  auto item = available_item(**library, id);
  if (!item) return std::unexpected(item.error());
  if (auto valid = validate_history_action_path(item->media_path); !valid) return std::unexpected(valid.error());
  if (!extension_matches_mime(item->media_path, item->mime_type)) return std::unexpected(action_failed());
  auto done = reveal ? shell::file_opener::show_in_file_manager(item->media_path)
                     : shell::file_opener::open_with_default_application(item->media_path,
                                                                  std::string(types::mime_text(item->mime_type)));
  if (!done) return std::unexpected(open_error(done.error(), item->mime_type));
  return Unit{};
}

}  // namespace

CommandResult<Unit> open_history_item(HistoryStatePtr state, std::string id) { return open_path(std::move(state), id, false); }
CommandResult<Unit> reveal_history_item(HistoryStatePtr state, std::string id) { return open_path(std::move(state), id, true); }

asio::awaitable<CommandResult<Unit>> copy_history_item(HistoryStatePtr state, std::string id) {
  auto library = library_of(*state);
  if (!library) co_return std::unexpected(library.error());
  auto item = available_item(**library, id);
  if (!item) co_return std::unexpected(item.error());
  // The kind decides here, not the file type, so recordings and video exports both take this
  // branch.
  if (item->kind != HistoryKind::screenshot) {
    // Videos and GIFs go on the clipboard as a file reference, not as pixels.
    auto copied = co_await shell::shares::copy_file_path(state->desktop(), item->media_path);
    if (!copied) {
      co_return std::unexpected(
          CommandError(PublicErrorCode::output_failed, "The video file could not be copied.", true));
    }
    co_return Unit{};
  }
  std::expected<void, platform::desktop::CaptureProviderError> copied =
      co_await shell::image_clipboard::copy_image_file(state->helper.path(), item->media_path);
  if (!copied) co_return std::unexpected(platform::provider_command_error(copied.error()));
  co_return Unit{};
}

asio::awaitable<CommandResult<Unit>> quick_look_history_item(CallingWindow window, HistoryStatePtr state, std::string id) {
  // Served to these two windows only; a call from another window ends before the item is looked
  // up.
  if (window.label != "history" && window.label != "history-quick")
    co_return std::unexpected(history_unavailable("The local file action is unavailable."));
  co_return co_await history::file_actions::quick_look_item(std::move(state), std::move(id));
}

CommandResult<Json> rename_history_item(CallingWindow window, HistoryStatePtr state, std::string id, std::string title) {
  // Marked as not recoverable, because trying again from the same window would give the same
  // answer.
  if (window.label != "history") return std::unexpected(history_unavailable("This action requires the history window.", false));
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  auto* database = concrete_database(**library);
  if (database == nullptr) return std::unexpected(local_history_unavailable());
  auto renamed = database->rename(id, title);
  if (!renamed) return std::unexpected(local_history_unavailable());
  // Sent once the rename is stored and before the reply is encoded, so other windows hear of the
  // new title even if the encoding fails.
  state->emit_history_updated();
  return item_json(*renamed);
}

CommandResult<Json> favorite_history_item(HistoryStatePtr state, std::string id, bool favorite) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  auto* database = concrete_database(**library);
  if (database == nullptr) return std::unexpected(local_history_unavailable());
  auto changed = database->set_favorite(id, favorite);
  if (!changed) return std::unexpected(local_history_unavailable());
  // The changed item goes back in the reply; unlike a rename, this command emits no history update
  // itself.
  return item_json(*changed);
}

CommandResult<Unit> delete_history_item(HistoryStatePtr state, std::string id, bool delete_file) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  // Goes to the service without available_item, so an item marked missing is not turned away here.
  if (auto deleted = (*library)->delete_item(id, delete_file); !deleted)
    return std::unexpected(from_service_error(deleted.error()));
  state->emit_history_updated();
  return Unit{};
}

CommandResult<Json> delete_history_items(HistoryStatePtr state,
                                         std::vector<velmora::history::arguments::HistoryDeleteRequest> requests) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  std::vector<types::HistoryDeleteRequest> batch;
  batch.reserve(requests.size());
  for (auto& request : requests) batch.push_back(types::HistoryDeleteRequest{std::move(request.id), request.delete_file});
  auto result = (*library)->delete_many(batch);
  if (!result) return std::unexpected(from_service_error(result.error()));
  // A batch may succeed without deleting anything. The update is then left out, and the reply
  // still tells the caller what happened.
  if (!result->deleted_ids.empty()) state->emit_history_updated();
  return result->to_json();
}

CommandResult<Unit> reedit_history_item(HistoryStatePtr state, std::string id) {
  auto library = library_of(*state);
  if (!library) return std::unexpected(library.error());
  auto item = available_item(**library, id);
  if (!item) return std::unexpected(item.error());
  bool screenshot = screenshot_reeditable(*item);
  if (!screenshot && !video_reeditable(*item)) return std::unexpected(reopen_error());
  auto shell = state->desktop();
  if (!shell) return std::unexpected(velmora::bridge::not_available_yet());
  // Derived from the item id, so an item has one editor window at most: a second request finds
  // this label among the open windows and brings that window forward.
  const std::string label = std::string(kEditorLabelPrefix) + item->id;
  auto present = [&](const std::string& window) -> CommandResult<Unit> {
    if (!shell->present_interactive_window(window)) return std::unexpected(reopen_error());
    return Unit{};
  };
  const auto labels = shell->window_labels();
  for (const auto& open : labels) {
    if (open == label) return present(label);
  }
  if (!screenshot) {
    // The quick editor showing this recording is focused instead of a second
    // editor on the same project.
    auto focused = state->focus_recording_editor(*item->source_session_id);
    // Three answers are possible: an error ends the command, true means an editor was focused and
    // the work is done, and false lets the search go on.
    if (!focused) return std::unexpected(focused.error());
    if (*focused) return Unit{};
    // Items of one recording session share an editor window.
    for (const auto& open : labels) {
      if (open.size() < kEditorLabelPrefix.size() || !open.starts_with(kEditorLabelPrefix)) continue;
      // The rest of the label is the id of the item that window was opened for. A lookup that
      // fails, or that finds a screenshot, just moves on to the next window.
      auto other = (*library)->database().get(std::string_view(open).substr(kEditorLabelPrefix.size()));
      if (other && video_reeditable(*other) && other->source_session_id == item->source_session_id) return present(open);
    }
  }
  shell::InteractiveWindowSpec spec{label, "index.html?view=history-editor&historyId=" + item->id,
                                    shell->editor_window_title(), 980, 720, 760, 560};
  if (!shell->build_interactive_window(spec)) return std::unexpected(reopen_error());
  // The window is built with the screenshot sizes either way. For a video it is then fitted to 720
  // by 480 with a minimum of 600 by 360, before it is presented.
  auto preferred = screenshot ? shell::LogicalSize{980, 720} : shell::LogicalSize{720, 480};
  auto minimum = screenshot ? shell::LogicalSize{760, 560} : shell::LogicalSize{600, 360};
  if (!shell->fit_new_interactive_window(label, preferred, minimum)) {
    // Without this the unfitted window would stay open under its label, and the next request would
    // find it in the loop above and present it as it is.
    shell->destroy_window(label);
    return std::unexpected(reopen_error());
  }
  return present(label);
}

CommandResult<Json> prepare_history_screenshot_edit(CallingWindow window, HistoryStatePtr state, std::string id) {
  auto canonical = canonical_history_id(id);
  if (!canonical) return std::unexpected(canonical.error());
  const std::string label = std::string(kEditorLabelPrefix) + *canonical;
  // Only the editor window opened for this very item gets an answer, which also makes it the owner
  // of the session created below.
  if (window.label != label) return std::unexpected(reopen_error());
  auto library = library_of(*state);
  if (!library) return std::unexpected(reopen_error());
  auto item = available_item(**library, *canonical);
  if (!item || !screenshot_reeditable(*item) || item->width_pixels == 0 || item->height_pixels == 0)
    return std::unexpected(reopen_error());

  // The lock is held from the lookup to the insertion, so two calls for one item cannot each
  // create a session.
  auto outcome = state->history_screenshot_edits.with_lock(
      [&](std::map<std::string, HistoryScreenshotEditPreparation>& sessions) -> CommandResult<Json> {
        if (auto found = sessions.find(*canonical); found != sessions.end()) {
          // A repeated call, for example after the page reloads, gets the same preparation back as
          // long as its source file exists.
          if (session_still_holds_source(*state, found->second.image.session_id)) return found->second.to_json();
          sessions.erase(found);
        }
        // The finished image must pass its checks even when the project's source is used in the
        // end, so an item whose own file is gone is not reopened.
        auto render = render_source(*item);
        if (!render) return std::unexpected(reopen_error());
        auto chosen = project_source(**library, *item);
        // Refers to one of the two locals, the project's source where there is one; its members
        // are moved out further down.
        PreparedSource& source = chosen ? *chosen : *render;

        // Owned by the editor window, so the delivery commands it calls find it.
        auto paths = state->sessions.create_owned(source.format, label);
        if (!paths) return std::unexpected(capture::session::to_command_error(paths.error()));
        // From here on the session exists, so the failures below call this before they return, or
        // its files would stay behind.
        auto end_session = [&] { (void)state->sessions.cleanup(paths->id); };
        if (auto written = capture::session::blocking::atomic_write(paths->source, source.bytes); !written) {
          end_session();
          return std::unexpected(written.error());
        }
        history::captured_image_result::CapturedImageResult image;
        image.session_id = paths->id;
        image.source_path = paths->source.string();
        image.width_pixels = source.width;
        image.height_pixels = source.height;
        image.scale_factor = 1.0;
        image.color_space = source.color_space;
        image.target.kind = source.kind;
        // The item no longer has a screen position, so a target is made up: "history" stands in
        // for the ids, and the rectangle starts at zero. With a scale of 1.0 points equal pixels,
        // so 1600 by 900 pixels gives {0, 0, 1600, 900}.
        image.target.display_id = "history";
        if (source.kind == platform::types::CaptureKind::window) image.target.window_id = "history";
        image.target.rect_points = {0, 0, static_cast<double>(source.width), static_cast<double>(source.height)};
        if (auto recorded = state->captured_targets.record(paths->id, image.target); !recorded) {
          end_session();
          return std::unexpected(recorded.error());
        }
        HistoryScreenshotEditPreparation preparation{std::move(image), std::move(source.project)};
        // Encoded before the preparation is moved into the map, after which the local must not be
        // read.
        Json reply = preparation.to_json();
        sessions.insert_or_assign(*canonical, std::move(preparation));
        return reply;
      });
  // There are two layers: the outer one fails when the locked call itself did not run, the inner
  // one carries the command's own answer or error.
  if (!outcome) return std::unexpected(reopen_error());
  return std::move(*outcome);
}

// Undoes what prepare_history_screenshot_edit set up. Labels without the prefix or without a
// proper id are ignored, and a video editor has no entry in the map, so nothing happens for it
// either.
void handle_history_editor_destroyed(velmora::history::HistoryState& state, std::string_view label) {
  if (!label.starts_with(kEditorLabelPrefix)) return;
  std::string_view id = label.substr(kEditorLabelPrefix.size());
  if (!types::is_canonical_uuid(id)) return;
  auto removed = state.history_screenshot_edits.with_lock(
      [&](std::map<std::string, HistoryScreenshotEditPreparation>& sessions) -> std::optional<std::string> {
        auto found = sessions.find(std::string(id));
        if (found == sessions.end()) return std::nullopt;
        // Copied before the erase, which destroys the string it comes from.
        std::string session_id = found->second.image.session_id;
        sessions.erase(found);
        return session_id;
      });
  if (!removed || !*removed) return;
  // The session is ended after the lock is released. The three results are dropped, so each step
  // runs whatever the one before it returned; the window is gone and there is nobody to answer.
  const std::string& session_id = **removed;
  (void)state.sessions.cleanup(session_id);
  (void)state.captured_targets.remove(session_id);
  (void)state.capture_operations.finish_session(session_id);
}

}  // namespace velmora::history::commands
