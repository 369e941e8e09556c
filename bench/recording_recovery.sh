#!/usr/bin/env bash
# Recovery of two 5 minute 1080p30 segments with two audio tracks.
# Targets: the screen join (a recovery without audio: screen.mp4 plus its clone)
# at most 1.0 x an ffmpeg concat copy of the video; a full recovery at most
# 1.2 x the sum of the matching ffmpeg copy runs (video, both audio tracks, the
# share video).
set -euo pipefail
dir=${1:-build/bench}
# Shorter segments (seconds) for trying the script itself.
length=${RECOVERY_BENCH_SECONDS:-300}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
session=7d3c2b1a-4e5f-4a6b-8c7d-9e0f1a2b3c4d
root=$(mktemp -d /tmp/velmora-bench-recovery.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder="$root/$session"
mkdir -p "$folder/segments"
for n in 1 2; do
  ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -f lavfi -i sine=f=440 -f lavfi -i sine=f=880 \
    -t "$length" -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p \
    -c:a aac -ar 48000 -ac 2 -movflags +frag_keyframe+empty_moov+default_base_moof "$folder/segments/segment-$n.mp4"
  echo "file '$folder/segments/segment-$n.mp4'" >> "$root/list.txt"
done

request() {
  printf '{"sessionId":"%s","outputDirectory":"%s","segmentPaths":["%s","%s"]%s}' "$session" "$folder" \
    "$folder/segments/segment-1.mp4" "$folder/segments/segment-2.mp4" "$1" | base64 -w0
}
timing_log="$root/cpu.log"
source "$(dirname "$0")/timing.sh"
clean() { rm -f "$folder"/*.mp4 "$folder"/*.m4a "$root"/ff-*; }

clean
join=$(seconds "$helper" recover-recording --request-json "$(request '')")
video=$(seconds ffmpeg -v error -y -f concat -safe 0 -i "$root/list.txt" -map 0:v -c copy "$root/ff-screen.mp4")
clean
full=$(seconds "$helper" recover-recording --request-json "$(request ',"recoverSystemAudio":true,"recoverMicrophone":true')")
video=$(seconds ffmpeg -v error -y -f concat -safe 0 -i "$root/list.txt" -map 0:v -c copy "$root/ff-screen.mp4")
system=$(seconds ffmpeg -v error -y -f concat -safe 0 -i "$root/list.txt" -map 0:a:0 -c copy "$root/ff-system.m4a")
mic=$(seconds ffmpeg -v error -y -f concat -safe 0 -i "$root/list.txt" -map 0:a:1 -c copy "$root/ff-mic.m4a")
share=$(seconds ffmpeg -v error -y -i "$root/ff-screen.mp4" -i "$root/ff-system.m4a" -i "$root/ff-mic.m4a" \
  -map 0:v -map 1:a -map 2:a -c copy "$root/ff-share.mp4")
echo "screen join ${join}s (target <= ffmpeg concat copy ${video}s)"
echo "full recovery ${full}s (target <= 1.2 x $(echo "$video + $system + $mic + $share" | bc)s)"
echo "wall and CPU of each run, load: $(uptime)"
cat "$timing_log"
