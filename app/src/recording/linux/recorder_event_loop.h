#pragma once
// The task that reads one recorder's output: it cuts standard output into event
// lines, applies each in order, keeps a bounded copy of standard error, watches
// the stop and phase deadlines and stops the recorder on the first fault.

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "core/child_process.h"

namespace velmora::recording::linux {

class LinuxRecordingProvider;

// Standard error kept for the filtered copy at the end; one byte more is a fault.
inline constexpr std::size_t kMaxRecorderStderrBytes = 65'536;

// Runs until the output ends, a fault or a deadline; always ends with the
// provider's process_ended for the session.
asio::awaitable<void> run_recorder_event_loop(std::shared_ptr<LinuxRecordingProvider> provider, std::string session_id,
                                              std::string session_folder, core::child_process::EventStream events);

}  // namespace velmora::recording::linux
