#pragma once
// A small index page for the time before the web bundle is compiled in, so a
// plain `velmora` start shows a real window.

#include "shell/web_assets.h"

namespace velmora::shell {

WebAssets builtin_assets();

}  // namespace velmora::shell
