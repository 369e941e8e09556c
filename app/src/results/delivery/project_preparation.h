#pragma once
// The edit project that may accompany a screenshot output, checked against its
// source image and encoded, ready to be stored with the history entry.

#include <expected>
#include <optional>
#include <string_view>

#include "bridge/command_error.h"
#include "capture/session/completion_store.h"
#include "capture/session/output_format.h"
#include "capture/session/session_store.h"

namespace velmora::results::delivery {

enum class RequiredFormat { png, jpeg, any };

RequiredFormat required_format_of(capture::session::OutputFormat format);

namespace blocking {

// Every refusal is outputFailed and recoverable. Writes the project's own source
// bytes, when given, to "project-source.png|jpg" in the session folder.
std::expected<std::optional<capture::session::PreparedScreenshotProject>, bridge::CommandError> prepare_screenshot_project(
    const capture::session::SessionPaths& paths, RequiredFormat required, std::optional<std::string_view> project_text,
    std::optional<std::string_view> source_bytes);

}  // namespace blocking

}  // namespace velmora::results::delivery
