/*
 * Checks how a failure raised by parsing, capture, recording, editing, thumbnails or sharing
 * becomes the error reply and exit status of a command. A table feeds failure values to
 * failure_reply and compares code, message, recoverable flag and status in one step. A second test
 * takes a single failure through error_execution and compares the finished JSON text, so a change
 * of key names or key order shows up there. In the table a refused request gives status 2, apart
 * from recording recovery, and failed work gives 1.
 */
#include "cli/error_conversion.h"

#include <gtest/gtest.h>

namespace velmora::native::cli {
namespace {

using Code = protocol::NativeErrorCode;

// One row of the table. It is an aggregate, so the order of the fields is the order of the values
// in each row, and a new field belongs at the end with a default.
struct Case {
  const char* name;
  // Rows put plain error enums, a NativeServiceError or an UnexpectedError here, and each converts
  // implicitly, so the type of the error as well as its value picks the reply.
  protocol::NativeFailure failure;
  Code code;
  std::string message;
  std::int32_t status;
  // Defaulted so that rows can leave it out; the row for a service error that is not recoverable
  // is the one that sets it to false.
  bool recoverable = true;
};

TEST(ErrorConversion, EveryRowGivesItsCodeMessageAndStatus) {
  // The code alone does not settle the wording. A changed window gives windowNotFound for both
  // capture and recording, but with two different messages. The reverse also holds: mergeFailed
  // and invalidMedia share one code and one message. A NativeServiceError passes its own code,
  // words and flag through, while the text inside an UnexpectedError is replaced by a fixed
  // sentence, so "frame too short" must not reach the reply.
  const Case cases[] = {
      {"parser: invalid arguments", protocol::CommandParserError::invalidArguments, Code::invalidArguments,
       "Invalid native helper arguments.", 2},
      {"parser: request encoding keeps invalidArguments", protocol::CommandParserError::invalidRequestEncoding,
       Code::invalidArguments, "The capture request is not valid base64 data.", 2},
      {"parser: path", protocol::CommandParserError::pathMustBeAbsolute, Code::invalidArguments, "Media paths must be absolute.",
       2},
      {"capture: display gone", protocol::CaptureRequestError::displayNotFound, Code::displayNotFound,
       "The selected display is no longer available.", 2},
      {"capture: window changed", protocol::CaptureRequestError::windowChanged, Code::windowNotFound,
       "The selected window moved or resized. Select it again.", 2},
      {"capture: undecodable", protocol::CaptureRequestError::invalidEncoding, Code::invalidRequest,
       "The capture request could not be decoded.", 2},
      {"capture: outside display", protocol::CaptureRequestError::regionOutsideDisplay, Code::invalidRequest,
       "The selected region must stay within its display.", 2},
      {"recording: window gone", protocol::RecordingRequestError::windowNotFound, Code::windowNotFound,
       "The selected window is no longer available.", 2},
      {"recording: window changed", protocol::RecordingRequestError::windowChanged, Code::windowNotFound,
       "The selected window changed before recording started.", 2},
      {"recording: display gone", protocol::RecordingRequestError::displayNotFound, Code::displayNotFound,
       "The selected display is no longer available.", 2},
      {"recording: frame rate", protocol::RecordingRequestError::unsupportedFrameRate, Code::invalidRequest,
       "The recording frame rate must be 15, 30, or 60 FPS.", 2},
      {"recovery: invalid request is a failure, not a rejection", protocol::RecordingRecoveryError::invalidRequest,
       Code::invalidRequest, "The recording recovery request is invalid.", 1},
      {"recovery: merge", protocol::RecordingRecoveryError::mergeFailed, Code::recordingMergeFailed,
       "The finalized recording segments could not be recovered.", 1},
      {"recovery: media", protocol::RecordingRecoveryError::invalidMedia, Code::recordingMergeFailed,
       "The finalized recording segments could not be recovered.", 1},
      {"inspection request", protocol::VideoAssetInspectionRequestError::invalidSourcePath, Code::invalidRequest,
       "The video edit source path is invalid.", 2},
      {"inspection: audio capability", protocol::VideoAssetInspectionError::invalidAudioCapability,
       Code::outputFailed, "The recording audio tracks do not match its saved settings.", 1},
      {"inspection: other", protocol::VideoAssetInspectionError::notComposable, Code::outputFailed,
       "The recording cannot be opened for video editing.", 1},
      {"waveform request", protocol::AudioWaveformRequestError::invalidSampleCount, Code::invalidRequest,
       "The requested audio waveform resolution is invalid.", 2},
      {"waveform service", protocol::AudioWaveformServiceError::readerFailed, Code::outputFailed,
       "The recording audio waveform could not be read.", 1},
      {"edit export: crop is a request fault", protocol::VideoEditExportError::invalidCrop, Code::invalidRequest,
       "The video edit export request is invalid.", 2},
      {"edit export: project", protocol::VideoEditExportError::invalidProject, Code::invalidRequest,
       "The video edit export request is invalid.", 2},
      {"edit export: composition is a work fault", protocol::VideoEditExportError::compositionFailed,
       Code::editExportFailed, "The edited video could not be exported.", 1},
      {"gif: duration", protocol::GifExportError::durationLimitExceeded, Code::invalidRequest,
       "The GIF export request exceeds its safe limits.", 2},
      {"gif: too large", protocol::GifExportError::outputTooLarge, Code::editExportFailed,
       "The GIF could not be exported within its safe limits.", 1},
      {"thumbnail request", protocol::ThumbnailRequestError::invalidTime, Code::invalidRequest,
       "Thumbnail time must be between 0 and 604800000 milliseconds.", 2},
      {"narration", protocol::NarrationAudioError::cacheValidation, Code::editExportFailed,
       "The local narration audio could not be prepared.", 1},
      {"thumbnail service", protocol::ThumbnailServiceError::outputFailed, Code::outputFailed,
       "The history thumbnail could not be generated.", 1},
      {"share", protocol::ShareServiceError::presentationFailed, Code::outputFailed,
       "The share picker could not share the screenshot.", 1},
      {"service error keeps its words", protocol::NativeServiceError{Code::clipboardFailed, "Copy failed.", true},
       Code::clipboardFailed, "Copy failed.", 1},
      {"service error keeps recoverable false", protocol::NativeServiceError{Code::captureFailed, "No.", false},
       Code::captureFailed, "No.", 1, false},
      {"anything else", protocol::UnexpectedError{"frame too short"}, Code::internalError,
       "The native helper encountered an unexpected error.", 1},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failed check, since the expectation below has the same source
    // position for all rows.
    SCOPED_TRACE(c.name);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(failure_reply(c.failure), (FailureReply{protocol::NativeErrorPayload{c.code, c.message, c.recoverable}, c.status}));
  }
}

// Covers the step after the table: the payload is wrapped in an envelope with ok and
// schemaVersion, and the status travels beside the text, not inside it.
TEST(ErrorConversion, WritesTheWholeFailureEnvelope) {
  // The two adjacent raw literals join into one string. Keys stand in alphabetical order at both
  // levels, and the text has no line feed at its end; the one seen on the helper's standard output
  // is not part of the reply.
  EXPECT_EQ(error_execution(protocol::RecordingRequestError::windowNotFound),
            (protocol::NativeExecution{R"({"error":{"code":"windowNotFound","message":"The selected window is no longer available.",)"
                             R"("recoverable":true},"ok":false,"schemaVersion":1})",
                             2}));
}

}  // namespace
}  // namespace velmora::native::cli
