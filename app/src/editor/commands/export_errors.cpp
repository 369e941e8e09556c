/*
 * Builds the two fixed answers an editor export can give and turns provider and session errors
 * into the general one. Both mappers ignore their argument, so a cancel must be reported through
 * edit_export_cancelled_error directly.
 */
#include "editor/commands/export_errors.h"

namespace velmora::editor::commands {

using velmora::bridge::PublicErrorCode;

CommandError edit_export_error() {
  return {PublicErrorCode::edit_export_failed, "The edited video could not be exported safely.", true};
}

CommandError edit_export_cancelled_error() {
  return {PublicErrorCode::edit_export_cancelled, "The export was cancelled. No file was written.", true};
}

CommandError map_editor_export_error(platform::VideoEditorProviderError) { return edit_export_error(); }

CommandError map_editor_export_session_error(const session::VideoEditSessionError&) { return edit_export_error(); }

}  // namespace velmora::editor::commands
