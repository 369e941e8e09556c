/*
 * Gives the settings tests a throw-away folder, whole-file reads and writes, and the text of the
 * default settings document. A test builds its paths below a TempFolder, puts bytes there with
 * write_text and compares what read_text returns. Both work in binary mode, so comparisons are
 * byte for byte. Neither helper reports a failure.
 */
#pragma once
// Helpers shared by the settings tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora::settings::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp needs the six trailing X characters and writes its replacement for them into the
    // buffer it is given, hence a named, writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-settings-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Only joins the names; nothing is created on disk.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file inserts no characters, so it reads as "" just like an empty one.
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so a read right after it sees the
  // text. An existing file is truncated, and the parent folder must already exist.
  std::ofstream(path, std::ios::binary) << text;
}

// The default document exactly as settings.json holds it.
inline const std::string kDefaultDocumentText =
    R"({"schemaVersion":1,"screenshotFormat":"png","screenshotCompletionAction":"copy","dimensionUnit":"pixels",)"
    R"("dragSelectionMode":"pointer","videoFormat":"mp4","defaultSaveDirectory":null,)"
    R"("fileNamePattern":"velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}","shortcuts":{"capture":"Control+Shift+A",)"
    R"("captureText":null,"record":"Control+Shift+R","pauseResumeRecording":"Control+Shift+P",)"
    R"("stopRecording":"Control+Shift+S","copyLastCapture":"Control+Shift+C","openHistory":"Control+Shift+H",)"
    R"("repeatLastRegion":"Control+Shift+G"},"capturePresets":[],"screenshotBackground":{"kind":"original",)"
    R"("color":"#F5F7FAFF","secondaryColor":"#DCEBFFFF","angleDegrees":135,"padding":"none","cornerRadius":"none",)"
    R"("shadow":false},"recording":{"frameRate":30,"quality":"high","codec":"h264","microphone":false,)"
    R"("microphoneDeviceId":null,"systemAudio":true,"camera":false,"cameraDeviceId":null,)"
    R"("cameraPreviewMirrored":true,"cameraOutputMirrored":true,"cameraPosition":"bottomRight",)"
    R"("outputScale":"original","showsCursor":true,"showMouseClicks":false,"recordKeyboardShortcuts":false,)"
    R"("cursorFollow":false,"countdownSeconds":3},"recordingBackground":{"kind":"original","color":"#111827FF",)"
    R"("secondaryColor":"#334155FF","angleDegrees":135,"padding":"none","cornerRadius":"none","shadow":false},)"
    R"("recordingPresets":[],"activeRecordingPresetId":null,"completionBehavior":"editor","retentionDays":30,)"
    R"("launchAtLogin":false,"automaticallyCheckForUpdates":true,"language":"system","theme":"system"})";

}  // namespace velmora::settings::testing
