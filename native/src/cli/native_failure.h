#pragma once
// Every error that can reach the command runner. The alternatives stand in the
// order of the conversion table in error_conversion.cpp; an error of a type that
// has no row of its own travels as UnexpectedError.

#include <string>
#include <expected>
#include <variant>

#include "cli/command_parser.h"
#include "cli/native_service_error.h"
#include "media_exports/audio_waveform_request_error.h"
#include "media_exports/audio_waveform_service_error.h"
#include "media_exports/gif_export_error.h"
#include "media_exports/narration_audio_error.h"
#include "models/capture_request_error.h"
#include "recording/recording_recovery_error.h"
#include "recording/recording_request_error.h"
#include "screenshot/share_service_error.h"
#include "screenshot/thumbnail_request_error.h"
#include "screenshot/thumbnail_service_error.h"
#include "video_edit/video_asset_inspection_error.h"
#include "video_edit/video_asset_inspection_request_error.h"
#include "video_edit/video_edit_export_error.h"

namespace velmora::native::cli {

// An error without a row of its own (a refused translation frame, a display model
// fault, a platform read error). `detail` is for diagnostics only: the reply
// never shows it.
struct UnexpectedError {
  std::string detail;
  bool operator==(const UnexpectedError&) const = default;
};

using NativeFailure =
    std::variant<CommandParserError, models::CaptureRequestError, recording::RecordingRequestError,
                 recording::RecordingRecoveryError, video_edit::VideoAssetInspectionRequestError,
                 video_edit::VideoAssetInspectionError, media_exports::AudioWaveformRequestError,
                 media_exports::AudioWaveformServiceError, video_edit::VideoEditExportError,
                 media_exports::GifExportError, screenshot::ThumbnailRequestError, media_exports::NarrationAudioError,
                 screenshot::ThumbnailServiceError, screenshot::ShareServiceError, NativeServiceError,
                 UnexpectedError>;

template <class T>
using NativeResult = std::expected<T, NativeFailure>;

}  // namespace velmora::native::cli

namespace velmora::native::cli {

// The answer of a service whose work is not built into this helper yet.
template <class T>
NativeResult<T> unavailable() {
  return std::unexpected(NativeFailure{not_available_error()});
}

}  // namespace velmora::native::cli
