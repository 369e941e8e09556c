/*
 * Answers whether a camera or a microphone is present by looking through device node names anew on
 * each call, without opening a device.
 */
#include "platform/linux/media_devices.h"

#include <string>
#include <system_error>

namespace velmora::platform::linux {

namespace {

class DeviceNodeProbe final : public MediaDevices {
 public:
  explicit DeviceNodeProbe(std::filesystem::path dev) : dev_(std::move(dev)) {}

  bool has_camera() override {
    std::error_code ec;
    // With `ec`, a directory that cannot be opened gives an empty range, so it reads as no camera
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(dev_, ec)) {
      if (entry.path().filename().string().starts_with("video") && entry.is_character_file(ec)) return true;
    }
    return false;
  }

  bool has_microphone() override {
    // ALSA names capture PCMs pcmC<card>D<device>c.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dev_ / "snd", ec)) {
      std::string name = entry.path().filename().string();
      // `pcmC0D0c` matches; `pcmC0D0p`, a playback node, fails on its last letter.
      if (name.starts_with("pcmC") && name.ends_with('c') && entry.is_character_file(ec)) return true;
    }
    return false;
  }

 private:
  std::filesystem::path dev_;
};

}  // namespace

std::shared_ptr<MediaDevices> make_device_node_probe(std::filesystem::path dev) {
  return std::make_shared<DeviceNodeProbe>(std::move(dev));
}

}  // namespace velmora::platform::linux
