/*
 * Puts an image file on the clipboard by a route that depends on the session. Outside Wayland the
 * path goes on to the platform's helper copy. In a Wayland session the file is read into memory
 * and offered to the detached clipboard under a ticket; if that does not take it, this process
 * owns the image itself through the GTK main thread. Failures found here come back as recoverable
 * clipboard errors.
 */
#include "shell/image_clipboard.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log.h"
#include "platform/helper_copy.h"
#include "platform/session_capabilities.h"
#include "shell/detached_clipboard.h"
#include "shell/linux/gtk_clipboard_image.h"
#include "shell/main_thread.h"

namespace velmora::shell::image_clipboard {
namespace {

using platform::desktop::CaptureProviderError;

// Null means the file could not be opened or read. An empty file gives an empty string instead, so
// the caller has to test for both.
std::shared_ptr<const std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return bytes;
}

// Not a coroutine: the initiation's closures are made outside any coroutine
// frame (g++ 12 destroys init-captures of lambdas made inside one twice). The
// answer resumes the caller on its own executor.
asio::awaitable<bool> own_on_main(std::shared_ptr<const std::string> bytes, std::string mime) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [](auto handler, std::shared_ptr<const std::string> bytes, std::string mime) {
        // Read before the next line moves the handler away.
        auto executor = asio::get_associated_executor(handler);
        // The awaitable's handler can only be moved; behind a shared pointer, the closures that
        // carry it can be copied.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        shell::main_thread::post([bytes = std::move(bytes), mime = std::move(mime), shared, executor]() mutable {
          const bool owned = linux_platform::own_clipboard_image(std::move(bytes), mime);
          // Posted so that the coroutine does not go on inside the main thread's task. The handler
          // is called as an rvalue because it completes once.
          asio::post(executor, [shared, owned]() mutable { std::move (*shared)(owned); });
        });
      },
      asio::use_awaitable, std::move(bytes), std::move(mime));
}

// The stills Velmora writes; the helper converts others for X11's owner.
std::optional<std::string> mime_of(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // tolower is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first. The type comes from the name alone: "a.JPG" gives image/jpeg whatever the
  // file holds.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  return std::nullopt;
}

CaptureProviderError clipboard_failure(std::string message) {
  platform::types::NativeErrorPayload error;
  error.code = platform::types::NativeErrorCode::clipboard_failed;
  error.message = std::move(message);
  error.recoverable = true;
  return CaptureProviderError::native(std::move(error));
}

}  // namespace

asio::awaitable<std::expected<void, CaptureProviderError>> copy_image_file(std::filesystem::path helper,
                                                                           std::string path) {
  if (platform::running_session().kind != core::SessionKind::wayland)
    co_return co_await platform::copy_image_file(std::move(helper), std::move(path));
  // Taken before the file is read, so that a slow read does not change this copy's place among the
  // others.
  const std::uint64_t ticket = detached_clipboard::take_ticket();
  auto mime = mime_of(path);
  if (!mime) co_return std::unexpected(clipboard_failure("Only PNG and JPEG images can be copied in a Wayland session."));
  auto bytes = read_file(path);
  if (!bytes || bytes->empty()) {
    core::log::line("clipboard-image-unreadable");
    co_return std::unexpected(clipboard_failure("The image could not be read for the clipboard."));
  }
  // Hands over a copy of the bytes, because the fallback below needs them when the detached
  // clipboard does not serve the image.
  switch (co_await detached_clipboard::hand_over(ticket, std::string(*bytes), *mime)) {
    case detached_clipboard::Handover::served:
    // A later copy holds the clipboard, as asked after this one.
    case detached_clipboard::Handover::superseded: co_return std::expected<void, CaptureProviderError>{};
    // This case and not_here both leave the switch for the fallback; this one is logged first.
    case detached_clipboard::Handover::failed: core::log::line("clipboard-image-kept-here"); break;
    case detached_clipboard::Handover::not_here: break;
  }
  // Last use of the bytes and the type, so both are moved; the main thread gets the same buffer
  // through the shared pointer, without another copy.
  if (!co_await own_on_main(std::move(bytes), std::move(*mime))) {
    core::log::line("clipboard-image-refused");
    co_return std::unexpected(clipboard_failure("The desktop clipboard did not take the image."));
  }
  co_return std::expected<void, CaptureProviderError>{};
}

}  // namespace velmora::shell::image_clipboard
