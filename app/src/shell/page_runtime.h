#pragma once
// The script every page gets at document start, before its own scripts: the
// transport under the web interface's bridge (web/src/shared/bridge.ts).

#include <string>
#include <string_view>

namespace velmora::shell {

// `label` becomes the page's window label (read-only); `media_base` the URL base
// under which the media server serves a file's percent-encoded path (empty
// without one); `bootstrap_script` (may be empty) runs right after, for the
// window's own bootstrap global.
std::string page_runtime_script(std::string_view label, std::string_view media_base,
                                std::string_view bootstrap_script);

}  // namespace velmora::shell
