#pragma once
// The feedback e-mail: a mailto link to the support address, opened from the
// settings window only.

#include <functional>
#include <string>

#include "commands/command.h"

#ifndef VELMORA_SUPPORT_EMAIL
#define VELMORA_SUPPORT_EMAIL "support@velmora.app"
#endif

namespace velmora::support {

inline constexpr std::string_view kSupportEmail = VELMORA_SUPPORT_EMAIL;

// "mailto:" and the support address, nothing more.
std::string feedback_url();

// Main thread: hands `url` to the desktop's default handler; false when none
// takes it.
bool open_url_on_desktop(const std::string& url);

// The command body: the window check, then the open on the main thread, waited
// for. Blocking: offloaded by the bridge.
commands::CommandResult<void> open_feedback_email(commands::AppStatePtr state, commands::CallingWindow caller);

}  // namespace velmora::support
