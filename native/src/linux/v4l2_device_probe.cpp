/*
 * Tells whether a camera is usable by opening device nodes and asking each driver what its node
 * does. camera_status walks the folder and hands the matching nodes to probe. The first capture
 * node ends the walk, while a refusal is only remembered, because a later node may still open.
 */
#include "linux/v4l2_device_probe.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <filesystem>

#include "core/unique_fd.h"

namespace velmora::native::linux_platform {
namespace {

enum class Node { capture, refused, other };

Node probe(const std::filesystem::path& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return (errno == EACCES || errno == EPERM) ? Node::refused : Node::other;
  v4l2_capability caps{};
  int rc;
  do {
    rc = ::ioctl(fd.get(), VIDIOC_QUERYCAP, &caps);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Node::other;
  // Metadata nodes of the same camera report the device's capabilities too;
  // the node's own ones tell whether it delivers frames.
  const std::uint32_t node_caps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  return (node_caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) ? Node::capture : Node::other;
}

}  // namespace

models::PermissionStatus camera_status(const std::string& device_folder) {
  std::error_code ec;
  bool refused = false;
  // With ec, a folder that cannot be opened gives an empty walk instead of an exception, so the
  // answer is then restricted.
  for (const auto& entry : std::filesystem::directory_iterator(device_folder, ec)) {
    // A prefix test: rfind from position 0 can match only at the start, so video0 passes and
    // v4l-subdev0 does not.
    if (entry.path().filename().string().rfind("video", 0) != 0) continue;
    switch (probe(entry.path())) {
      case Node::capture: return models::PermissionStatus::granted;
      case Node::refused: refused = true; break;
      case Node::other: break;
    }
  }
  return refused ? models::PermissionStatus::denied : models::PermissionStatus::restricted;
}

}  // namespace velmora::native::linux_platform
