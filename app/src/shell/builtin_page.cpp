/*
 * Supplies a three-file placeholder site, with its page, style and script embedded as string
 * literals. The builder keys each text by the absolute path the page itself requests, so a lookup
 * by request path finds it. The page's button sends one command over the bridge and shows either
 * result in its status line.
 */
#include "shell/builtin_page.h"

namespace velmora::shell {
namespace {

constexpr std::string_view kIndex = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velmora</title>
<link rel="stylesheet" href="/index.css">
</head>
<body>
<main>
<h1>Velmora</h1>
<p id="status">The shell is running.</p>
<button id="ping" type="button">Check the bridge</button>
</main>
<script src="/index.js"></script>
</body>
</html>
)HTML";

constexpr std::string_view kStyle = R"CSS(body { font: 15px system-ui, sans-serif; background: #f5f4f0; color: #1b2733; margin: 0; }
main { padding: 32px; }
button { font: inherit; padding: 6px 14px; }
)CSS";

// Any answer proves the round trip: until the commands are installed, the shell
// answers that the command is not found.
constexpr std::string_view kScript = R"JS(document.getElementById('ping').addEventListener('click', () => {
  const status = document.getElementById('status');
  window.__VELMORA_IPC__.invoke('desktop_capabilities', {})
    .then((value) => { status.textContent = 'Bridge answered: ' + JSON.stringify(value); })
    .catch((error) => { status.textContent = 'Bridge answered: ' + String(error); });
});
)JS";

}  // namespace

WebAssets builtin_assets() {
  // The link and script addresses in the page must match these keys, leading slash included. The
  // texts have static storage, so views of them stay valid until the process ends.
  WebAssets assets;
  assets["/index.html"] = WebAsset{kIndex, {}};
  assets["/index.css"] = WebAsset{kStyle, {}};
  assets["/index.js"] = WebAsset{kScript, {}};
  return assets;
}

}  // namespace velmora::shell
