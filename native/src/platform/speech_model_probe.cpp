/*
 * Tells from the files on disk whether the speech model is installed, without loading it.
 */
#include "platform/speech_model_probe.h"

#include <filesystem>

namespace velmora::native::platform {

models::PermissionStatus speech_status(const std::string& model_folder) {
  namespace fs = std::filesystem;
  // Passing ec keeps these checks from throwing: a folder that is missing or cannot be read counts
  // as not installed.
  std::error_code ec;
  const fs::path folder(model_folder);
  const bool installed = fs::is_directory(folder / "en-us", ec) && fs::is_regular_file(folder / "en-us.lm.bin", ec) &&
                         fs::is_regular_file(folder / "cmudict-en-us.dict", ec);
  return installed ? models::PermissionStatus::granted : models::PermissionStatus::restricted;
}

}  // namespace velmora::native::platform
