#pragma once
// Gives the running application its recording windows over the X11 shell.

#include <memory>

#include <asio/any_io_executor.hpp>

namespace velmora::recording {
struct RecordingState;
}
namespace velmora::shell::dock {
class Dock;
}
namespace velmora::shell {
class Application;
class WindowOpeners;
}
namespace velmora::shell::window_presentation {
class WindowPresentation;
}

namespace velmora::recording::windows::linux_platform {

struct RecordingWindowParts {
  shell::Application& app;
  shell::dock::Dock& dock;
  shell::window_presentation::WindowPresentation& presentation;
  shell::WindowOpeners& openers;
  asio::any_io_executor blocking;
};

// `parts` outlive the state's use of the windows (the application's run owns them).
void install_recording_windows(const std::shared_ptr<recording::RecordingState>& state, RecordingWindowParts parts);

}  // namespace velmora::recording::windows::linux_platform
