#!/usr/bin/env bash
# One `record` session against the X display and the sound server of the
# environment ($DISPLAY, $PULSE_SERVER), driven through a FIFO on its standard
# input. Usage: record_session.sh HELPER WORK SCENARIO
#
# Leaves in WORK: `session` (the id), `dir` (the session folder), `out` and
# `err` (the helper's streams), `status` (its exit status) and `listing` (what
# the session folder holds at the end, one relative path a line).
set -euo pipefail
helper=$1 work=$2 scenario=$3

session=$(cat /proc/sys/kernel/random/uuid)
dir="$work/$session"
mkdir -p "$dir"
printf '%s\n' "$session" >"$work/session"
printf '%s\n' "$dir" >"$work/dir"
: >"$work/out"
: >"$work/err"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Waits for a condition, at most 30 s (or $2 tenths of a second): the session
# runs under sanitizers.
# wait_for CONDITION [TRIES [INTERVAL]]: a hang guard of TRIES x INTERVAL
# seconds (300 x 0.1 unless given).
wait_for() {
  local tries=${2:-300} interval=${3:-0.1}
  until eval "$1"; do
    tries=$((tries - 1))
    if ((tries == 0)); then
      echo "timed out waiting for: $1" >&2
      return 1
    fi
    sleep "$interval"
  done
}

xlogo -geometry 320x240+40+40 &
logo=$!
pids+=("$logo")
wait_for '"$helper" list | jq -e ".data.windows[] | select(.title == \"xlogo\")" >/dev/null'
listing=$("$helper" list)
display=$(jq -c '.data.displays[0]' <<<"$listing")
window=$(jq -c '[.data.windows[] | select(.title == "xlogo")][0]' <<<"$listing")

request=$(jq -nc --arg s "$session" --arg d "$dir" --argjson display "$display" '{
  sessionId: $s, kind: "display", displayId: $display.id,
  rectPoints: {x: 0, y: 0, width: $display.framePoints.width, height: $display.framePoints.height},
  outputDirectory: $d,
  settings: {microphone: false, systemAudio: false, camera: false, cameraPosition: "bottomRight",
             showsCursor: false, showMouseClicks: false, frameRate: 30, quality: "standard",
             outputScale: "original"}}')
case "$scenario" in
  window-closed)
    request=$(jq -c --argjson w "$window" '.kind = "window" | .windowId = $w.id
      | .rectPoints = $w.framePoints' <<<"$request") ;;
  camera-missing) request=$(jq -c '.settings.camera = true' <<<"$request") ;;
  screen-exists) : >"$dir/screen.mp4" ;;
  microphone-lost)
    module=$(pactl load-module module-sine-source source_name=vsine)
    request=$(jq -c '.settings.microphone = true | .settings.microphoneDeviceId = "vsine"' <<<"$request") ;;
  system-audio-quiet | system-audio-no-server) request=$(jq -c '.settings.systemAudio = true' <<<"$request") ;;
  stop-scrolling)
    # A terminal that keeps scrolling, so every frame differs from the last.
    xterm -geometry 200x60+0+0 -e sh -c 'while :; do ls -l /usr/bin; done' &
    pids+=("$!") ;;
  stop-audio)
    module=$(pactl load-module module-sine-source source_name=vsine)
    request=$(jq -c '.settings.systemAudio = true | .settings.microphone = true
      | .settings.microphoneDeviceId = "vsine"' <<<"$request") ;;
  stop-cursor) request=$(jq -c '.settings.showsCursor = true' <<<"$request") ;;
  crash-audio) request=$(jq -c '.settings.systemAudio = true' <<<"$request") ;;
  # Pause and resume each wait for a frame: at 60 frames a second the cycles
  # wait half as long.
  pause-cycles) request=$(jq -c '.settings.frameRate = 60' <<<"$request") ;;
esac

fifo="$work/control"
rm -f "$fifo"
mkfifo "$fifo"
# No sound server answers there: the system audio source cannot open.
if [[ $scenario == system-audio-no-server ]]; then export PULSE_SERVER=unix:/nonexistent/velmora-no-sound-server; fi
"$helper" record --request-json "$(printf '%s' "$request" | base64 -w0)" <"$fifo" >"$work/out" 2>"$work/err" &
recorder=$!
exec 3>"$fifo"

send() {
  jq -nc --arg c "$1" --arg s "$session" --argjson v "${2:-2}" '{schemaVersion: $v, command: $c, sessionId: $s}' >&3
}
lines() { wc -l <"$work/out"; }
recording_started() { grep -q '"phase":"recording"' "$work/out"; }
# Until the first segment's 1 s fragment and one 10 s fragment are on disk,
# however long a busy machine takes to write them.
until_two_fragments() {
  wait_for 'ffprobe -v error -show_entries format=duration -of csv=p=0 "$dir/segments/segment-0000.mp4" 2>/dev/null |
    awk "\$1 + 0 >= 10 { long = 1 } END { exit !long }"' 1200
}

