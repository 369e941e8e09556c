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

source "$(dirname "$0")/private_desktop.sh"
private_desktop
private_session_bus

exec 5< <(/usr/bin/python3 "$watcher" --registrations)
pids+=($!)
read -r ready <&5
[ "$ready" = '{"ready": true}' ] || { echo "cold_start: the watcher did not start"; exit 1; }

# Processor time (user + system, ms) that process $1 and every descendant
# still alive have used so far: WebKit's helper processes do much of a start's
# work, and on a loaded machine the wall figure is mostly waiting for a core.
tree_cpu_ms() {
  local pids=("$1") all=() ticks=0 pid child
  while [ ${#pids[@]} -gt 0 ]; do
    pid=${pids[0]}
    pids=("${pids[@]:1}")
    all+=("$pid")
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do pids+=("$child"); done
  done
  for pid in "${all[@]}"; do
    read -r -a fields < <(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    ticks=$(( ticks + fields[11] + fields[12] + fields[13] + fields[14] ))
  done
  echo $(( ticks * 1000 / $(getconf CLK_TCK) ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# The first start writes settings.json; later ones show no window unless asked.
"$binary" 2>/dev/null &
app=$!
read -r -t 60 _ <&5
sleep 1
stop "$app"

tray=()
tray_cpu=()
for _ in $(seq "$runs"); do
  started=$(date +%s%N)
  "$binary" 2>/dev/null &
  app=$!
  registered=$(registration_after "$started" 60) || { echo "cold_start: no registration"; exit 1; }
  tray_cpu+=($(tree_cpu_ms "$app"))
  tray+=($(( (registered - started) / 1000000 )))
  stop "$app"
done

paint=()
paint_cpu=()
for _ in $(seq "$runs"); do
  started=$(date +%s%N)
  "$binary" --show-coordinator 2>/dev/null &
  app=$!
  until xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; do sleep 0.005; done
  shown=$(date +%s%N)
  paint_cpu+=($(tree_cpu_ms "$app"))
  paint+=($(( (shown - started) / 1000000 )))
  registration_after "$started" 60 >/dev/null || true
  stop "$app"
done

tray_median=$(printf '%s\n' "${tray[@]}" | median)
paint_median=$(printf '%s\n' "${paint[@]}" | median)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "coldStartToTray: median $tray_median ms (${tray[*]}); cpu median $(printf '%s\n' "${tray_cpu[@]}" | median) ms"
echo "coordinator first paint: median $paint_median ms (${paint[*]}); cpu median $(printf '%s\n' "${paint_cpu[@]}" | median) ms"
if [ "$tray_median" -le 150 ]; then echo "cold_start: tray within 150 ms"; else echo "cold_start: tray above 150 ms"; fi
if [ "$paint_median" -le 400 ]; then echo "cold_start: first paint within 400 ms"; else echo "cold_start: first paint above 400 ms"; fi
