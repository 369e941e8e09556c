#pragma once
// The running shell::Application as the DesktopShell command bodies ask of:
// they reach events, the window list, the main thread, the restart and the
// history editor windows through it. Window work is carried to the main
// thread; callers on other threads wait for it at most a few seconds.
//
// History editor windows go through window presentation like every interactive
// window: built hidden with the bootstrap, fitted on the pointer's display,
// shown once their page is ready, and counted as editors by the dock.

#include <memory>

#include "shell/desktop_shell.h"

namespace velmora::shell::dock {
class Dock;
}
namespace velmora::shell::window_presentation {
class WindowPresentation;
}
namespace velmora::shell {
class Application;
class WindowOpeners;
}  // namespace velmora::shell

namespace velmora::startup {

// Where interactive windows are built and titled. Without a presentation no
// history editor window can be opened; without openers its title is English.
struct InteractiveWindows {
  shell::window_presentation::WindowPresentation* presentation = nullptr;
  shell::WindowOpeners* openers = nullptr;
};

// `app` (and `dock` and `windows`, when given) must outlive every command (the
// shared state drops the adapter first). Without a dock the preview owns no
// presence and no window counts as an editor.
std::shared_ptr<shell::DesktopShell> make_desktop_shell(shell::Application& app, shell::dock::Dock* dock = nullptr,
                                                       InteractiveWindows windows = {});

}  // namespace velmora::startup
