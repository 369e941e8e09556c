#include "results/hdr/preview/preview.h"

#include <cmath>

#include "capture/hdr/app_store.h"
#include "commands/app_state.h"
#include "shell/main_thread_answer.h"

namespace velmora::results::hdr::preview {

bool acceptable(const commands::PreviewRect& rect) {
  for (double v : {rect.x, rect.y, rect.width, rect.height}) {
    if (!std::isfinite(v)) return false;
  }
  return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 && rect.x + rect.width <= kEdgeLimit &&
         rect.y + rect.height <= kEdgeLimit;
}

void close(const std::string&) {}

asio::awaitable<CommandResult<double>> show_hdr_preview(bridge::CallingWindow window, bridge::AppStatePtr state,
                                                        std::string session_id, std::string result_id,
                                                        std::optional<commands::PreviewRect> rect) {
  if (auto paths = owned(*state, window, session_id); !paths) co_return std::unexpected(paths.error());
  std::shared_ptr<Artifact> artifact;
  if (rect) {
    if (!acceptable(*rect)) co_return std::unexpected(failed());
    auto found = capture::hdr::store(state)->artifact(session_id, window.label, result_id);
    if (!found) co_return std::unexpected(found.error());
    artifact = std::move(*found);
  }
  // The artifact is held here until the answer arrives, so its folder never
  // goes on the main thread.
  std::function<bool()> work = [label = window.label, artifact = artifact.get(), shown = rect.has_value()] {
    // Without a rectangle, or on a screen without extended range (every X11
    // screen), the window keeps no layer and the headroom is 1.0; an artifact
    // that left the store meanwhile is refused.
    close(label);
    return !shown || artifact->live.load();
  };
  std::optional<bool> answered = co_await shell::answer_on_main<bool>(state->desktop(), std::move(work));
  if (!answered || !*answered) co_return std::unexpected(failed());
  co_return 1.0;
}

}  // namespace velmora::results::hdr::preview
