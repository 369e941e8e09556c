#!/usr/bin/env bash
# transcribe-captions over 10 minutes of speech (espeak-ng sentences with
# pauses, resampled with sox), end to end: chunk export, decode and
# recognition. Timed beside pocketsphinx_continuous -infile on the same audio
# in the same run. Target: at most 0.35x real time (210 s for 600 s).
# Usage: bench/captions.sh <build dir>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
binary=$(cd "$dir" && pwd)/bin/velmora-native
[ -x "$binary" ] || { echo "captions: no $binary"; exit 0; }
for tool in espeak-ng sox ffmpeg jq pocketsphinx_continuous; do
  command -v "$tool" >/dev/null || { echo "captions: $tool is not installed"; exit 0; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
session=0f8fad5b-d9cb-469f-a165-70867728950e
folder="$root/$session"
mkdir -p "$folder/exports"
seconds=600

espeak-ng -w "$root/s.wav" "captions make videos easier to follow. the quick brown fox jumps over the lazy dog."
sox "$root/s.wav" -r 16000 -c 1 -b 16 "$root/s16.wav" pad 0 1.5
copies=$(( seconds / $(soxi -D "$root/s16.wav" | cut -d. -f1) + 1 ))
parts=()
for _ in $(seq "$copies"); do parts+=("$root/s16.wav"); done
sox "${parts[@]}" "$root/long.wav" trim 0 "$seconds"
ffmpeg -loglevel error -y -f lavfi -i "color=c=black:s=64x64:r=10:d=$seconds" -i "$root/long.wav" \
  -c:v mpeg4 -c:a aac -ar 48000 "$folder/recording.mp4"

request="$folder/exports/.velmora-edit-request-5b3f1c2e-8d4a-4f6b-9c1d-2e3f4a5b6c7d.json"
jq --arg f "$folder" --argjson d "$((seconds * 1000))" '
  .source.path = ($f + "/recording.mp4") | .source.camera.path = ($f + "/camera.mp4")
  | .source.durationMs = $d | .source.camera.durationMs = $d
  | .source.audioTracks = [{sourceTrackIndex: 0, role: "microphone"}]
  | .clips |= map(.mutedRoles = [])
  | .overlays[10].sourcePath = ($f + "/interaction-events.jsonl")
  | {sessionId: .source.sessionId, project: ., outputPath: ($f + "/exports/out.mp4")}' \
  "$top/tests/fixtures/wire/editor/project.json" > "$request"
chmod 600 "$request"

now() { date +%s.%N; }
start=$(now)
reply=$("$binary" transcribe-captions --request-file "$request" --language en-US --audio microphone 2>/dev/null)
ours=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
start=$(now)
pocketsphinx_continuous -infile "$root/long.wav" >/dev/null 2>&1
theirs=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
echo "reply: $reply"
awk -v o="$ours" -v t="$theirs" -v s="$seconds" 'BEGIN {
  printf "transcribe-captions: %.1f s for %d s of speech (%.3fx real time, target 0.35x)\n", o, s, o / s
  printf "pocketsphinx_continuous -infile: %.1f s (%.3fx real time)\n", t, t / s
}'
