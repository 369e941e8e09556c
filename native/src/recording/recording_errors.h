#pragma once
// The fixed errors of the recording sources and the segment writer. Every one
// is recoverable: the finalized segments of the recording stay usable.

#include "cli/native_service_error.h"

namespace velmora::native::recording {

inline cli::NativeServiceError recording_error(cli::NativeErrorCode code, const char* message) {
  return cli::NativeServiceError{code, message, true};
}

inline cli::NativeServiceError recording_failed() {
  return recording_error(cli::NativeErrorCode::recordingFailed, "The screen recording could not be completed.");
}
inline cli::NativeServiceError screen_stalled() {
  return recording_error(cli::NativeErrorCode::recordingScreenStalled,
                         "Screen frames stopped being written. Recording sources were retained for recovery.");
}
inline cli::NativeServiceError codec_unavailable() {
  return recording_error(cli::NativeErrorCode::codecUnavailable,
                         "The selected recording codec is unavailable on this computer.");
}
inline cli::NativeServiceError camera_unavailable() {
  return recording_error(cli::NativeErrorCode::cameraUnavailable,
                         "The selected camera is unavailable. Finalized screen recording segments were preserved.");
}
inline cli::NativeServiceError camera_denied() {
  return recording_error(cli::NativeErrorCode::cameraDenied,
                         "Camera access is required when camera picture-in-picture is enabled.");
}
inline cli::NativeServiceError microphone_unavailable() {
  return recording_error(cli::NativeErrorCode::microphoneUnavailable,
                         "The selected microphone is unavailable. Finalized screen recording segments were preserved.");
}
// System audio is read from the sound server's monitor of the output: without
// a server answering there is no such source.
inline cli::NativeServiceError system_audio_unavailable() {
  return recording_error(cli::NativeErrorCode::systemAudioUnavailable,
                         "System audio is unavailable. Finalized screen recording segments were preserved.");
}
inline cli::NativeServiceError microphone_denied() {
  return recording_error(cli::NativeErrorCode::microphoneDenied,
                         "Microphone access is required when microphone recording is enabled.");
}

}  // namespace velmora::native::recording
