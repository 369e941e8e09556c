/*
 * Returns the edit project of a completed recording, creating and saving it when none is stored. A
 * stored project is returned as it is, or first given an output version if it has none. A new one
 * is assembled from the inspected video, the recording's manifest and two optional files in its
 * folder, the camera layout and the interaction events. Projects that were created or changed here
 * are saved and then loaded again, so the caller gets what the store holds.
 */
#include "editor/commands/project_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>

#include "core/json.h"
#include "core/try.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "editor/auto_focus/auto_focus.h"
#include "editor/commands/completed_recording.h"
#include "editor/commands/project_defaults.h"
#include "editor/interactions/interaction_events.h"

namespace velmora::editor::commands {

namespace {

using session::VideoEditSessionErrorKind;
using recording::types::RecordingCursorStyle;

// Opens the file once and checks the type and size on the descriptor, so the checks apply to the
// very file that is read. A link as the last path component, a folder or an oversized file gives
// the invalid project error.
std::expected<std::string, CommandError> read_small_regular_file(const std::filesystem::path& file,
                                                                 std::uint64_t limit) {
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit)
    return std::unexpected(project_invalid());
  std::string bytes;
  char buffer[65'536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The limit is tested again while reading, because the file may have grown since its size was
    // taken. A negative result is caught first, so the cast only sees a real byte count. A file of
    // exactly the limit is accepted.
    if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > limit) return std::unexpected(project_invalid());
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Effects run on the output timeline, so the overlay spans the clips' output
// length: with rejected footage cut out that is shorter than the source, and a
// span to the source's end would make the new project invalid.
types::VideoEditEffect interaction_effect(const std::vector<types::VideoEditClip>& clips,
                                          const std::filesystem::path& folder,
                                          const recording::types::RecordingSettings& settings) {
  std::uint64_t output_ms = 0;
  // A clip whose output length cannot be computed adds nothing to the span.
  for (const auto& clip : clips) output_ms += types::clip_output_ms(clip).value_or(0);
  types::VideoEditEffect::Interaction effect;
  effect.id = core::Uuid::v4().to_string();
  effect.start_ms = 0;
  effect.end_ms = output_ms;
  effect.source_path = folder / "interaction-events.jsonl";
  effect.visible = true;
  effect.cursor_visible = settings.shows_cursor;
  // The scale is a percentage: 150 becomes a size of 1.5, and without presentation settings the
  // size is 1.
  effect.cursor_size = settings.presentation ? settings.presentation->cursor_scale / 100.0 : 1.0;
  effect.cursor_color = settings.presentation && settings.presentation->cursor_style == RecordingCursorStyle::dark
                            ? "#20242CFF"
                            : "#FFFFFFFF";
  effect.cursor_shadow = true;
  effect.click_visible = settings.show_mouse_clicks;
  effect.click_style = types::InteractionClickStyle::ring;
  effect.click_color = "#14AEFFFF";
  effect.dwell_visible = false;
  effect.dwell_style = types::InteractionDwellStyle::halo;
  effect.dwell_threshold_ms = 1200;
  effect.shortcut_visible = settings.record_keyboard_shortcuts;
  effect.shortcut_style = types::InteractionShortcutStyle::dark;
  return types::VideoEditEffect{std::move(effect)};
}

std::expected<types::VideoEditProject, CommandError> read_back(const session::VideoEditSessionStore& edits,
                                                               std::string_view session_id) {
  auto folder = edits.resolve_session_directory(session_id);
  if (!folder) return std::unexpected(map_editor_session_error(folder.error()));
  auto stored = session::VideoEditSessionStore::load_from_directory(session_id, *folder);
  if (!stored) return std::unexpected(map_editor_session_error(stored.error()));
  return std::move(*stored);
}

// A new project from the inspected source, with automatic zooms when the
// recording followed the cursor.
std::expected<types::VideoEditProject, CommandError> assemble(types::VideoEditSource source,
                                                              const CompletedRecording& recording) {
  const auto& manifest = recording.manifest;
  const std::filesystem::path folder(recording.paths.session_dir);
  types::VideoEditProject project;
  if (manifest.camera_output) {
    // Only a fallback for the camera's pixel size, used when the manifest has no track for the
    // camera file or that track lacks a side. Width and height fall back separately.
    const auto bubble = default_bubble_pixels(source.width_pixels, source.height_pixels);
    types::VideoCameraSource camera;
    camera.path = std::filesystem::path(*manifest.camera_output);
    camera.duration_ms = source.duration_ms;
    camera.width_pixels = bubble.width;
    camera.height_pixels = bubble.height;
    for (const auto& track : manifest.tracks) {
      if (!recording::types::same_path(track.path, *manifest.camera_output)) continue;
      camera.width_pixels = track.width_pixels.value_or(bubble.width);
      camera.height_pixels = track.height_pixels.value_or(bubble.height);
      break;
    }
    source.camera = std::move(camera);
    auto layer = default_camera_layer(source, manifest.settings.camera_position);
    // An empty result means there is no layout file, and the default layer is used. A layout file
    // that exists but is invalid makes VELMORA_TRY return its error, so no project is created.
    auto stored = VELMORA_TRY(read_camera_layout(folder / "camera-layout.json", source.session_id, source.duration_ms));
    project.camera = stored ? std::move(*stored) : std::move(layer);
  }

  // The events are optional: a missing file only means no interaction overlay and no automatic
  // zooms. Any other loading error stops the creation.
  auto events = interactions::blocking::load_interaction_events(folder / "interaction-events.jsonl", folder,
                                                                manifest.active_duration_ms);
  if (!events && events.error() != interactions::InteractionEventError::missing)
    return std::unexpected(interactions::map_interaction_event_error(events.error()));

  // The clips must be in place before the overlay is built, since its end is the sum of their
  // output lengths.
  project.clips = VELMORA_TRY(default_clips_excluding_rejected(source.duration_ms, manifest.rejected_ranges));
  if (events) project.overlays.push_back(interaction_effect(project.clips, folder, manifest.settings));
  auto version = default_output_version(source, {}, "Original");
  // The id is copied before the version is moved into the list on the next line.
  project.active_output_id = version.id;
  project.output_versions = std::vector{std::move(version)};
  // Moved only now because the clips and the output version above still read the source. It has to
  // happen before the automatic zooms, which receive the project as a whole.
  project.source = std::move(source);
  // A recording without cursor events cannot be followed; it keeps its project unzoomed.
  if (manifest.settings.cursor_follow && events) {
    // A failure here is dropped on purpose of the condition: the project simply stays without
    // automatic zooms.
    if (auto focused = auto_focus::generate(project, *events, true, auto_focus::kNewProjectScale))
      project = std::move(*focused);
  }
  return project;
}

}  // namespace

std::expected<std::optional<types::VideoCameraLayer>, CommandError> read_camera_layout(
    const std::filesystem::path& file, std::string_view session_id, std::uint64_t duration_ms) {
  // lstat looks at the link itself, so a link is refused by the type check even when its target is
  // missing. Only a path that does not exist counts as having no layout; other errors, such as a
  // denied folder, are failures.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<types::VideoCameraLayer>{};
    return std::unexpected(project_invalid());
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(project_invalid());
  const std::string text = VELMORA_TRY(read_small_regular_file(file, kCameraLayoutLimitBytes));
  auto value = core::json::parse_strict(text);
  if (!value) return std::unexpected(project_invalid());
  auto fields = core::json::Fields::object(*value, "");
  static constexpr std::array<std::string_view, 3> kMembers = {"schemaVersion", "sessionId", "camera"};
  // Members outside the list are refused, so adding a field to the layout means extending kMembers
  // as well.
  if (!fields || !fields->only(kMembers)) return std::unexpected(project_invalid());
  auto schema = fields->required<std::uint8_t>("schemaVersion");
  auto id = fields->required<std::string>("sessionId");
  const core::json::Json* camera_value = fields->find("camera");
  // The session id inside the file must match, so a layout copied over from another recording is
  // not applied.
  if (!schema || *schema != 1 || !id || *id != session_id || camera_value == nullptr)
    return std::unexpected(project_invalid());
  auto camera = types::read_camera_layer(*camera_value);
  // The largest value is passed instead of the duration, and recorded positions beyond the source
  // are removed below. With a duration of 8000 ms, a position at 8000 stays and one at 8001 goes.
  if (!camera || !camera->validate(std::numeric_limits<std::uint64_t>::max())) return std::unexpected(project_invalid());
  if (camera->recorded_positions) {
    std::erase_if(*camera->recorded_positions,
                  [&](const types::VideoCameraPosition& p) { return p.source_time_ms > duration_ms; });
  }
  return std::optional{std::move(*camera)};
}

asio::awaitable<std::expected<types::VideoEditProject, CommandError>> load_video_project_with(
    helper::VideoSourceInspector& inspector, const recording::session::RecordingSessionStore& recordings,
    const session::VideoEditSessionStore& edits, std::string session_id) {
  // Checked first even if an edit project is already stored, so a recording that cannot be loaded
  // as completed gives no project at all.
  auto recording = blocking::load_completed(recordings, session_id);
  if (!recording) co_return std::unexpected(recording.error());

  auto folder = edits.resolve_session_directory(session_id);
  // A folder that cannot be resolved is put into the same result type as a failed load, so the
  // code below handles both by the kind of error.
  auto stored = folder ? session::VideoEditSessionStore::load_from_directory(session_id, *folder)
                       : session::SessionResult<types::VideoEditProject>(std::unexpected(folder.error()));
  if (stored) {
    if (stored->output_versions) co_return std::move(*stored);
    // A project from before output versions: it gains the "Original" one.
    auto upgraded = std::move(*stored);
    auto version = default_output_version(upgraded.source, upgraded.crop, "Original");
    upgraded.active_output_id = version.id;
    upgraded.output_versions = std::vector{std::move(version)};
    // The upgrade changes the stored content, so it counts as a new revision: a project at
    // revision 4 is saved as 5.
    upgraded.revision += 1;
    if (auto saved = edits.save(upgraded); !saved) co_return std::unexpected(map_editor_session_error(saved.error()));
    co_return read_back(edits, session_id);
  }
  // Only a missing project may lead on to creating one. Going on after any other error would save
  // a fresh project over edits that exist but could not be read.
  if (stored.error().kind != VideoEditSessionErrorKind::Missing)
    co_return std::unexpected(map_editor_session_error(stored.error()));

  // Arguments built before the co_await: g++ 12 mishandles temporaries of an
  // awaited full-expression.
  std::filesystem::path share_video(recording->paths.recording);
  // A copy, because assemble still needs the manifest's settings after the inspection has taken
  // its own.
  recording::types::RecordingSettings settings = recording->manifest.settings;
  auto source = co_await inspector.inspect_source(session_id, std::move(share_video), std::move(settings));
  if (!source) co_return std::unexpected(platform::map_editor_provider_error(source.error()));
  auto project = assemble(std::move(*source), *recording);
  if (!project) co_return std::unexpected(project.error());
  // Saved before it is returned, so the next call finds it as a stored project and neither
  // inspects the video nor builds the defaults again.
  if (auto saved = edits.save(*project); !saved) co_return std::unexpected(map_editor_session_error(saved.error()));
  auto read = edits.load(session_id);
  if (!read) co_return std::unexpected(map_editor_session_error(read.error()));
  co_return std::move(*read);
}

}  // namespace velmora::editor::commands
