/*
 * Turns an optional edit project into what a history entry stores: the path of its source image
 * and the encoded project text. The text is decoded first, its export format compared with the
 * required one, and the source image then measured against the size the project declares. Only an
 * image that passes is written to the session folder or named in the result.
 */
#include "results/delivery/project_preparation.h"

#include <fstream>
#include <iterator>

#include "capture/session/atomic_write.h"
#include "capture/session/image_checks.h"
#include "history/screenshot_project.h"

namespace velmora::results::delivery {

using bridge::CommandError;
using bridge::PublicErrorCode;
namespace project = history::screenshot_project;

namespace {

CommandError failed(std::string message) { return CommandError(PublicErrorCode::output_failed, std::move(message), true); }
CommandError invalid_project() { return failed("The screenshot edit project is invalid."); }
CommandError invalid_source() { return failed("The screenshot edit project source is invalid."); }

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The project decides which format the bytes are tested for, and the pixel size must match
// exactly: a project declaring 800 by 600 refuses an image of 800 by 601.
std::expected<void, CommandError> check_source(std::string_view bytes, const project::ScreenshotEditProject& doc) {
  bool jpeg = doc.source.format == project::ImageFormat::jpeg;
  if (auto valid = capture::session::validate_image_bytes(bytes, jpeg); !valid) return std::unexpected(valid.error());
  auto size = capture::session::image_dimensions(bytes, jpeg);
  if (!size || size->first != doc.source.width_pixels || size->second != doc.source.height_pixels)
    return std::unexpected(invalid_source());
  return {};
}

}  // namespace

RequiredFormat required_format_of(capture::session::OutputFormat format) {
  return format == capture::session::OutputFormat::jpeg ? RequiredFormat::jpeg : RequiredFormat::png;
}

namespace blocking {

std::expected<std::optional<capture::session::PreparedScreenshotProject>, CommandError> prepare_screenshot_project(
    const capture::session::SessionPaths& paths, RequiredFormat required, std::optional<std::string_view> project_text,
    std::optional<std::string_view> source_bytes) {
  // Neither text nor image is a success with an empty optional; an image without a project is
  // refused.
  if (!project_text) {
    if (source_bytes) return std::unexpected(invalid_project());
    return std::nullopt;
  }
  auto doc = project::decode_screenshot_project(*project_text);
  if (!doc) return std::unexpected(invalid_project());
  if (required != RequiredFormat::any) {
    auto wanted = required == RequiredFormat::png ? project::ImageFormat::png : project::ImageFormat::jpeg;
    if (doc->export_settings.format != wanted) return std::unexpected(invalid_project());
  }

  std::filesystem::path source_path;
  // The check comes before the write, so a refused image never reaches the folder. The name is
  // fixed per format, so a later call with the same format in this session targets the same path.
  if (source_bytes) {
    if (auto checked = check_source(*source_bytes, *doc); !checked) return std::unexpected(checked.error());
    source_path = paths.directory /
                  (doc->source.format == project::ImageFormat::jpeg ? "project-source.jpg" : "project-source.png");
    if (auto written = capture::session::blocking::atomic_write(source_path, *source_bytes); !written)
      return std::unexpected(written.error());
  } else {
    // Without its own image the project uses the session's source, which is read only for the
    // check and named in place, not copied.
    auto bytes = read_whole(paths.source);
    if (!bytes) return std::unexpected(failed("The screenshot edit project source is unavailable."));
    if (auto checked = check_source(*bytes, *doc); !checked) return std::unexpected(checked.error());
    source_path = paths.source;
  }

  // Encoding the decoded document, not passing on the caller's text, keeps the stored text to what
  // was checked above.
  auto encoded = project::encode_screenshot_project(*doc);
  if (!encoded) return std::unexpected(invalid_project());
  return capture::session::PreparedScreenshotProject{std::move(source_path), std::move(*encoded)};
}

}  // namespace blocking

}  // namespace velmora::results::delivery
