#pragma once
// The recording's microphone: hands every buffer to one sample handler, the
// segment writer's microphone lane, on the source's own queue.
//
// created → start() → running → stopped. A runtime failure of the source (it
// was unplugged or unloaded) ends it and calls the failure handler once;
// stop() never calls it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "protocol/native_failure.h"
#include "recording/capture_devices.h"
#include "recording/serial_queue.h"

namespace velmora::native::recording {

class MicrophoneCaptureSource {
 public:
  using SampleHandler = std::function<void(const AudioBufferPtr&)>;

  // `device_id` absent: the server's default source. Nothing starts yet.
  MicrophoneCaptureSource(std::shared_ptr<const AudioSources> sources, std::optional<std::string> device_id,
                          std::function<void()> failure_handler);
  ~MicrophoneCaptureSource();
  MicrophoneCaptureSource(const MicrophoneCaptureSource&) = delete;
  MicrophoneCaptureSource& operator=(const MicrophoneCaptureSource&) = delete;

  protocol::NativeResult<void> start();
  protocol::NativeResult<void> wait_for_first_sample() const;
  void stop();
  // Whether the source ended on its own (the device went away), not by stop().
  bool failed_unexpectedly() const;

  // Installs the handler unless the source has stopped; false when it had.
  bool set_sample_handler(SampleHandler handler);
  // Removes the handler, then waits until a call of it already under way has
  // returned, so a detached writer is never fed afterwards.
  void clear_sample_handler();

  void receive_sample(const AudioBufferPtr& buffer);

 private:
  void terminate(bool failed);

  const std::shared_ptr<const AudioSources> sources_;
  const std::optional<std::string> device_id_;
  const std::function<void()> failure_handler_;

  mutable std::mutex lock_;  // guards stopped_, failed_unexpectedly_, received_first_sample_, sample_handler_
  bool stopped_ = false;
  bool failed_unexpectedly_ = false;
  bool received_first_sample_ = false;
  SampleHandler sample_handler_;

  std::unique_ptr<OpenCapture> capture_;  // only on queue_
  SerialQueue queue_{"com.velmora.microphone.samples"};
};

}  // namespace velmora::native::recording
