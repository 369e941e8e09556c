/*
 * Passes layouts to a worker thread through a single slot, with one mutex and one condition
 * variable shared by submit(), settle() and the worker. The slot is emptied before the unlocked
 * write, so a layout submitted meanwhile waits for the next pass.
 */
#include "recording/camera_layout_writer.h"

namespace velmora::native::recording {

CameraLayoutWriter::CameraLayoutWriter(std::string path, std::function<void()> failed)
    : path_(std::move(path)), failed_(std::move(failed)), thread_([this] { run(); }) {}

CameraLayoutWriter::~CameraLayoutWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CameraLayoutWriter::submit(RecordedCameraLayout layout) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(layout);
  }
  changed_.notify_all();
}

bool CameraLayoutWriter::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !waiting_ && !writing_; });
  return all_written_;
}

void CameraLayoutWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return waiting_ || ending_; });
    // An empty slot here means ending_ is set; a layout still waiting at destruction is written
    // first.
    if (!waiting_) return;
    RecordedCameraLayout layout = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    const bool written = blocking::write_camera_layout(path_, layout).has_value();
    // writing_ is still true here, so a callback that called settle() would wait for itself.
    if (!written && failed_) failed_();
    lock.lock();
    writing_ = false;
    if (!written) all_written_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmora::native::recording
