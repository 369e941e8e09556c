#pragma once
// The tray's and the shortcuts' actions over the running application.

#include <memory>

#include <asio/any_io_executor.hpp>

#include "lifecycle/tray/desktop_actions.h"

namespace velmora::commands {
struct AppState;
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

namespace velmora::startup {

struct DesktopActionParts {
  shell::Application& app;
  shell::WindowOpeners& openers;
  shell::window_presentation::WindowPresentation& presentation;
  shell::dock::Dock& dock;
  asio::any_io_executor tasks;
};

// `parts` outlive the returned object (the application's run owns them).
std::shared_ptr<lifecycle::tray::DesktopActions> make_shell_desktop_actions(DesktopActionParts parts,
                                                                    std::shared_ptr<commands::AppState> state);

}  // namespace velmora::startup
