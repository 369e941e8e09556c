#!/usr/bin/env bash
# Commands beside a 2 GiB save in the real app (commands_beside_save.mjs): History
# and the recording controls while save_recording copies.
# Usage: bench/commands_beside_save.sh <build dir>
set -euo pipefail
# Measured, never judged: the end-to-end harness's main-loop watchdog stays off.
export VELMORA_E2E_STALL_MS=${VELMORA_E2E_STALL_MS:-0}
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "commands_beside_save: no $binary"; exit 0; }
for tool in node Xvfb openbox WebKitWebDriver dbus-run-session pulseaudio pactl ffmpeg sqlite3 dd; do
  command -v "$tool" >/dev/null || { echo "commands_beside_save: $tool is not installed"; exit 0; }
done
VELMORA_BINARY="$binary" exec node "$top/bench/commands_beside_save.mjs" 2> >(grep -E '^(Error|    at )' >&2)
