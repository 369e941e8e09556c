#!/usr/bin/env bash
# The video editor's speed in the real app (WebKitGTK): an edit of a 200-clip
# project, 240 filmstrip tiles of a 1080p recording, panel and export-menu
# clicks, and the export flow around its command. The node script runs its own
# Xvfb, openbox, D-Bus session and HOME through the end-to-end harness.
# Usage: bench/video_editor.sh <build dir>
set -euo pipefail
# Measured, never judged: the end-to-end harness's main-loop watchdog stays off.
export VELMORA_E2E_STALL_MS=${VELMORA_E2E_STALL_MS:-0}
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "video_editor: no $binary"; exit 0; }
for tool in Xvfb openbox WebKitWebDriver xdotool ffmpeg sqlite3; do
  command -v "$tool" >/dev/null || { echo "video_editor: $tool is not installed"; exit 0; }
done
# The harness reports every helper's stderr; only the figures matter here.
VELMORA_BINARY="$binary" node "$(dirname "$0")/video_editor.mjs" 2> >(grep -E '^(Error|    at )' >&2)
