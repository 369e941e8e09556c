#!/usr/bin/env bash
# Narration preparation of a 10 minute two-track 48 kHz recording on 2 cores.
# Targets: a cache miss in at most 0.1 x real time (60 s), shown beside an
# ffmpeg noise-reduction pass with the video copied over the same file; a cache
# hit in at most the time of sha256sum over the recording.
set -euo pipefail
dir=${1:-build/bench}
# A shorter recording (seconds) for trying the script itself.
length=${NARRATION_BENCH_SECONDS:-600}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
session=0f8fad5b-d9cb-469f-a165-70867728950e
root=$(mktemp -d /tmp/velmora-bench-narration.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder="$root/$session"
mkdir -p "$folder/exports"
recording="$folder/recording.mp4"

ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=30:duration=$length \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:duration=$length:sample_rate=48000" \
  -f lavfi -i "sine=frequency=440:duration=$length:sample_rate=48000" \
  -filter_complex "[1:a]aformat=channel_layouts=mono[mic];[2:a]aformat=channel_layouts=stereo[sys]" \
  -map 0:v -map '[mic]' -map '[sys]' -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$recording"

request="$folder/exports/.velmora-edit-request-5b3f1c2e-8d4a-4f6b-9c1d-2e3f4a5b6c7d.json"
cat > "$request" <<JSON
{"sessionId":"$session","outputPath":"$folder/exports/out.mp4","project":{"schemaVersion":2,"revision":0,
"source":{"sessionId":"$session","path":"$recording","durationMs":$((length * 1000)),"widthPixels":1280,"heightPixels":720,
"audioTracks":[{"sourceTrackIndex":0,"role":"microphone"},{"sourceTrackIndex":1,"role":"system"}]},
"clips":[{"id":"c1","sourceStartMs":0,"sourceEndMs":$((length * 1000)),"rate":1,"volume":1,"mutedRoles":[]}],
"crop":{"x":0,"y":0,"width":1,"height":1},"overlays":[],"narrationAudio":{"strength":1.0}}}
JSON
chmod 600 "$request"

timing_log="$root/cpu.log"
source "$(dirname "$0")/timing.sh"

miss=$(seconds taskset -c 0,1 "$helper" prepare-narration --request-file "$request")
yardstick=$(seconds taskset -c 0,1 ffmpeg -v error -y -i "$recording" -map 0:v -map 0:a:0 -map 0:a:1 \
  -af:a:0 afftdn -c:v copy -c:a aac "$root/yardstick.mp4")
hit=$(seconds taskset -c 0,1 "$helper" prepare-narration --request-file "$request")
digest=$(seconds taskset -c 0,1 sha256sum "$recording")
echo "cache miss ${miss}s (target <= $((length / 10))s), ffmpeg afftdn + copy ${yardstick}s"
echo "cache hit ${hit}s, sha256sum ${digest}s"
echo "wall and CPU of each run, load: $(uptime)"
cat "$timing_log"
