/*
 * Pins the mapping from a capture provider error to the three parts a command reports: a public
 * code word, a message and a flag. A table fixes those parts for the listed kinds, then a walk
 * over the helper's own codes checks that each one lands on a known public word. The last test
 * covers the step before that, where a protocol error becomes a provider error. Everything here
 * works on plain values, so no helper process is involved.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

namespace velmora::platform::desktop {
namespace {

using Kind = CaptureProviderError::Kind;
using types::NativeErrorCode;

TEST(CaptureProviderError, CommandErrorsPerKind) {
  const std::string unavailable = "The native capture service is unavailable. Try again.";
  struct Case {
    CaptureProviderError error;
    CommandErrorParts expected;
  };
  // Rows built with native() keep the helper's message and flag, and only the code is translated:
  // recording_storage_low comes out as "internal" while "The disk is almost full." survives. The
  // other rows take a fixed text from the kind or the session error.
  const Case cases[] = {
      {Kind::unsupported, {"recordingUnsupported", "Screen capture is not supported on this platform yet.", false}},
      {Kind::spawn_failed, {"captureUnavailable", unavailable, true}},
      {Kind::process_failed, {"captureUnavailable", unavailable, true}},
      {Kind::protocol_failed, {"captureUnavailable", unavailable, true}},
      {Kind::output_too_large, {"captureUnavailable", unavailable, true}},
      {Kind::timed_out, {"captureUnavailable", "Screen capture timed out. Try selecting the target again.", true}},
      {Kind::cancelled, {"captureUnavailable", "Screen capture was cancelled.", true}},
      {Kind::busy, {"captureUnavailable", "Another screen capture is already in progress.", true}},
      {Kind::invalid_request, {"invalidTarget", "The capture request is invalid.", true}},
      {CaptureProviderError::native({NativeErrorCode::window_not_found, "Gone.", false}), {"invalidTarget", "Gone.", false}},
      {CaptureProviderError::native({NativeErrorCode::recording_storage_low, "The disk is almost full.", true}),
       {"internal", "The disk is almost full.", true}},
      {CaptureProviderError::native({NativeErrorCode::edit_export_cancelled, "Stopped.", true}),
       {"editExportCancelled", "Stopped.", true}},
      {CaptureProviderError::session(SessionError::unavailable),
       {"internal", "The local capture session could not be updated.", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error.kind));
    EXPECT_EQ(to_command_error(c.error), c.expected);
  }
}

TEST(CaptureProviderError, EveryHelperCodeHasAPublicCode) {
  const std::string_view public_words[] = {
      "invalidTarget",         "permissionDenied", "permissionRestartRequired", "captureUnavailable",
      "protectedContent",      "recordingUnsupported", "microphoneDenied",      "microphoneUnavailable",
      "cameraDenied",          "cameraUnavailable", "recordingBusy",          "recordingFailed",
      "outputFailed",          "editExportFailed",  "editExportCancelled",    "internal",
  };
  // The cast relies on the word table having one entry per enumerator, in order from 0. A code
  // added with its word is therefore checked here without touching the loop.
  for (std::size_t i = 0; i < types::EnumWords<NativeErrorCode>::words.size(); ++i) {
    auto code = static_cast<NativeErrorCode>(i);
    SCOPED_TRACE(types::word(code));
    EXPECT_NE(std::find(std::begin(public_words), std::end(public_words), public_code(code)), std::end(public_words));
  }
  // The loop accepts any public word, even a wrong one, so these mappings are pinned exactly.
  EXPECT_EQ(public_code(NativeErrorCode::recording_merge_failed), "recordingFailed");
  EXPECT_EQ(public_code(NativeErrorCode::clipboard_failed), "outputFailed");
  EXPECT_EQ(public_code(NativeErrorCode::codec_unavailable), "internal");
}

TEST(CaptureProviderError, FromProtocolErrorKeepsOnlyTheHelpersOwnError) {
  types::NativeErrorPayload own{NativeErrorCode::capture_failed, "No capture.", true};
  // A helper error passes through with code, message and flag intact. The detail of the other two,
  // "x" and schema 2, is dropped and both collapse to protocol_failed.
  EXPECT_EQ(from_protocol_error(helper_protocol::Native{own}), CaptureProviderError::native(own));
  EXPECT_EQ(from_protocol_error(helper_protocol::InvalidPayload{"x"}), CaptureProviderError(Kind::protocol_failed));
  EXPECT_EQ(from_protocol_error(helper_protocol::UnsupportedSchema{2}), CaptureProviderError(Kind::protocol_failed));
}

}  // namespace
}  // namespace velmora::platform::desktop
