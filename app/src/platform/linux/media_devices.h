#pragma once
// Whether a camera or a microphone is present: the Linux stand-in for media
// access, since X11 desktops neither prompt for nor withhold these devices.

#include <filesystem>
#include <memory>

namespace velmora::platform::linux {

class MediaDevices {
 public:
  virtual ~MediaDevices() = default;
  virtual bool has_camera() = 0;
  virtual bool has_microphone() = 0;
};

// Reads /dev: a V4L2 video node for a camera, an ALSA capture PCM node for a
// microphone. `dev` is "/dev" outside tests.
std::shared_ptr<MediaDevices> make_device_node_probe(std::filesystem::path dev = "/dev");

}  // namespace velmora::platform::linux
