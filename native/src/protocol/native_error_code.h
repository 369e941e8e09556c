/*
 * Ties each error code to its wire word by position: the enumerator's number is the index into the
 * word table. The lookup needs no switch, but the two lists must be changed together.
 */
#pragma once
// The error codes a helper reply can carry, in their wire order.

#include <array>
#include <cstddef>
#include <string_view>

namespace velmora::native::protocol {

// The numbering is implicit from 0, so inserting or moving an entry shifts the ones after it.
enum class NativeErrorCode {
  invalidArguments,
  invalidRequest,
  permissionDenied,
  permissionRestartRequired,
  contentUnavailable,
  displayNotFound,
  windowNotFound,
  protectedContent,
  captureFailed,
  recordingUnsupported,
  codecUnavailable,
  microphoneDenied,
  microphoneUnavailable,
  cameraDenied,
  cameraUnavailable,
  systemAudioUnavailable,
  wrongScreenShared,
  recordingBusy,
  recordingScreenStalled,
  recordingStorageLow,
  recordingFailed,
  recordingMergeFailed,
  recordingCancelled,
  clipboardFailed,
  outputFailed,
  editExportFailed,
  internalError,
};

// The order must match the enumerators. For example, displayNotFound is number 5 and finds its
// word at index 5. The fixed size rejects too many words, but a missing one would leave an empty
// view at the end.
inline constexpr std::array<std::string_view, 27> kNativeErrorCodeWords = {
    "invalidArguments",     "invalidRequest",         "permissionDenied",    "permissionRestartRequired",
    "contentUnavailable",   "displayNotFound",        "windowNotFound",      "protectedContent",
    "captureFailed",        "recordingUnsupported",   "codecUnavailable",    "microphoneDenied",
    "microphoneUnavailable", "cameraDenied",          "cameraUnavailable",   "systemAudioUnavailable",
    "wrongScreenShared",    "recordingBusy",          "recordingScreenStalled", "recordingStorageLow",
    "recordingFailed",      "recordingMergeFailed",   "recordingCancelled",  "clipboardFailed",
    "outputFailed",         "editExportFailed",       "internalError",
};

// The code's wire word, exactly as the reply writes it.
constexpr std::string_view word(NativeErrorCode code) {
  // The index is not checked, so the code must be one of the enumerators.
  return kNativeErrorCodeWords[static_cast<std::size_t>(code)];
}

}  // namespace velmora::native::protocol
