#pragma once
// Failures of bringing back an interrupted recording from its finalized segments.

namespace velmora::native::protocol {

enum class RecordingRecoveryError { invalidRequest, invalidMedia, mergeFailed };

}  // namespace velmora::native::protocol
