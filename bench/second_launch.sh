#!/usr/bin/env bash
# A later launch that forwards its arguments to the running instance, timed from
# exec to exit with hyperfine beside `true` (process start-up on this machine).
# Target: median at most 60 ms. Runs its own Xvfb, HOME and runtime folder.
# Usage: bench/second_launch.sh <build dir>
set -euo pipefail
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "second_launch: no $binary"; exit 0; }
command -v hyperfine >/dev/null || { echo "second_launch: hyperfine is not installed"; exit 0; }

source "$(dirname "$0")/private_desktop.sh"
private_desktop

"$binary" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/com.velmora.desktop.sock" ] && break
  sleep 0.1
done

hyperfine -N --warmup 5 --runs 50 --export-json "$root/second_launch.json" \
  'true' "$binary --show-coordinator"
jq -r '.results[] | "\(.command): median \(.median * 1000 | floor) ms"' "$root/second_launch.json"
median=$(jq -r '.results[1].median * 1000 | floor' "$root/second_launch.json")
if [ "$median" -le 60 ]; then echo "second_launch: within 60 ms"; else echo "second_launch: above 60 ms"; fi
