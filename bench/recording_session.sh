#!/usr/bin/env bash
# Recording start and pause at 1080p30, without camera or microphone, on a
# private Xvfb. Targets: from `record` start to its first stateChanged line at
# most 1.5 x the time an ffmpeg x11grab libx264 run takes to its first written
# packet, and at most 700 ms median; pause to `paused` after a 60 s segment at
# most 300 ms median.
set -euo pipefail
dir=${1:-build/bench}
runs=${RECORDING_SESSION_BENCH_RUNS:-5}
# Shorter segments (seconds) for trying the script itself.
length=${RECORDING_SESSION_BENCH_SECONDS:-60}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
command -v Xvfb jq ffmpeg >/dev/null || { echo "Xvfb, jq or ffmpeg missing"; exit 0; }

root=$(mktemp -d /tmp/velmora-bench-session.XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$root"' EXIT
until [ -s "$root/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$root/display")"

trap '' PIPE
now_ms() { date +%s%3N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# ffmpeg's first packet: the first byte of its output file.
for _ in $(seq "$runs"); do
  rm -f "$root/ref.mp4"
  start=$(now_ms)
  ffmpeg -v error -f x11grab -framerate 30 -video_size 1920x1080 -i "$DISPLAY" -c:v libx264 -preset veryfast \
    -bf 0 -g 30 -pix_fmt yuv420p -movflags +frag_keyframe+empty_moov -y "$root/ref.mp4" </dev/null &
  ff=$!
  until [ -s "$root/ref.mp4" ]; do sleep 0.005; done
  echo $(($(now_ms) - start)) >>"$root/ffmpeg"
  kill -INT $ff; wait $ff 2>/dev/null || true
done

display=$("$helper" list | jq -c '.data.displays[0]')
run_session() {  # $1: seconds to record before the pause; 0 for the start only
  local session folder start
  session=$(cat /proc/sys/kernel/random/uuid)
  folder="$root/$session"
  mkdir -p "$folder"
  rm -f "$root/control"; mkfifo "$root/control"
  request=$(jq -nc --arg s "$session" --arg d "$folder" --argjson display "$display" '{
    sessionId: $s, kind: "display", displayId: $display.id,
    rectPoints: {x: 0, y: 0, width: $display.framePoints.width, height: $display.framePoints.height},
    outputDirectory: $d,
    settings: {microphone: false, systemAudio: false, camera: false, cameraPosition: "bottomRight",
               showsCursor: false, showMouseClicks: false, frameRate: 30, quality: "standard",
               outputScale: "original"}}')
  : >"$root/out"
  start=$(now_ms)
  "$helper" record --request-json "$(printf '%s' "$request" | base64 -w0)" <"$root/control" >"$root/out" 2>/dev/null &
  local recorder=$!
  exec 4>"$root/control"
  # A refused or failed start answers an error and ends: nothing to wait for.
  until grep -q stateChanged "$root/out"; do
    if ! kill -0 $recorder 2>/dev/null; then
      echo "record did not start: $(head -c 300 "$root/out")"
      exec 4>&-
      rm -rf "$folder"
      return
    fi
    sleep 0.005
  done
  echo $(($(now_ms) - start)) >>"$root/start"
  if [ "$1" -gt 0 ]; then
    sleep "$1"
    start=$(now_ms)
    printf '{"command":"pause","schemaVersion":2,"sessionId":"%s"}\n' "$session" >&4
    # A recorder that fails while pausing never answers "paused".
    until grep -q -e '"phase":"paused"' -e '"event":"failed"' "$root/out"; do sleep 0.005; done
    if grep -q '"event":"failed"' "$root/out"; then
      echo "pause failed: $(grep '"event":"failed"' "$root/out")"
    else
      echo $(($(now_ms) - start)) >>"$root/pause"
    fi
  fi
  # A recorder that failed has gone: its control pipe refuses the cancel.
  printf '{"command":"cancel","schemaVersion":2,"sessionId":"%s"}\n' "$session" >&4 || true
  exec 4>&-
  wait $recorder || true
  rm -rf "$folder"
}
for _ in $(seq "$runs"); do run_session 0; done
for _ in $(seq 3); do run_session "$length"; done

ffmpeg_ms=$(median <"$root/ffmpeg")
start_ms=$(median <"$root/start")
pause_ms=$(median <"$root/pause" 2>/dev/null || true)
echo "ffmpeg first packet: ${ffmpeg_ms} ms median"
echo "record to first stateChanged: ${start_ms} ms median (target <= 700 and <= $((ffmpeg_ms * 3 / 2)))"
echo "pause to paused after ${length} s: ${pause_ms} ms median (target <= 300)"
