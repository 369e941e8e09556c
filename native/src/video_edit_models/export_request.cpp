/*
 * Reads an export request and decides whether it may run. from_json checks only the shape;
 * validated then ties the session id, the source, the output and the camera path together by their
 * text, and hands the project to validate last. A caller gets the paths for the export only when
 * all of these pass.
 */
#include "video_edit_models/export_request.h"

#include "core/try.h"
#include "core/uuid.h"
#include "video_edit_models/edit_paths.h"
#include "video_edit_models/project_validation.h"
#include "video_edit_models/record_json.h"

namespace velmora::native::video_edit_models {

using core::json::Fields;
using core::json::Json;
using core::json::Result;

Result<VideoEditExportRequestDTO> VideoEditExportRequestDTO::from_json(const Json& value, std::string_view path) {
  const Fields f = VELMORA_TRY(Fields::object(value, path));
  VideoEditExportRequestDTO r;
  r.session_id = VELMORA_TRY(f.required<std::string>("sessionId"));
  r.project = VELMORA_TRY(f.required<VideoEditProjectDTO>("project"));
  r.output_path = VELMORA_TRY(f.required<std::string>("outputPath"));
  return r;
}

Json VideoEditExportRequestDTO::to_json() const {
  Json j = Json::object();
  put(j, "sessionId", session_id);
  put(j, "project", project);
  put(j, "outputPath", output_path);
  return j;
}

namespace {

// The extension is compared in lower case, so "cut.MP4" passes.
bool is_clean_mp4(std::string_view path) {
  return is_absolute(path) && !has_dot_dot(path) && lowercase_extension(path) == "mp4";
}

}  // namespace

std::expected<ValidatedVideoEditExportRequest, protocol::VideoEditExportError>
VideoEditExportRequestDTO::validated() const {
  const auto invalid = std::unexpected(protocol::VideoEditExportError::invalidRequest);
  if (!core::Uuid::parse(session_id)) return invalid;
  const std::string& source = project.source.path;
  // The recording must lie directly in the session's folder, as in "/data/<id>/screen.mp4".
  if (!is_clean_mp4(source) || parent_name(source) != session_id) return invalid;
  // The output goes one level deeper, as in "/data/<id>/exports/cut.mp4". Only the two folder
  // names are checked, not that they share a root with the source.
  if (!is_clean_mp4(output_path) || parent_name(output_path) != "exports" || grandparent_name(output_path) != session_id)
    return invalid;
  if (source == output_path) return invalid;
  if (project.source.camera) {
    const std::string& camera = project.source.camera->path;
    // Unlike the extension test, this name is matched exactly, so "Camera.mp4" is refused.
    if (!is_absolute(camera) || has_dot_dot(camera) || last_name(camera) != "camera.mp4" ||
        !same_folder(camera, source) || camera == output_path)
      return invalid;
  }
  // Runs after the path rules, so a request that breaks both reports invalidRequest. An error from
  // validate is passed on as it is.
  VELMORA_TRY_VOID(validate(project, session_id, source));
  std::optional<std::string> camera;
  if (project.source.camera) camera = project.source.camera->path;
  return ValidatedVideoEditExportRequest{*this, source, std::move(camera), output_path};
}

}  // namespace velmora::native::video_edit_models
