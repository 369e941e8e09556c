/*
 * Lists the video capture nodes of a device folder and streams a chosen one as BGRA frames.
 * Listing and opening each scan the folder afresh, so an id is matched against the devices present
 * at that moment. An opened capture negotiates size and format, maps and queues the driver's
 * buffers, starts the stream and only then its thread, which converts each good buffer and runs
 * the callbacks. The thread uses the capture's members without a lock; this works because they are
 * set before it starts and released after it is joined.
 */
#include "linux/v4l2_cameras.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "core/log.h"
#include "core/unique_fd.h"
#include "recording/recording_clocks.h"

namespace velmora::native::linux_platform {
namespace {

namespace fs = std::filesystem;
using recording::CameraFrame;
using recording::CameraFramePtr;
using recording::CaptureCallbacks;
using recording::CaptureDeviceEntry;
using recording::DeviceOpenFailure;

constexpr std::uint32_t kMaxWidth = 1280;
constexpr std::uint32_t kMaxHeight = 720;
constexpr int kBufferCount = 4;

// Repeats a call that a signal interrupted; any other failure comes back as -1 with errno for the
// caller. Going through v4l2_ioctl lets libv4l2 offer converted formats such as RGB24.
int xioctl(int fd, unsigned long request, void* arg) {
  int rc;
  do {
    rc = v4l2_ioctl(fd, request, arg);
  } while (rc == -1 && errno == EINTR);
  return rc;
}

// A descriptor opened through libv4l2, closed through it too.
class V4l2Fd {
 public:
  explicit V4l2Fd(int fd = -1) : fd_(fd) {}
  ~V4l2Fd() {
    if (fd_ >= 0) v4l2_close(fd_);
  }
  // A copy would close the same descriptor twice.
  V4l2Fd(const V4l2Fd&) = delete;
  V4l2Fd& operator=(const V4l2Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Node {
  int number = 0;
  fs::path path;
  std::string card;
};

// "video12" gives 12; "video", "video1a" and "vbi0" give nothing.
std::optional<int> video_number(const std::string& name) {
  if (name.rfind("video", 0) != 0 || name.size() == 5) return std::nullopt;
  int n = 0;
  for (char c : name.substr(5)) {
    // The limit is tested before the next digit is added, so n never exceeds 1000009 and cannot
    // overflow an int.
    if (c < '0' || c > '9' || n > 100000) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<std::string> capture_card(const fs::path& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  // A node that cannot be opened is simply left out here; refused_node later tells a refusal from
  // an absence.
  if (!fd) return std::nullopt;
  v4l2_capability caps{};
  int rc;
  do {
    rc = ::ioctl(fd.get(), VIDIOC_QUERYCAP, &caps);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  // capabilities covers the whole device and device_caps this node alone. A camera can have a
  // second node for metadata, which must not be listed as a camera.
  const std::uint32_t node_caps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if (!(node_caps & V4L2_CAP_VIDEO_CAPTURE)) return std::nullopt;
  // The card name is a fixed-size field, so the length is bounded by the field and not by a
  // terminator alone.
  return std::string(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
}

std::vector<Node> capture_nodes(const fs::path& folder) {
  std::vector<Node> nodes;
  std::error_code ec;
  // With an error code in place of an exception, a folder that cannot be read gives an empty list.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    auto number = video_number(entry.path().filename().string());
    if (!number) continue;
    if (auto card = capture_card(entry.path())) nodes.push_back({*number, entry.path(), *card});
  }
  // By number and not by name, so video2 comes before video10. The first node is the default
  // camera, so this order decides which one that is.
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.number < b.number; });
  return nodes;
}

// Prefers the by-id link that resolves to this node, because its name comes from the device and
// stays valid when the video number changes. Without such a link the node's path is the id.
std::string node_id(const fs::path& folder, const Node& node) {
  std::error_code ec;
  const fs::path target = fs::canonical(node.path, ec);
  for (const auto& link : fs::directory_iterator(folder / "v4l" / "by-id", ec)) {
    std::error_code link_ec;
    if (link.is_symlink(link_ec) && fs::canonical(link.path(), link_ec) == target) return link.path().string();
  }
  return node.path.string();
}

// The largest 16:9 size the device offers up to 1280x720, else the largest
// size that fits at all, else 1280x720 for the driver to adjust.
std::pair<std::uint32_t, std::uint32_t> choose_size(int fd) {
  std::pair<std::uint32_t, std::uint32_t> wide{0, 0}, any{0, 0};
  for (std::uint32_t f = 0;; ++f) {
    v4l2_fmtdesc desc{};
    desc.index = f;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    for (std::uint32_t s = 0;; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = desc.pixelformat;
      // Ends at the last size. A driver that describes its sizes as a range lists no discrete
      // ones, so that format contributes nothing.
      if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
      const auto w = size.discrete.width, h = size.discrete.height;
      if (w > kMaxWidth || h > kMaxHeight) continue;
      if (static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(any.first) * any.second) any = {w, h};
      // Cross-multiplied to test 16:9 without rounding: 1280 x 720 gives 11520 on both sides, 640
      // x 480 gives 5760 against 7680. At a fixed ratio the width alone ranks the sizes.
      if (w * 9 == h * 16 && w > wide.first) wide = {w, h};
    }
  }
  // A 16:9 size wins even over a larger one of another shape: 640 x 360 is taken before 960 x 720.
  if (wide.first > 0) return wide;
  if (any.first > 0) return any;
  return {kMaxWidth, kMaxHeight};
}

class V4l2Capture final : public recording::OpenCapture {
 public:
  V4l2Capture(CaptureCallbacks<CameraFramePtr> callbacks) : callbacks_(std::move(callbacks)) {}

  // Joins the thread first, since it may still be reading a mapped buffer or using the scaler. The
  // destructor must not run inside a callback, because join would then wait for its own thread. It
  // also cleans up after an open that stopped halfway, so each step checks what was reached.
  ~V4l2Capture() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
      thread_.join();
    }
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_->get(), VIDIOC_STREAMOFF, &type);
    }
    for (auto& m : maps_) v4l2_munmap(m.first, m.second);
    if (scale_ != nullptr) sws_freeContext(scale_);
  }

