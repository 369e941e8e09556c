/*
 * Checks how camera nodes, speech model files and the PulseAudio source state are turned into a
 * permission status. The camera and speech tests fill a TempFolder step by step and ask again
 * after each step, so every expectation depends on the files made before it. The microphone test
 * only maps enum values and touches no disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "linux/pulse_source_probe.h"
#include "linux/v4l2_device_probe.h"
#include "platform/speech_model_probe.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;
using models::PermissionStatus;

// mkdtemp writes the final name over the X's, so the pattern must be a writable string. The folder
// goes with the object.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-probe.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  // Permissions are set last, because a file made with none could not be opened for writing.
  // Parents are created first, so a name such as "en-us/mdef" works.
  void file(const std::string& name, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name) << "x";
    fs::permissions(path / name, perms);
  }
};

TEST(DeviceProbes, CameraNodesThatAreNoCaptureDevice) {
  TempFolder dev;
  EXPECT_EQ(camera_status(dev.path.string()), PermissionStatus::restricted) << "no node";
  dev.file("video0");  // opens, but is no V4L2 device
  dev.file("audio0");
  EXPECT_EQ(camera_status(dev.path.string()), PermissionStatus::restricted);
  // Root opens files whatever their mode, so this case only means something for an ordinary user.
  if (geteuid() != 0) {
    dev.file("video1", fs::perms::none);
    // video0 is still there, so one forbidden node outweighs another that opens but is no camera.
    EXPECT_EQ(camera_status(dev.path.string()), PermissionStatus::denied) << "a node this user may not open";
  }
  EXPECT_EQ(camera_status((dev.path / "missing").string()), PermissionStatus::restricted);
}

TEST(DeviceProbes, SpeechModelNeedsAllThreeParts) {
  TempFolder model;
  EXPECT_EQ(platform::speech_status(model.path.string()), PermissionStatus::restricted);
  model.file("en-us/mdef");
  model.file("en-us.lm.bin");
  EXPECT_EQ(platform::speech_status(model.path.string()), PermissionStatus::restricted);
  model.file("cmudict-en-us.dict");
  EXPECT_EQ(platform::speech_status(model.path.string()), PermissionStatus::granted);
}

TEST(DeviceProbes, MicrophoneStatusFromPulseSources) {
  EXPECT_EQ(microphone_status(PulseSources::present), PermissionStatus::granted);
  EXPECT_EQ(microphone_status(PulseSources::none), PermissionStatus::restricted);
  EXPECT_EQ(microphone_status(PulseSources::no_server), PermissionStatus::notDetermined);
}

}  // namespace
}  // namespace velmora::native::linux_platform
