#!/usr/bin/env bash
# The capture path's speed in the running app (capture_app.mjs): the shortcut
# to the overlay, processor use at rest, the overlay page's readiness, the loupe
# redraw and the confirmation to the editor, each under a private Xvfb.
# Usage: bench/capture_app.sh <build dir>; ROUNDS and PARTS (a comma list) narrow it.
set -euo pipefail
# Measured, never judged: the end-to-end harness's main-loop watchdog stays off.
export VELMORA_E2E_STALL_MS=${VELMORA_E2E_STALL_MS:-0}
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "capture_app: no $binary"; exit 0; }
for tool in Xvfb openbox picom WebKitWebDriver xdotool xev stdbuf maim; do
  command -v "$tool" >/dev/null || { echo "capture_app: $tool is not installed"; exit 0; }
done
# Velmora's standard error under the driver reaches the driver's, which is ours.
log=$(mktemp /tmp/velmora-bench-capture.XXXXXX)
trap 'rm -f "$log"' EXIT
status=0
VELMORA_BINARY="$binary" node "$top/bench/capture_app.mjs" "$log" 2>"$log" || status=$?
if [ "$status" != 0 ]; then
  echo "capture_app: failed; the end of its standard error:"
  grep -v '^dbus-daemon' "$log" | tail -20
fi
exit "$status"
