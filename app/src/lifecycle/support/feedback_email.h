#pragma once
// The feedback e-mail: a mailto link to the support address, opened from the
// settings window only.

#include <functional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/command.h"

#ifndef VELMORA_SUPPORT_EMAIL
#define VELMORA_SUPPORT_EMAIL "support@velmora.app"
#endif

namespace velmora::lifecycle::support {

inline constexpr std::string_view kSupportEmail = VELMORA_SUPPORT_EMAIL;

// "mailto:" and the support address, nothing more.
std::string feedback_url();

// Blocking (it reads the desktop's application lists and starts the handler):
// hands `url` to the desktop's default handler; false when none takes it.
bool open_url_on_desktop(const std::string& url);

// The command body: the window check, then the open on the blocking pool.
asio::awaitable<bridge::CommandResult<void>> open_feedback_email(bridge::CallingWindow caller,
                                                                   asio::any_io_executor blocking);

// Replaces open_url_on_desktop (tests); null puts it back.
using UrlOpener = bool (*)(const std::string& url);
void set_url_opener_for_testing(UrlOpener opener);

}  // namespace velmora::lifecycle::support
