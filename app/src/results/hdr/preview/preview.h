#pragma once
// The HDR preview over the annotation editor's web view. X11 offers no
// extended-range output, so no screen can show an HDR layer: every request
// takes the no-HDR-screen path, which leaves the window without a layer and
// answers a headroom of 1.0. The checks on the caller, the rectangle and the
// artifact are kept, so the page sees the same refusals everywhere.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "bridge/parameters.h"
#include "commands/delivery_arguments.h"
#include "results/hdr/hdr_commands.h"

namespace velmora::results::hdr::preview {

inline constexpr double kEdgeLimit = 32'768;

// Finite, origin not negative, size positive, far edges within the limit.
bool acceptable(const commands::PreviewRect& rect);

asio::awaitable<CommandResult<double>> show_hdr_preview(bridge::CallingWindow window, bridge::AppStatePtr state,
                                                        std::string session_id, std::string result_id,
                                                        std::optional<commands::PreviewRect> rect);

// Main thread: forgets the window's layer. Part of the window-destroyed
// clean-up; no layer is ever installed on X11, so there is nothing to take down.
void close(const std::string& label);

}  // namespace velmora::results::hdr::preview
