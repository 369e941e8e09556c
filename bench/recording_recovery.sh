#!/usr/bin/env bash
# Recovery of two 5 minute 1080p30 segments with two audio tracks.
# Targets: the screen join (screen.mp4 alone, the other outputs reused) at most
# 1.0 x an ffmpeg concat copy of the video; a full recovery at most 1.2 x the
# sum of the matching ffmpeg copy runs (video, both audio tracks, the share
# video). Our runs sync every file they write; ffmpeg's leave theirs to the
# page cache.
set -euo pipefail
dir=${1:-build/bench}
# Shorter segments (seconds) for trying the script itself.
length=${RECOVERY_BENCH_SECONDS:-300}
# A folder with segment-1.mp4 and segment-2.mp4 made by an earlier run, linked
# instead of encoding them again (the encode takes far longer than the runs).
reuse=${RECOVERY_BENCH_SEGMENTS:-}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
session=7d3c2b1a-4e5f-4a6b-8c7d-9e0f1a2b3c4d
root=$(mktemp -d /tmp/velmora-bench-recovery.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder="$root/$session"
mkdir -p "$folder/segments"
for n in 1 2; do
  if [ -n "$reuse" ]; then
    ln "$reuse/segment-$n.mp4" "$folder/segments/segment-$n.mp4"
    echo "file '$folder/segments/segment-$n.mp4'" >> "$root/list.txt"
    continue
  fi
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
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
copy() { seconds ffmpeg -v error -y -f concat -safe 0 -i "$root/list.txt" -map "$1" -c copy "$root/$2"; }

# A shared machine moves single figures a lot: every figure is the median of
# the rounds, each run beside the ffmpeg copy it is compared with.
rounds=${RECOVERY_BENCH_ROUNDS:-3}
audio=',"recoverSystemAudio":true,"recoverMicrophone":true'
full="" copies="" join="" video=""
for _ in $(seq "$rounds"); do
  clean
  full+=" $(seconds "$helper" recover-recording --request-json "$(request "$audio")")"
  v=$(copy 0:v ff-screen.mp4)
  s=$(copy 0:a:0 ff-system.m4a)
  m=$(copy 0:a:1 ff-mic.m4a)
  sh=$(seconds ffmpeg -v error -y -i "$root/ff-screen.mp4" -i "$root/ff-system.m4a" -i "$root/ff-mic.m4a" \
    -map 0:v -map 1:a -map 2:a -c copy "$root/ff-share.mp4")
  copies+=" $(echo "$v + $s + $m + $sh" | bc)"
  # The screen join alone: the same recovery with only screen.mp4 gone, so
  # every other output is checked and reused.
  rm -f "$folder/screen.mp4" "$root/ff-screen.mp4"
  join+=" $(seconds "$helper" recover-recording --request-json "$(request "$audio")")"
  video+=" $(copy 0:v ff-screen.mp4)"
done
clean
echo "screen join ${join# }s, median $(echo "$join" | median)s (target <= ffmpeg concat copy ${video# }s, median $(echo "$video" | median)s)"
echo "full recovery ${full# }s, median $(echo "$full" | median)s (target <= 1.2 x the ffmpeg copies ${copies# }s, median $(echo "$copies" | median)s)"
echo "wall and CPU of each run, load: $(uptime)"
cat "$timing_log"
