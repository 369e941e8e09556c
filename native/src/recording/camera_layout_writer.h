#pragma once
// Writes camera-layout.json on a thread of its own, away from the loop that
// paints the camera bubble: each write syncs the file and its folder, which can
// take as long as the disk is busy, and the bubble must keep following the
// pointer meanwhile.
//
// Only the latest layout matters: a submit replaces one that is still waiting,
// so a burst of gestures costs one write. Writes happen in submit order.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "recording/recorded_camera_layout.h"

namespace velmora::native::recording {

class CameraLayoutWriter {
 public:
  // `failed` runs on the writer's thread after a write failed.
  CameraLayoutWriter(std::string path, std::function<void()> failed);
  // Writes what is still waiting, then ends the thread.
  ~CameraLayoutWriter();
  CameraLayoutWriter(const CameraLayoutWriter&) = delete;
  CameraLayoutWriter& operator=(const CameraLayoutWriter&) = delete;

  void submit(RecordedCameraLayout layout);
  // Waits until every submitted layout is written (or replaced); answers
  // whether every write so far succeeded.
  bool settle();

 private:
  void run();

  const std::string path_;
  const std::function<void()> failed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<RecordedCameraLayout> waiting_;  // guarded by mutex_
  bool writing_ = false;                         // guarded by mutex_
  bool all_written_ = true;                      // guarded by mutex_
  bool ending_ = false;                          // guarded by mutex_
  std::thread thread_;
};

}  // namespace velmora::native::recording