  std::optional<DeviceOpenFailure> open(const fs::path& path) {
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // Saved at once, because the log call may change errno.
      const int error = errno;
      core::log::line("camera-open-failed", {{"call", "open"}, {"errno", std::to_string(error)}});
      if (error == EACCES || error == EPERM) return DeviceOpenFailure::denied;
      return error == ENOENT ? DeviceOpenFailure::missing : DeviceOpenFailure::unavailable;
    }
    // Owned from here on, so the early returns below need not close it.
    fd_ = std::make_unique<V4l2Fd>(fd);
    wake_ = core::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) return DeviceOpenFailure::unavailable;
    const auto [w, h] = choose_size(fd);
    // The driver may adjust what is asked and still report success. The pixel format is therefore
    // checked after the call, and the size and stride are read back from the answer.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = w;
    format.fmt.pix.height = h;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24)
      return failure_of(errno);
    width_ = static_cast<int>(format.fmt.pix.width);
    height_ = static_cast<int>(format.fmt.pix.height);
    stride_ = static_cast<int>(format.fmt.pix.bytesperline);
    // Rows may carry padding but cannot be shorter than their pixels: a width of 1280 needs at
    // least 3840 bytes.
    if (width_ < 1 || height_ < 1 || stride_ < width_ * 3) return DeviceOpenFailure::unavailable;
    // Source and target have the same size, so this only reorders channels and adds the fourth
    // one.
    scale_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                            nullptr, nullptr);
    if (scale_ == nullptr) return DeviceOpenFailure::unavailable;

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return failure_of(errno);
    // The driver may grant another number of buffers than asked, so the loop follows its count.
    // Each is queued after mapping, as the driver fills only queued buffers.
    for (std::uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) return failure_of(errno);
      void* mapped = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
      if (mapped == MAP_FAILED) return DeviceOpenFailure::unavailable;
      maps_.emplace_back(mapped, buffer.length);
      if (xioctl(fd, VIDIOC_QBUF, &buffer) != 0) return failure_of(errno);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_STREAMON, &type) != 0) return failure_of(errno);
    // Set only after a successful start, so that the destructor stops only a stream that runs.
    streaming_ = true;
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
  }

 private:
  // Busy or broken is not a refusal: only access errors ask for permission.
  static DeviceOpenFailure failure_of(int error) {
    core::log::line("camera-open-failed", {{"call", "ioctl"}, {"errno", std::to_string(error)}});
    return (error == EACCES || error == EPERM) ? DeviceOpenFailure::denied : DeviceOpenFailure::unavailable;
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{fd_->get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      const int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      // Looked at before the camera's own state, so a requested stop returns without reporting the
      // camera as lost.
      if (fds[1].revents != 0) return;
      if (rc < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) break;
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_->get(), VIDIOC_DQBUF, &buffer) != 0) {
        // The descriptor does not block: no frame is ready after all, so wait again.
        if (errno == EAGAIN) continue;
        break;
      }
      // A damaged frame is skipped, but its buffer is still queued again below. Delivery comes
      // before that, because the driver may overwrite a buffer once it has it back.
      if (buffer.index < maps_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) deliver(maps_[buffer.index].first);
      if (xioctl(fd_->get(), VIDIOC_QBUF, &buffer) != 0) break;
    }
    // Reached only by the breaks above, when the stream failed by itself.
    if (callbacks_.lost) callbacks_.lost();
  }

  // Converts into memory the frame owns, so a receiver may keep it after the driver's buffer is
  // reused. Output rows are unpadded: 1280 pixels take 5120 bytes.
  void deliver(const void* rgb) {
    auto frame = std::make_shared<CameraFrame>();
    frame->width = width_;
    frame->height = height_;
    frame->stride = width_ * 4;
    frame->bgra.resize(static_cast<std::size_t>(frame->stride) * height_);
    const std::uint8_t* src[1] = {static_cast<const std::uint8_t*>(rgb)};
    const int src_stride[1] = {stride_};
    std::uint8_t* dst[1] = {frame->bgra.data()};
    const int dst_stride[1] = {frame->stride};
    sws_scale(scale_, src, src_stride, 0, height_, dst, dst_stride);
    // Read after the conversion, not taken from the driver's buffer; 0 stands for a clock that
    // gave no time.
    frame->host_time_ns = recording::RecordingHostClock::now_nanoseconds().value_or(0);
    if (callbacks_.deliver) callbacks_.deliver(std::move(frame));
  }

  const CaptureCallbacks<CameraFramePtr> callbacks_;
  std::unique_ptr<V4l2Fd> fd_;
  core::UniqueFd wake_;
  // Address and length, at the position of the driver's buffer index.
  std::vector<std::pair<void*, std::size_t>> maps_;
  SwsContext* scale_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  bool streaming_ = false;
  std::thread thread_;
};

