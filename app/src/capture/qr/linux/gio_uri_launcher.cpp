// The default handler through GIO, which resolves the scheme's handler from the
// desktop's application registry and passes the URI as one argument.

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <string>

#include "capture/qr/uri_launcher.h"
#include "core/log.h"

namespace velmora::capture::qr::uri_launcher {

namespace {

std::atomic<Launcher> launcher_override{nullptr};

bool launch_with_gio(const std::string& uri) {
  GError* raw_error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error);
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, &g_error_free);
  // The code only: GIO's message can quote the link, which may carry a token.
  if (!launched) core::log::line("qr-link-open-failed", {{"code", std::to_string(error ? error->code : -1)}});
  return launched != FALSE;
}

}  // namespace

bool launch(const std::string& uri) {
  Launcher launcher = launcher_override.load();
  return launcher != nullptr ? launcher(uri) : launch_with_gio(uri);
}

void set_launcher_for_testing(Launcher launcher) { launcher_override.store(launcher); }

}  // namespace velmora::capture::qr::uri_launcher
