#pragma once
// The shell's side of state::DesktopShell: command bodies reach events, the
// window list, the main thread, the restart and the history editor windows of
// the running Application through it. Window work is carried to the main
// thread; callers on other threads wait for it at most a few seconds.
//
// The interactive-window bootstrap, pointer-display placement and the editor
// dock bookkeeping belong to window presentation; until it lands, windows are
// built plainly, sized to the preferred size and shown, and no window counts as
// a tracked capture editor.

#include <memory>

#include "state/desktop_shell.h"

namespace velmora::dock {
class Dock;
}

namespace velmora::shell {

class Application;

// `app` (and `dock`, when given) must outlive every command (the shared state
// drops the adapter first). Without a dock the preview owns no presence.
std::shared_ptr<state::DesktopShell> make_desktop_shell(Application& app, dock::Dock* dock = nullptr);

}  // namespace velmora::shell