// A camera this user may not open is not listed; asking for it (or for the
// default camera when it is the only one) is a refusal, not a missing device.
bool refused_node(const fs::path& folder, const std::optional<std::string>& id) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!video_number(entry.path().filename().string())) continue;
    // Without an id every video node is tried. With one, equivalent also matches a by-id link that
    // leads to this node.
    if (id && entry.path().string() != *id && !fs::equivalent(entry.path(), *id, ec)) continue;
    core::UniqueFd fd(::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // Only access errors count; a node that fails to open for another reason is no refusal.
    if (!fd && (errno == EACCES || errno == EPERM)) return true;
  }
  return false;
}

}  // namespace

std::vector<CaptureDeviceEntry> V4l2Cameras::list() const {
  std::vector<CaptureDeviceEntry> entries;
  const auto nodes = capture_nodes(device_folder_);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    entries.push_back({node_id(device_folder_, nodes[i]), nodes[i].card, i == 0});
  return entries;
}

recording::OpenResult V4l2Cameras::open(const std::optional<std::string>& id,
                                        CaptureCallbacks<CameraFramePtr> callbacks) const {
  const auto nodes = capture_nodes(device_folder_);
  const Node* chosen = nullptr;
  for (const auto& node : nodes) {
    // Without an id the first node is taken, the same one that list marks as default.
    if (!id || node_id(device_folder_, node) == *id) {
      chosen = &node;
      break;
    }
  }
  if (chosen == nullptr) return std::unexpected(refused_node(device_folder_, id) ? DeviceOpenFailure::denied
                                                                                 : DeviceOpenFailure::missing);
  auto capture = std::make_unique<V4l2Capture>(std::move(callbacks));
  // On failure the half-opened capture is destroyed on return, which releases whatever it had
  // acquired.
  if (auto failure = capture->open(chosen->path)) return std::unexpected(*failure);
  return capture;
}

}  // namespace velmora::native::linux_platform
