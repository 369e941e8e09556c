#pragma once
// Every error that can reach the command runner. The alternatives stand in the
// order of the conversion table in error_conversion.cpp; an error of a type that
// has no row of its own travels as UnexpectedError.

#include <string>
#include <expected>
#include <variant>

#include "protocol/audio_waveform_request_error.h"
#include "protocol/audio_waveform_service_error.h"
#include "protocol/capture_request_error.h"
#include "protocol/command_parser_error.h"
#include "protocol/gif_export_error.h"
#include "protocol/narration_audio_error.h"
#include "protocol/native_service_error.h"
#include "protocol/recording_recovery_error.h"
#include "protocol/recording_request_error.h"
#include "protocol/share_service_error.h"
#include "protocol/thumbnail_request_error.h"
#include "protocol/thumbnail_service_error.h"
#include "protocol/video_asset_inspection_error.h"
#include "protocol/video_asset_inspection_request_error.h"
#include "protocol/video_edit_export_error.h"

namespace velmora::native::protocol {

// An error without a row of its own (a refused translation frame, a display model
// fault, a platform read error). `detail` is for diagnostics only: the reply
// never shows it.
struct UnexpectedError {
  std::string detail;
  bool operator==(const UnexpectedError&) const = default;
};

using NativeFailure =
    std::variant<CommandParserError, protocol::CaptureRequestError, protocol::RecordingRequestError,
                 protocol::RecordingRecoveryError, protocol::VideoAssetInspectionRequestError,
                 protocol::VideoAssetInspectionError, protocol::AudioWaveformRequestError,
                 protocol::AudioWaveformServiceError, protocol::VideoEditExportError,
                 protocol::GifExportError, protocol::ThumbnailRequestError, protocol::NarrationAudioError,
                 protocol::ThumbnailServiceError, protocol::ShareServiceError, NativeServiceError,
                 UnexpectedError>;

template <class T>
using NativeResult = std::expected<T, NativeFailure>;

}  // namespace velmora::native::protocol

namespace velmora::native::protocol {

// The answer of a service whose work is not built into this helper yet.
template <class T>
NativeResult<T> unavailable() {
  return std::unexpected(NativeFailure{not_available_error()});
}

}  // namespace velmora::native::protocol
