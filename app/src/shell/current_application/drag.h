#pragma once
// Native file drags out of a web view: the page reports where the primary
// button went down, and the desktop shell begins a real drag of the files from
// that point of the calling window's web view. The command waits up to 600 s
// for the drag to end.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/answers.h"
#include "bridge/command_error.h"
#include "shell/current_application/drag_origin.h"
#include "shell/file_action_shell.h"

namespace velmora::shell::current_application {

inline constexpr std::size_t kMaxDragFiles = 50;

using DragResult = std::expected<bridge::ApplicationDragOutcome, bridge::CommandError>;

// "The application drag could not be started." (internal, recoverable).
bridge::CommandError drag_unavailable();

// The press point as fractions of the client area, so page zoom and CSS-pixel
// scaling cancel out.
struct DragFraction {
  double x = 0;
  double y = 0;
  bool operator==(const DragFraction&) const = default;
};
DragFraction drag_fraction(const ApplicationDragOrigin& origin);

// The offset of the i-th file's icon from the first, along both axes, in
// points: stacked 4 apart, the sixth and later at 20.
int icon_offset(std::size_t index);

asio::awaitable<DragResult> drag_files(std::shared_ptr<DesktopShell> shell, std::string label,
                                       std::vector<std::string> paths, ApplicationDragOrigin origin);
asio::awaitable<DragResult> drag_file(std::shared_ptr<DesktopShell> shell, std::string label, std::string path,
                                      ApplicationDragOrigin origin);

}  // namespace velmora::shell::current_application
