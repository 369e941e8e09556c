#!/usr/bin/env bash
# A whole recording through `record`: 60 s of a busy 1080p30 screen (a full
# screen image and a terminal printing without pause) on a private Xvfb, then
# its stop. Reference in the same run, on the same display:
#   ffmpeg x11grab libx264 veryfast -bf 0 -g 30, for the same length.
# Targets: CPU time per recorded second at most 0.8 x, and peak RSS at most
# 0.5 x, the reference's, with videoDeliveryPermille=1000; the same again with
# system audio (the reference adding -f pulse -i @DEFAULT_MONITOR@ -c:a aac),
# reported beside it. Stop to `completed` (one segment, two audio lanes) at
# most 1.2 x the summed wall time of `ffmpeg -c copy` remuxes of its tracks.
# More build trees after the first are recorded beside it, after the same
# reference, for a before-and-after in one run on one display.
set -euo pipefail
dirs=("${@:-build/bench}")
length=${RECORDING_STOP_BENCH_SECONDS:-60}
for dir in "${dirs[@]}"; do
  [ -x "$dir/bin/velmora-native" ] || { echo "no $dir/bin/velmora-native"; exit 0; }
done
helper="${dirs[0]}/bin/velmora-native"
command -v Xvfb jq ffmpeg ffplay xterm xwininfo pulseaudio pactl /usr/bin/time >/dev/null ||
  { echo "Xvfb, jq, ffmpeg, ffplay, xterm, xwininfo, pulseaudio, pactl or GNU time missing"; exit 0; }

