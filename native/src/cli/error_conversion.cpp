#include "cli/error_conversion.h"

namespace velmora::native::cli {
namespace {

using Code = NativeErrorCode;

FailureReply reply(Code code, std::string_view message, std::int32_t status) {
  return FailureReply{NativeErrorPayload{code, std::string(message), true}, status};
}

// The conversion table, one overload per error type, in the order of the
// NativeFailure alternatives.

FailureReply convert(CommandParserError e) { return reply(Code::invalidArguments, message(e), kRejectionStatus); }

FailureReply convert(models::CaptureRequestError e) {
  using E = models::CaptureRequestError;
  switch (e) {
    case E::displayNotFound: return reply(Code::displayNotFound, message(e), kRejectionStatus);
    case E::windowChanged: return reply(Code::windowNotFound, message(e), kRejectionStatus);
    default: return reply(Code::invalidRequest, message(e), kRejectionStatus);
  }
}

FailureReply convert(recording::RecordingRequestError e) {
  using E = recording::RecordingRequestError;
  switch (e) {
    case E::displayNotFound: return reply(Code::displayNotFound, message(e), kRejectionStatus);
    case E::windowNotFound:
    case E::windowChanged: return reply(Code::windowNotFound, message(e), kRejectionStatus);
    default: return reply(Code::invalidRequest, message(e), kRejectionStatus);
  }
}

// An invalid recovery request is a failed operation, not a rejection: status 1.
FailureReply convert(recording::RecordingRecoveryError e) {
  if (e == recording::RecordingRecoveryError::invalidRequest)
    return reply(Code::invalidRequest, "The recording recovery request is invalid.", kFailureStatus);
  return reply(Code::recordingMergeFailed, "The finalized recording segments could not be recovered.", kFailureStatus);
}

FailureReply convert(video_edit::VideoAssetInspectionRequestError e) {
  return reply(Code::invalidRequest, message(e), kRejectionStatus);
}

FailureReply convert(video_edit::VideoAssetInspectionError e) {
  if (e == video_edit::VideoAssetInspectionError::invalidAudioCapability)
    return reply(Code::outputFailed, "The recording audio tracks do not match its saved settings.", kFailureStatus);
  return reply(Code::outputFailed, "The recording cannot be opened for video editing.", kFailureStatus);
}

FailureReply convert(media_exports::AudioWaveformRequestError e) {
  return reply(Code::invalidRequest, message(e), kRejectionStatus);
}

FailureReply convert(media_exports::AudioWaveformServiceError) {
  return reply(Code::outputFailed, "The recording audio waveform could not be read.", kFailureStatus);
}

FailureReply convert(video_edit::VideoEditExportError e) {
  using E = video_edit::VideoEditExportError;
  if (e == E::invalidRequest || e == E::invalidProject || e == E::invalidCrop)
    return reply(Code::invalidRequest, "The video edit export request is invalid.", kRejectionStatus);
  return reply(Code::editExportFailed, "The edited video could not be exported.", kFailureStatus);
}

FailureReply convert(media_exports::GifExportError e) {
  using E = media_exports::GifExportError;
  if (e == E::invalidRequest || e == E::durationLimitExceeded)
    return reply(Code::invalidRequest, "The GIF export request exceeds its safe limits.", kRejectionStatus);
  return reply(Code::editExportFailed, "The GIF could not be exported within its safe limits.", kFailureStatus);
}

FailureReply convert(screenshot::ThumbnailRequestError e) {
  return reply(Code::invalidRequest, message(e), kRejectionStatus);
}

FailureReply convert(media_exports::NarrationAudioError) {
  return reply(Code::editExportFailed, "The local narration audio could not be prepared.", kFailureStatus);
}

FailureReply convert(screenshot::ThumbnailServiceError) {
  return reply(Code::outputFailed, "The history thumbnail could not be generated.", kFailureStatus);
}

FailureReply convert(screenshot::ShareServiceError) {
  return reply(Code::outputFailed, "The share picker could not share the screenshot.", kFailureStatus);
}

// The one row that keeps the error's own recoverable flag.
FailureReply convert(const NativeServiceError& e) {
  return FailureReply{NativeErrorPayload{e.code, e.message, e.recoverable}, kFailureStatus};
}

FailureReply convert(const UnexpectedError&) {
  return reply(Code::internalError, "The native helper encountered an unexpected error.", kFailureStatus);
}

}  // namespace

FailureReply failure_reply(const NativeFailure& failure) {
  return std::visit([](const auto& e) { return convert(e); }, failure);
}

NativeExecution error_execution(const NativeFailure& failure) {
  FailureReply r = failure_reply(failure);
  return failure_execution(r.error, r.status);
}

}  // namespace velmora::native::cli
