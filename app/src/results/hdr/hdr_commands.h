#pragma once
// The HDR commands of the annotation editor: preparing the one HDR artifact
// from the editor's SDR rendering and mask, cancelling it, and delivering it
// (save to a new file, copy, share the saved file).
//
// Every command is the calling window's only for a screenshot session that
// window owns. The helper renders; this side writes its inputs, checks every
// file it wrote and keeps the result in the application's HDR store. Any
// failure of this module is "HDR output unavailable.".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/answers.h"
#include "bridge/image_bytes.h"
#include "bridge/parameters.h"
#include "bridge/result_encoding.h"
#include "capture/session/session_store.h"
#include "commands/delivery_arguments.h"
#include "results/hdr/store_names.h"

namespace velmora::results::hdr {

template <class T>
using CommandResult = std::expected<T, bridge::CommandError>;

inline constexpr auto render_timeout = std::chrono::seconds(30);
inline constexpr auto copy_timeout = std::chrono::seconds(20);

struct HdrPrepared {
  std::string id;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::filesystem::path fallback_path;

  core::json::Json to_json() const;
};

HdrFormat format_of(const std::optional<commands::HdrFormat>& format);

// The session's paths when `window` owns it, else the HDR error.
CommandResult<capture::session::SessionPaths> owned(commands::AppState& state, const bridge::CallingWindow& window,
                                           std::string_view session_id);

// The helper renders only these formats; heic (the default) is refused before
// anything is written.
bool renders(HdrFormat format);

// The four run on `blocking`: they write, read and check the artifact's files.
asio::awaitable<CommandResult<HdrPrepared>> prepare_hdr_image(bridge::CallingWindow window,
                                                              bridge::AppStatePtr state,
                                                              asio::any_io_executor blocking, std::string session_id,
                                                              std::string request_id, bridge::ImageBytes sdr,
                                                              bridge::ImageBytes mask,
                                                              bridge::ScreenshotProjectInput project,
                                                              std::optional<commands::HdrFormat> format);

CommandResult<bridge::Unit> cancel_hdr_image(bridge::CallingWindow window, bridge::AppStatePtr state,
                                               std::string session_id, std::string request_id);

// Records the artifact's SDR rendering in the history once; a failure leaves
// it unrecorded for the next save or copy.
CommandResult<void> archive(commands::AppState& state, Artifact& artifact);

asio::awaitable<CommandResult<bridge::Unit>> save_hdr_image(bridge::AppHandle app, bridge::CallingWindow window,
                                                              bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                              std::string session_id,
                                                              std::string result_id,
                                                              std::filesystem::path destination);
asio::awaitable<CommandResult<bridge::Unit>> copy_hdr_image(bridge::AppHandle app, bridge::CallingWindow window,
                                                              bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                              std::string session_id,
                                                              std::string result_id);
asio::awaitable<CommandResult<bridge::Unit>> share_hdr_image(bridge::AppHandle app, bridge::CallingWindow window,
                                                               bridge::AppStatePtr state, asio::any_io_executor blocking,
                                                               std::string session_id,
                                                               std::string result_id);

}  // namespace velmora::results::hdr