root=$(mktemp -d /tmp/velmora-bench-stop.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$root/display" 2>/dev/null &
pids+=($!)
until [ -s "$root/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$root/display")"
export PULSE_RUNTIME_PATH="$root" PULSE_STATE_PATH="$root" PULSE_COOKIE="$root/cookie"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F /dev/null \
  "--load=module-native-protocol-unix auth-anonymous=1 socket=$root/pulse" \
  "--load=module-null-sink sink_name=bench_null" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$root/pulse"
until pactl info >/dev/null 2>&1; do sleep 0.1; done
pactl set-default-sink bench_null

# The busy screen: a full-screen image under a terminal that never stops
# printing. Without a window manager the last window mapped is on top, and a
# full-screen (-fs) player raises itself over everything, so the image is a
# plain window of the screen's size, mapped first; the terminal (200 x 60
# cells, about 1200 x 780 pixels) covers the top left of it.
ffmpeg -v error -f lavfi -i testsrc2=s=1920x1080:r=1 -frames:v 1 -y "$root/backdrop.png"
ffplay -v error -noborder -x 1920 -y 1080 -left 0 -top 0 -loop 0 "$root/backdrop.png" >/dev/null 2>&1 &
pids+=($!)
until xwininfo -root -tree 2>/dev/null | grep -q '("ffplay"'; do sleep 0.1; done
xterm -geometry 200x60+0+0 -e "while :; do cat /proc/interrupts; done" &
pids+=($!)
sleep 2

now_ms() { date +%s%3N; }
# "<cpu seconds> <peak kB>" from a GNU time file (its last line: a failed
# command has a status line before it).
time_figures() { awk 'END {print $1 + $2, $3}' "$1"; }
# Those of a command, each run with its own timing file.
measured() {
  local times
  times=$(mktemp "$root/time.XXXXXX")
  /usr/bin/time -f '%U %S %M' -o "$times" "$@" || true
  time_figures "$times"
}

reference() {  # $1: extra ffmpeg input arguments for sound
  # shellcheck disable=SC2086
  measured ffmpeg -v error -f x11grab -framerate 30 -video_size 1920x1080 -i "$DISPLAY" $1 -c:v libx264 \
    -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -t "$length" -y "$root/ref.mp4" </dev/null
}

display=$("$helper" list | jq -c '.data.displays[0]')
record() {  # $1: systemAudio true|false, $2: the helper; leaves the session folder in $root/session
  local session folder
  session=$(cat /proc/sys/kernel/random/uuid)
  folder="$root/$session"
  mkdir -p "$folder"
  printf '%s\n' "$folder" >"$root/session"
  rm -f "$root/control"; mkfifo "$root/control"
  request=$(jq -nc --arg s "$session" --arg d "$folder" --argjson display "$display" --argjson a "$1" '{
    sessionId: $s, kind: "display", displayId: $display.id,
    rectPoints: {x: 0, y: 0, width: $display.framePoints.width, height: $display.framePoints.height},
    outputDirectory: $d,
    settings: {microphone: false, systemAudio: $a, camera: false, cameraPosition: "bottomRight",
               showsCursor: false, showMouseClicks: false, frameRate: 30, quality: "standard",
               outputScale: "original"}}')
  : >"$root/out"
  rm -f "$root/ended" "$root/stop-at" "$root/completed-at"
  (
    exec 4>"$root/control"
    # Gives up once the helper has ended or reported a failure.
    wait_for() {
      until grep -q "$1" "$root/out" 2>/dev/null; do
        if [ -e "$root/ended" ] || grep -q '"event":"failed"' "$root/out" 2>/dev/null; then exit 1; fi
        sleep 0.005
      done
    }
    wait_for '"phase":"recording"'
    sleep "$length"
    now_ms >"$root/stop-at"
    printf '{"command":"stop","schemaVersion":2,"sessionId":"%s"}\n' "$session" >&4
    wait_for '"event":"completed"'
    now_ms >"$root/completed-at"
  ) &
  local driver=$! times
  # Timed here rather than through `measured`: the helper's output goes to its
  # files, the figures to this function's output.
  times=$(mktemp "$root/time.XXXXXX")
  /usr/bin/time -f '%U %S %M' -o "$times" "$2" record --request-json "$(printf '%s' "$request" | base64 -w0)" \
    <"$root/control" >"$root/out" 2>"$root/err" || true
  touch "$root/ended"
  wait $driver || true
  time_figures "$times"
}

remuxes_ms() {  # the summed wall time of stream-copy remuxes of the session's tracks
  local folder total=0 start
  folder=$(cat "$root/session")
  for track in "$folder"/screen.mp4 "$folder"/system-audio.m4a "$folder"/microphone.m4a "$folder"/recording.mp4; do
    [ -f "$track" ] || continue
    start=$(now_ms)
    ffmpeg -v error -i "$folder/segments/segment-0000.mp4" -map 0 -c copy -y "$root/remux.${track##*.}" </dev/null
    total=$((total + $(now_ms) - start))
  done
  echo "$total"
}

for audio in false true; do
  extra=""
  [ "$audio" = true ] && extra="-f pulse -i @DEFAULT_MONITOR@ -c:a aac"
  read -r ref_cpu ref_rss < <(reference "$extra")
  for dir in "${dirs[@]}"; do
    label="systemAudio=$audio"
    [ ${#dirs[@]} -gt 1 ] && label="$label $dir"
    read -r cpu rss < <(record "$audio" "$dir/bin/velmora-native")
    if [ ! -s "$root/completed-at" ]; then
      echo "$label: the recording did not complete"
      grep -h '"event":"failed"' "$root/out" || tail -5 "$root/err"
      rm -rf "$(cat "$root/session")"
      continue
    fi
    delivery=$(grep -o 'videoDeliveryPermille=[0-9]*' "$root/err" | tail -1)
    stop_ms=$(($(cat "$root/completed-at") - $(cat "$root/stop-at")))
    echo "$label record cpu/s=$(echo "$cpu / $length" | bc -l | cut -c1-6) (ref $(echo "$ref_cpu / $length" | bc -l | cut -c1-6), target <= 0.8x)" \
      "peak RSS=${rss} kB (ref ${ref_rss} kB, target <= 0.5x) ${delivery:-videoDeliveryPermille=?} (target 1000)"
    echo "$label stop to completed: ${stop_ms} ms (remuxes $(remuxes_ms) ms, target <= 1.2x)"
    grep -h 'recording-summary\|recording-stop-summary' "$root/err" || true
    rm -rf "$(cat "$root/session")"
  done
done
