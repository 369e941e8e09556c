// The desktop's default handler for a URL, through GIO.

#include <gio/gio.h>

#include "lifecycle/support/feedback_email.h"

namespace velmora::lifecycle::support {

bool open_url_on_desktop(const std::string& url) {
  GError* error = nullptr;
  gboolean opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return opened;
}

}  // namespace velmora::lifecycle::support
