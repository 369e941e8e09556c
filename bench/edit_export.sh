#!/usr/bin/env bash
# export-edit of a 60 s 1080p30 edit (one clip, a 2x zoom at the centre and a
# mosaic redaction at (0.1, 0.1, 0.2, 0.2) over the whole output, two AAC
# tracks) beside the ffmpeg command running the equivalent filter graph with
# the same x264 preset, CRF, threads and AAC: target at least 1.0x its speed,
# on every core and on two. Then a passthrough edit beside `ffmpeg -c copy`,
# of that source and of a copy of it with one audio track.
# EDIT_BENCH_PASSTHROUGH_ONLY=1 runs the last two rows alone.
set -euo pipefail
dir=${1:-build/bench}
# A shorter source (seconds) for trying the script itself.
length=${EDIT_BENCH_SECONDS:-60}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
session=0f8fad5b-d9cb-469f-a165-70867728950e
root=$(mktemp -d /tmp/velmora-bench-edit.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder="$root/$session"
mkdir -p "$folder/exports"
source="$folder/recording.mp4"
ms=$((length * 1000))

ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$length" \
  -f lavfi -i "sine=frequency=440:duration=$length" -f lavfi -i "sine=frequency=660:duration=$length" \
  -map 0:v -map 1:a -map 2:a -c:v libx264 -preset veryfast -g 60 -bf 0 -pix_fmt yuv420p -c:a aac "$source"

timing_log="$root/cpu.log"
source "$(dirname "$0")/timing.sh"

two_roles='[{"sourceTrackIndex":0,"role":"system"},{"sourceTrackIndex":1,"role":"microphone"}]'
request() {  # overlays JSON, output name, [source file, its audio tracks JSON]
  local project
  project=$(printf '{"schemaVersion":2,"revision":0,"source":{"sessionId":"%s","path":"%s","durationMs":%d,"widthPixels":1920,"heightPixels":1080,"audioTracks":%s,"codec":"h264"},"clips":[{"id":"c","sourceStartMs":0,"sourceEndMs":%d,"rate":1,"volume":1,"mutedRoles":[]}],"crop":{"x":0,"y":0,"width":1,"height":1},"overlays":%s}' \
    "$session" "${3:-$source}" "$ms" "${4:-$two_roles}" "$ms" "$1")
  printf '{"sessionId":"%s","project":%s,"outputPath":"%s"}' "$session" "$project" "$folder/exports/$2" | base64 -w0
}

effects=$(printf '[{"kind":"zoom","id":"z","startMs":0,"endMs":%d,"center":{"x":0.5,"y":0.5},"scale":2.0},{"kind":"redaction","id":"r","startMs":0,"endMs":%d,"mode":"mosaic","rect":{"x":0.1,"y":0.1,"width":0.2,"height":0.2},"strength":16,"color":"#000000"}]' "$ms" "$ms")
graph='[0:v]split[m][r];[r]crop=384:216:192:108,scale=24:14:flags=neighbor,scale=384:216:flags=neighbor[p];[m][p]overlay=192:108,crop=960:540:480:270,scale=1920:1080'
reference() {  # taskset prefix..., output
  "$@" ffmpeg -v error -y -i "$source" -filter_complex "$graph" -map 0:a:0 -map 0:a:1 -c:v libx264 -preset veryfast \
    -crf 18 -threads 0 -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart "$root/reference.mp4"
}

for cores in all two; do
  [ -n "${EDIT_BENCH_PASSTHROUGH_ONLY:-}" ] && break
  prefix=()
  [ "$cores" = two ] && prefix=(taskset -c 0,1)
  rm -f "$folder/exports/effects-$cores.mp4"
  ours=$(seconds "${prefix[@]}" "$helper" export-edit --request-json "$(request "$effects" "effects-$cores.mp4")")
  theirs=$(seconds reference "${prefix[@]}")
  echo "edit export, $cores cores: ${ours}s, ffmpeg ${theirs}s, speed $(echo "scale=2; $theirs / $ours" | bc)x (target >= 1.0x)"
done

# The pass-through edit and the copy run alternately on the same cores, RUNS
# (5-9) times each; medians and ours / ffmpeg (target at most 1.1). With two
# audio tracks the export encodes their mix (its one audio stream) where the
# copy keeps both; with one it copies every sample, as ffmpeg does.
runs=${RUNS:-7}
pin=(taskset -c "${BENCH_CORES:-0-3}")
one_track="$folder/one-track.mp4"
ffmpeg -v error -y -i "$source" -map 0:v -map 0:a:0 -c copy "$one_track"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
passthrough_row() {  # label, source file, its audio tracks JSON
  local label=$1 from=$2 passthrough mine=() theirs=() ours copy
  passthrough=$(request '[]' passthrough.mp4 "$from" "$3")
  for _ in $(seq "$runs"); do
    rm -f "$folder/exports/passthrough.mp4" "$root/copy.mp4"
    mine+=("$(seconds "${pin[@]}" "$helper" export-edit --request-json "$passthrough")")
    theirs+=("$(seconds "${pin[@]}" ffmpeg -v error -y -i "$from" -map 0 -c copy -movflags +faststart "$root/copy.mp4")")
  done
  ours=$(printf '%s\n' "${mine[@]}" | median)
  copy=$(printf '%s\n' "${theirs[@]}" | median)
  echo "passthrough export, $label: ${ours}s, ffmpeg -c copy ${copy}s, ratio $(echo "scale=2; $ours / $copy" | bc) (target <= 1.1)"
  echo "  ours: ${mine[*]}"
  echo "  ffmpeg: ${theirs[*]}"
}
passthrough_row "two audio tracks" "$source" "$two_roles"
passthrough_row "one audio track" "$one_track" '[{"sourceTrackIndex":0,"role":"system"}]'
echo "wall and CPU of each run, load: $(uptime)"
cat "$timing_log"
