#!/usr/bin/env bash
# Region starts of a recording in the real app, timed from the page's
# `start_recording` to its reply (target: median at most 250 ms) and to the
# border window's map (target: median at most 80 ms); see recording_start.mjs.
# Usage: bench/recording_start.sh <build dir>
set -euo pipefail
# Measured, never judged: the end-to-end harness's main-loop watchdog stays off.
export VELMORA_E2E_STALL_MS=${VELMORA_E2E_STALL_MS:-0}
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "recording_start: no $binary"; exit 0; }
for tool in node /usr/bin/python3 Xvfb openbox WebKitWebDriver dbus-run-session pulseaudio pactl xwininfo xdotool; do
  command -v "$tool" >/dev/null || { echo "recording_start: $tool is not installed"; exit 0; }
done
exec node "$(dirname "$0")/recording_start.mjs" "$dir"
