#!/usr/bin/env bash
# Warm starts of velmora under Xvfb: exec until the status-bar item registers
# with a StatusNotifier host (coldStartToTray: the tray is the last step the
# start-up waits for), and, with --show-coordinator, exec until the coordinator
# is mapped (it is shown only once its page has painted and sent the readiness
# handshake). Medians over 10 starts; targets 150 ms and 400 ms.
# Usage: bench/cold_start.sh <build dir>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora
[ -x "$binary" ] || { echo "cold_start: no $binary"; exit 0; }
watcher="$top/tests/e2e/fixtures/status_notifier_watcher.py"
/usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "cold_start: python3-gi is not installed"; exit 0; }
runs=${RUNS:-10}

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x800x24 2>/dev/null)
read -r display <&3
pids+=($!)
exec 4< <(dbus-daemon --session --nofork --print-address=1 2>/dev/null)
read -r bus <&4
pids+=($!)
export DISPLAY=":$display" HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" DBUS_SESSION_BUS_ADDRESS="$bus"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"

exec 5< <(/usr/bin/python3 "$watcher" --registrations)
pids+=($!)
read -r ready <&5
[ "$ready" = '{"ready": true}' ] || { echo "cold_start: the watcher did not start"; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# The first start writes settings.json; later ones show no window unless asked.
"$binary" 2>/dev/null &
app=$!
read -r -t 60 _ <&5
sleep 1
stop "$app"

tray=()
for _ in $(seq "$runs"); do
  started=$(date +%s%N)
  "$binary" 2>/dev/null &
  app=$!
  read -r -t 60 line <&5
  registered=$(jq -r '.registered' <<<"$line")
  tray+=($(( (registered - started) / 1000000 )))
  stop "$app"
done

paint=()
for _ in $(seq "$runs"); do
  started=$(date +%s%N)
  "$binary" --show-coordinator 2>/dev/null &
  app=$!
  until xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; do sleep 0.005; done
  shown=$(date +%s%N)
  paint+=($(( (shown - started) / 1000000 )))
  read -r -t 60 _ <&5
  stop "$app"
done

tray_median=$(printf '%s\n' "${tray[@]}" | median)
paint_median=$(printf '%s\n' "${paint[@]}" | median)
echo "coldStartToTray: median $tray_median ms (${tray[*]})"
echo "coordinator first paint: median $paint_median ms (${paint[*]})"
if [ "$tray_median" -le 150 ]; then echo "cold_start: tray within 150 ms"; else echo "cold_start: tray above 150 ms"; fi
if [ "$paint_median" -le 400 ]; then echo "cold_start: first paint within 400 ms"; else echo "cold_start: first paint above 400 ms"; fi
