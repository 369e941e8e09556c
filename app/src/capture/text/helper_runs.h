#pragma once
// The two helper runs behind text recognition and translation: `recognize-text`
// under the recognition-model gate, and `translate-text` fed a framed request on
// its standard input and stopped by the job's cancel flag.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "core/async.h"
#include "platform/capture_payloads.h"
#include "platform/desktop.h"
#include "platform/linux/capture_provider.h"

namespace velmora::capture::text {

using platform::desktop::CaptureProviderError;

inline constexpr auto translation_timeout = std::chrono::seconds(20);

// Waits for the gate, then runs the helper with 60 s until one reply has decoded
// and 8 s from then on.
asio::awaitable<std::expected<platform::capture_payloads::TextPayload, CaptureProviderError>> recognize_text(
    std::filesystem::path helper, platform::linux::OcrModelGate& gate, std::string request_base64);

// A request longer than the frame allows starts nothing.
asio::awaitable<std::expected<platform::capture_payloads::TranslationPayload, CaptureProviderError>> translate_text(
    std::filesystem::path helper, std::string request_json, std::shared_ptr<core::async::CancellationSource> cancel);

}  // namespace velmora::capture::text
