#pragma once
// Whether the offline recogniser's en-US model is installed.

#include <string>

#include "models/capture_model.h"

namespace velmora::native::platform {

// The folder the pocketsphinx-en-us package installs.
inline constexpr const char* kSpeechModelFolder = "/usr/share/pocketsphinx/model/en-us";

// granted when the acoustic model, language model and dictionary are all
// there; restricted otherwise.
models::PermissionStatus speech_status(const std::string& model_folder = kSpeechModelFolder);

}  // namespace velmora::native::platform
