/*
 * Converts the error held in a NativeFailure into the reply code, text and exit status the caller
 * sees. failure_reply visits the variant and overload resolution picks the convert function for
 * the type it holds; most of these build their answer through the reply helper. error_execution
 * then wraps the same result as an envelope. No state is kept between calls, so a reply depends on
 * the error alone.
 */
#include "cli/error_conversion.h"

namespace velmora::native::cli {
namespace {

using Code = protocol::NativeErrorCode;

// Sets the payload's recoverable flag to true for every row built here, and copies the text so the
// payload does not depend on the caller's view.
FailureReply reply(Code code, std::string_view message, std::int32_t status) {
  return FailureReply{protocol::NativeErrorPayload{code, std::string(message), true}, status};
}

// The conversion table, one overload per error type, in the order of the
// NativeFailure alternatives.

FailureReply convert(protocol::CommandParserError e) { return reply(Code::invalidArguments, message(e), protocol::kRejectionStatus); }

FailureReply convert(protocol::CaptureRequestError e) {
  using E = protocol::CaptureRequestError;
  switch (e) {
    case E::displayNotFound: return reply(Code::displayNotFound, message(e), protocol::kRejectionStatus);
    case E::windowChanged: return reply(Code::windowNotFound, message(e), protocol::kRejectionStatus);
    // Other values share the general code but keep their own wording through message(e). Because
    // of this default, a new enumerator lands here without a compiler warning.
    default: return reply(Code::invalidRequest, message(e), protocol::kRejectionStatus);
  }
}

FailureReply convert(protocol::RecordingRequestError e) {
  using E = protocol::RecordingRequestError;
  switch (e) {
    case E::displayNotFound: return reply(Code::displayNotFound, message(e), protocol::kRejectionStatus);
    // Both window faults share one code, so a caller can tell them apart only by the text.
    case E::windowNotFound:
    case E::windowChanged: return reply(Code::windowNotFound, message(e), protocol::kRejectionStatus);
    default: return reply(Code::invalidRequest, message(e), protocol::kRejectionStatus);
  }
}

// An invalid recovery request is a failed operation, not a rejection: status 1.
FailureReply convert(protocol::RecordingRecoveryError e) {
  if (e == protocol::RecordingRecoveryError::invalidRequest)
    return reply(Code::invalidRequest, "The recording recovery request is invalid.", protocol::kFailureStatus);
  // Every value other than invalidRequest ends here, so callers cannot see which recovery step
  // failed.
  return reply(Code::recordingMergeFailed, "The finalized recording segments could not be recovered.", protocol::kFailureStatus);
}

FailureReply convert(protocol::VideoAssetInspectionRequestError e) {
  return reply(Code::invalidRequest, message(e), protocol::kRejectionStatus);
}

FailureReply convert(protocol::VideoAssetInspectionError e) {
  // Both outcomes carry outputFailed and status 1; only the wording differs.
  if (e == protocol::VideoAssetInspectionError::invalidAudioCapability)
    return reply(Code::outputFailed, "The recording audio tracks do not match its saved settings.", protocol::kFailureStatus);
  return reply(Code::outputFailed, "The recording cannot be opened for video editing.", protocol::kFailureStatus);
}

FailureReply convert(protocol::AudioWaveformRequestError e) {
  return reply(Code::invalidRequest, message(e), protocol::kRejectionStatus);
}

// The parameter is unnamed because every value gets the same reply.
FailureReply convert(protocol::AudioWaveformServiceError) {
  return reply(Code::outputFailed, "The recording audio waveform could not be read.", protocol::kFailureStatus);
}

FailureReply convert(protocol::VideoEditExportError e) {
  using E = protocol::VideoEditExportError;
  // These three values blame the request: invalidCrop, for example, gives invalidRequest with
  // status 2. Any other value counts as failed work and gives editExportFailed with status 1.
  if (e == E::invalidRequest || e == E::invalidProject || e == E::invalidCrop)
    return reply(Code::invalidRequest, "The video edit export request is invalid.", protocol::kRejectionStatus);
  return reply(Code::editExportFailed, "The edited video could not be exported.", protocol::kFailureStatus);
}

FailureReply convert(protocol::GifExportError e) {
  using E = protocol::GifExportError;
  // An excessive duration is treated as a request fault, status 2, not as a failed export.
  if (e == E::invalidRequest || e == E::durationLimitExceeded)
    return reply(Code::invalidRequest, "The GIF export request exceeds its safe limits.", protocol::kRejectionStatus);
  return reply(Code::editExportFailed, "The GIF could not be exported within its safe limits.", protocol::kFailureStatus);
}

FailureReply convert(protocol::ThumbnailRequestError e) {
  return reply(Code::invalidRequest, message(e), protocol::kRejectionStatus);
}

FailureReply convert(protocol::NarrationAudioError) {
  return reply(Code::editExportFailed, "The local narration audio could not be prepared.", protocol::kFailureStatus);
}

FailureReply convert(protocol::ThumbnailServiceError) {
  return reply(Code::outputFailed, "The history thumbnail could not be generated.", protocol::kFailureStatus);
}

FailureReply convert(protocol::ShareServiceError) {
  return reply(Code::outputFailed, "The share picker could not share the screenshot.", protocol::kFailureStatus);
}

// The one row that keeps the error's own recoverable flag.
FailureReply convert(const protocol::NativeServiceError& e) {
  return FailureReply{protocol::NativeErrorPayload{e.code, e.message, e.recoverable}, protocol::kFailureStatus};
}

// The error's detail is left out, so exception text caught in NativeCli::run does not reach the
// reply.
FailureReply convert(const protocol::UnexpectedError&) {
  return reply(Code::internalError, "The native helper encountered an unexpected error.", protocol::kFailureStatus);
}

}  // namespace

FailureReply failure_reply(const protocol::NativeFailure& failure) {
  // The generic lambda is instantiated for every alternative, so adding one that no convert
  // overload accepts stops the build.
  return std::visit([](const auto& e) { return convert(e); }, failure);
}

protocol::NativeExecution error_execution(const protocol::NativeFailure& failure) {
  FailureReply r = failure_reply(failure);
  return protocol::failure_execution(r.error, r.status);
}

}  // namespace velmora::native::cli
