/*
 * Grants a request only when its kind, window and page address all pass.
 */
#include "shell/media_permission.h"

namespace velmora::shell {

bool allow_media_request(MediaRequest request, std::string_view page_uri, bool window_may_capture) {
  if (request == MediaRequest::other || !window_may_capture) return false;
  // The slash after the host keeps out longer host names that merely begin with localhost.
  return page_uri.starts_with("velmora://localhost/");
}

}  // namespace velmora::shell
