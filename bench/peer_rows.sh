#!/usr/bin/env bash
# One-shot helper commands beside the Debian tool a user would run instead, on
# a private 1920x1080 Xvfb holding a busy picture and a terminal full of text.
# Ours and the peer run alternately, every process pinned to the same cores,
# and each row prints both medians and ours / peer (below 1 is ahead):
#   capture of an 800x600 region      beside `scrot -a`         target <= 0.8
#   prepare-capture of the screen     beside `scrot`            target <= 0.5
#   recognize-text of a paragraph     beside `tesseract -l eng` target <= 1.0
# Usage: bench/peer_rows.sh <build dir>; RUNS (5-9, default 7) and
# BENCH_CORES (a taskset list, default 0-3) change the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
helper=$(cd "$dir" 2>/dev/null && pwd)/bin/velmora-native
[ -x "$helper" ] || { echo "peer_rows: no $helper"; exit 0; }
runs=${RUNS:-7}
[ "$runs" -ge 5 ] && [ "$runs" -le 9 ] || { echo "peer_rows: RUNS must be 5 to 9"; exit 1; }
cores=${BENCH_CORES:-0-3}
pin=(taskset -c "$cores")

source "$top/bench/private_desktop.sh"
private_desktop 1920x1080
taskset -pc "$cores" "${pids[0]}" > /dev/null

# The picture decides how much work a PNG writer has: noise and text, as on a
# real desktop, not a flat colour.
convert -size 1920x1080 plasma:fractal -blur 0x1 -font DejaVu-Sans -pointsize 22 -fill black \
  -annotate +60+80 "$(ls -l /usr/bin | head -40)" "$root/busy.png"
# display sets the background and then reports 1 however it went.
display -window root "$root/busy.png" || true
xterm -geometry 120x50+900+40 -e sh -c 'ls -lR /usr/share/doc | head -2000; exec sleep 3600' &
pids+=($!)
sleep 1

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Wall milliseconds of one run of CMD..., or "failed".
run_ms() {
  local started ended
  started=$(date +%s%N)
  "$@" > /dev/null 2> "$root/stderr" || { echo failed; return; }
  ended=$(date +%s%N)
  echo $(( (ended - started) / 1000000 ))
}
# `row LABEL PEER_LABEL` runs the functions ours and peer alternately, RUNS
# times each after one unmeasured pair, and prints both medians and the ratio.
row() {
  local label=$1 peer_label=$2 mine=() theirs=() ms
  ours > /dev/null 2>&1 || true
  peer > /dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    ms=$(ours); [ "$ms" = failed ] && { echo "$label: ours failed: $(head -c 300 "$root/stderr")"; return; }
    mine+=("$ms")
    ms=$(peer); [ "$ms" = failed ] && { echo "$label: $peer_label failed: $(head -c 300 "$root/stderr")"; return; }
    theirs+=("$ms")
  done
  local a b
  a=$(printf '%s\n' "${mine[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-36s %7s ms | %-28s %7s ms | ratio %s\n' "$label" "$a" "$peer_label" "$b" "$(echo "scale=2; $a / $b" | bc)"
  echo "  ours:  ${mine[*]}"
  echo "  peer:  ${theirs[*]}"
}
encode() { printf '%s' "$1" | base64 -w0; }
have() { command -v "$1" > /dev/null 2>&1; }

echo "peer_rows: $runs runs each on cores $cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"

display_id=$("$helper" list | jq -r '.data.displays[0].id')
[ -n "$display_id" ] && [ "$display_id" != null ] || { echo "peer_rows: velmora-native list failed"; exit 1; }

if have scrot; then
  region=$(encode "{\"kind\":\"region\",\"displayId\":\"$display_id\",\"rectPoints\":{\"x\":100,\"y\":100,\"width\":800,\"height\":600},\"outputPath\":\"$root/region.png\"}")
  ours() { run_ms "${pin[@]}" "$helper" capture --request-json "$region"; }
  peer() { run_ms "${pin[@]}" scrot -o -a 100,100,800,600 "$root/scrot-region.png"; }
  row "capture, 800x600 region" "scrot -a"
  echo "  files: ours $(stat -c %s "$root/region.png") bytes, scrot $(stat -c %s "$root/scrot-region.png") bytes"

  # A new session folder per run, made outside the timed part.
  ours() {
    local session folder
    session=$(cat /proc/sys/kernel/random/uuid)
    folder="$root/sessions/$session"
    rm -rf "$root/sessions"; mkdir -p "$folder"
    run_ms "${pin[@]}" "$helper" prepare-capture --request-json \
      "$(encode "{\"schemaVersion\":1,\"sessionId\":\"$session\",\"directory\":\"$folder\"}")"
  }
  peer() { run_ms "${pin[@]}" scrot -o "$root/scrot-full.png"; }
  row "prepare-capture, full screen" "scrot"
else
  echo "capture rows skipped: scrot is not installed (scripts/deps/bench.txt)"
fi

if have tesseract; then
  session=$(cat /proc/sys/kernel/random/uuid)
  mkdir -p "$root/text/$session"
  text_source="$root/text/$session/source.png"
  convert -size 1600x400 xc:white -font DejaVu-Sans -pointsize 28 -fill black -annotate +40+60 \
    "Velmora keeps every screenshot and recording on this computer.
Select a region, a window or a whole display, then annotate,
copy, save or share the result. Text in screenshots can be
recognised and translated offline, and QR codes are read too.
Recordings can be trimmed, zoomed, captioned and exported." "$text_source"
  recognition=$(encode "{\"schemaVersion\":1,\"sessionId\":\"$session\",\"sourcePath\":\"$text_source\"}")
  ours() { run_ms "${pin[@]}" "$helper" recognize-text --request-json "$recognition"; }
  peer() { OMP_THREAD_LIMIT=1 run_ms "${pin[@]}" tesseract "$text_source" - -l eng; }
  row "recognize-text, English paragraph" "tesseract -l eng"
  "$helper" recognize-text --request-json "$recognition" | jq -r '.data.text' | head -2 | sed 's/^/  read: /'
else
  echo "recognition row skipped: tesseract is not installed (scripts/deps/bench.txt)"
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
