#pragma once
// The name of a prepared narration: SHA-256 over the recording's bytes and the
// settings that shape the result (narration strength, the ranges in which the
// microphone is muted, the roles of the audio tracks), so equal inputs find
// the same file and any change makes a new one.

#include <string>

#include "protocol/native_failure.h"
#include "video_edit_models/edit_project.h"

namespace velmora::native::media_exports {

// The settings part of the key, hashed after the recording's bytes: the
// strength as compact JSON (or null), then "muted:S-E;" for each merged muted
// range in time order, then "i:role;" for each audio track by index (a stable
// sort, so equal indexes keep their list order).
std::string narration_key_settings(const video_edit_models::VideoEditProjectDTO& project);

namespace blocking {

// 64 lowercase hexadecimal digits. The recording is read in 1 MiB chunks; a
// failure to open or read it is a platform error. The read buffer is a
// core::HugePageBuffer.
protocol::NativeResult<std::string> narration_cache_key(const std::string& recording,
                                                   const video_edit_models::VideoEditProjectDTO& project);

}  // namespace blocking
}  // namespace velmora::native::media_exports