case "$scenario" in
  cancel)
    wait_for recording_started
    send cancel ;;
  pause-resume)
    wait_for recording_started
    sleep 1
    send pause
    wait_for 'grep -q "\"phase\":\"paused\"" "$work/out"'
    ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 \
      "$dir/segments/segment-0000.mp4" >"$work/probe"
    send resume
    wait_for '(( $(grep -c "\"phase\":\"recording\"" "$work/out") == 2 ))'
    sleep 1
    send pause
    wait_for '(( $(grep -c "\"phase\":\"paused\"" "$work/out") == 2 ))'
    send cancel ;;
  input-closed)
    wait_for recording_started
    sleep 1
    exec 3>&- ;;
  schema-1)
    wait_for recording_started
    send pause 1 ;;
  window-closed)
    wait_for recording_started
    sleep 1
    kill "$logo" ;;
  microphone-lost)
    wait_for 'grep -q "\"microphone\":\"healthy\"" "$work/out"'
    pactl unload-module "$module" ;;
  system-audio-quiet)
    # Nothing plays into the null sink: the monitor delivers silence.
    wait_for 'grep -q "\"systemAudio\":\"quiet\"" "$work/out"'
    send cancel ;;
  stop-audio)
    wait_for recording_started
    sleep 5
    send stop ;;
  stop-scrolling)
    # Stopped once the segment holds two fragments: the share video then
    # dwarfs every small file of the folder.
    wait_for recording_started
    until_two_fragments
    send stop ;;
  stop-paused)
    wait_for recording_started
    sleep 1
    send pause
    wait_for 'grep -q "\"phase\":\"paused\"" "$work/out"'
    send stop ;;
  stop-cursor)
    wait_for recording_started
    for x in 100 200 300; do xdotool mousemove "$x" 100; sleep 0.3; done
    send stop ;;
  crash | crash-audio)
    wait_for recording_started
    until_two_fragments
    kill -9 "$recorder" ;;
  pause-cycles)
    # Each cycle finalizes a segment: 600 of them, then the stop joins them all.
    # A resumed segment is reported recording once its first frame is written;
    # it then records two frame intervals more (at 60 frames a second), so no
    # segment is a lone frame. The loop starts no process of its own: it
    # follows the event lines through one open descriptor and waits on a FIFO
    # nobody writes, so on a loaded machine the run takes what the recorder
    # takes, not what 2,400 process starts take.
    wait_for recording_started
    exec 4<"$work/out"
    tick="$work/tick"
    mkfifo "$tick"
    exec 5<>"$tick"
    pending="" paused=0 recording=0
    # Counts the phase lines written since the last look; a line still being
    # written waits in `pending` for its end.
    follow() {
      local line
      while IFS= read -r line <&4; do
        line="$pending$line" pending=""
        if [[ $line == *'"phase":"paused"'* ]]; then paused=$((paused + 1)); fi
        if [[ $line == *'"phase":"recording"'* ]]; then recording=$((recording + 1)); fi
      done
      pending+="$line"
    }
    # until_count VARIABLE N: at most 30 s, looking every 10 ms.
    until_count() {
      local tries=3000
      follow
      while ((${!1} < $2)); do
        if ((--tries == 0)); then
          echo "timed out waiting for $2 $1 lines" >&2
          return 1
        fi
        read -r -t 0.01 -u 5 || true
        follow
      done
    }
    control() { printf '{"schemaVersion":2,"command":"%s","sessionId":"%s"}\n' "$1" "$session" >&3; }
    for ((cycle = 1; cycle <= 600; cycle++)); do
      control pause
      until_count paused "$cycle"
      control resume
      until_count recording "$((cycle + 1))"
      read -r -t 0.034 -u 5 || true
    done
    send stop ;;
esac

status=0
wait "$recorder" || status=$?
exec 3>&- || true
printf '%s\n' "$status" >"$work/status"
if [[ -n ${module:-} ]]; then pactl unload-module "$module" 2>/dev/null || true; fi

# What the finished recording holds: "<type> <codec>" per stream, then the duration.
probe() {
  ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$1" | awk -F, '{print $2 " " $1}'
  ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"
}
case "$scenario" in
  stop-*)
    if [[ -f "$dir/recording.mp4" ]]; then probe "$dir/recording.mp4" >"$work/probe"; fi ;;
  pause-cycles)
    if [[ -f "$dir/recording.mp4" ]]; then probe "$dir/recording.mp4" >"$work/probe"; fi ;;
  crash | crash-audio)
    audio=false
    if [[ $scenario == crash-audio ]]; then audio=true; fi
    recovery=$(jq -nc --arg s "$session" --arg d "$dir" --arg p "$dir/segments/segment-0000.mp4" --argjson a "$audio" '{
      sessionId: $s, outputDirectory: $d, segmentPaths: [$p], recoverCamera: false,
      recoverSystemAudio: $a, recoverMicrophone: false, recoverInteractions: false}')
    recovered=0
    "$helper" recover-recording --request-json "$(printf '%s' "$recovery" | base64 -w0)" \
      >"$work/recovered" 2>>"$work/err" || recovered=$?
    printf '%s\n' "$recovered" >"$work/recovered-status"
    if [[ -f "$dir/recording.mp4" ]]; then
      ffmpeg -nostdin -v error -i "$dir/recording.mp4" -f null - >"$work/decode" 2>&1 || true
      probe "$dir/recording.mp4" >"$work/probe"
      ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 -read_intervals %+#4 \
        "$dir/recording.mp4" >"$work/pictures"
    fi ;;
esac
(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) >"$work/listing"
