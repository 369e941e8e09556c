#pragma once
// The web bundle that `velmora://localhost/` serves: path to bytes in memory.
// The bytes are constant data of the executable (or outlive the application).

#include <map>
#include <string>
#include <string_view>

namespace velmora::shell {

struct WebAsset {
  std::string_view bytes;
  std::string content_type;  // empty: chosen from the path's extension
};

// Keys are URL paths ("/index.html"); "/" serves "/index.html".
using WebAssets = std::map<std::string, WebAsset, std::less<>>;

const WebAsset* find_web_asset(const WebAssets& assets, std::string_view url_path);

}  // namespace velmora::shell
