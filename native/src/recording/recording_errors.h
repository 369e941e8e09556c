#pragma once
// The fixed errors of the recording sources and the segment writer. Every one
// is recoverable: the finalized segments of the recording stay usable.

#include "protocol/native_service_error.h"

namespace velmora::native::recording {

inline protocol::NativeServiceError recording_error(protocol::NativeErrorCode code, const char* message) {
  return protocol::NativeServiceError{code, message, true};
}

inline protocol::NativeServiceError recording_failed() {
  return recording_error(protocol::NativeErrorCode::recordingFailed, "The screen recording could not be completed.");
}
inline protocol::NativeServiceError screen_stalled() {
  return recording_error(protocol::NativeErrorCode::recordingScreenStalled,
                         "Screen frames stopped being written. Recording sources were retained for recovery.");
}
inline protocol::NativeServiceError codec_unavailable() {
  return recording_error(protocol::NativeErrorCode::codecUnavailable,
                         "The selected recording codec is unavailable on this computer.");
}
inline protocol::NativeServiceError camera_unavailable() {
  return recording_error(protocol::NativeErrorCode::cameraUnavailable,
                         "The selected camera is unavailable. Finalized screen recording segments were preserved.");
}
inline protocol::NativeServiceError camera_denied() {
  return recording_error(protocol::NativeErrorCode::cameraDenied,
                         "Camera access is required when camera picture-in-picture is enabled.");
}
inline protocol::NativeServiceError microphone_unavailable() {
  return recording_error(protocol::NativeErrorCode::microphoneUnavailable,
                         "The selected microphone is unavailable. Finalized screen recording segments were preserved.");
}
// System audio is read from the sound server's monitor of the output: without
// a server answering there is no such source.
inline protocol::NativeServiceError system_audio_unavailable() {
  return recording_error(protocol::NativeErrorCode::systemAudioUnavailable,
                         "System audio is unavailable. Finalized screen recording segments were preserved.");
}
inline protocol::NativeServiceError microphone_denied() {
  return recording_error(protocol::NativeErrorCode::microphoneDenied,
                         "Microphone access is required when microphone recording is enabled.");
}

}  // namespace velmora::native::recording
