/*
 * Hands out a shared pointer to the installed shell, which keeps it alive while the caller uses
 * it.
 */
#include "shell/shell_state.h"

namespace velmora::shell {

std::shared_ptr<DesktopShell> ShellState::desktop() const {
  auto installed = shell.get();
  return installed ? *installed : nullptr;
}

void ShellState::emit_history_updated() const {
  if (auto installed = desktop()) installed->emit("history-updated", nullptr);
}

}  // namespace velmora::shell
