/*
 * Finds an asset by path, taking an empty path or "/" as "/index.html"; a miss gives nullptr.
 */
#include "shell/web_assets.h"

namespace velmora::shell {

const WebAsset* find_web_asset(const WebAssets& assets, std::string_view url_path) {
  if (url_path.empty() || url_path == "/") url_path = "/index.html";
  auto found = assets.find(url_path);
  return found == assets.end() ? nullptr : &found->second;
}

}  // namespace velmora::shell
