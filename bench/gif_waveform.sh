#!/usr/bin/env bash
# export-gif of a 15 s 1080p render (a scrolling desktop and a static one) to
# 720 px at 10 fps: target at most 1.0x the time and 1.10x the size of the
# plain ffmpeg palettegen/paletteuse command on the same file, peak memory
# beside it. audio-waveform of 2,048 slots over a 10 minute two-track
# recording: target at most 1.0x the time of ffmpeg decoding it to mono float.
set -euo pipefail
dir=${1:-build/bench}
# Shorter sources (seconds) for trying the script itself.
gif_length=${GIF_BENCH_SECONDS:-15}
wave_length=${WAVEFORM_BENCH_SECONDS:-600}
helper="$dir/bin/velmora-native"
[ -x "$helper" ] || { echo "no $helper"; exit 0; }
session=0f8fad5b-d9cb-469f-a165-70867728950e
root=$(mktemp -d /tmp/velmora-bench-gif.XXXXXX)
trap 'rm -rf "$root"' EXIT
folder="$root/$session"
mkdir -p "$folder/exports"

# Wall seconds and peak resident kilobytes of a command; its CPU seconds go to
# cpu.log, printed at the end beside the load.
measure() {
  local wall user sys peak shown="$*"
  /usr/bin/time -f '%e %U %S %M' -o "$root/times" "$@" > /dev/null 2>&1 || true
  read -r wall user sys peak < <(tail -1 "$root/times")
  echo "  ${shown:0:90}: wall ${wall}s, cpu $(echo "$user + $sys" | bc)s" >> "$root/cpu.log"
  echo "$wall ${peak:-?}"
}

h264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$gif_length" \
  -vf "scroll=vertical=0.002" $h264 "$folder/exports/scrolling.mp4"
ffmpeg -v error -y -f lavfi -i "color=c=0x2b3a4a:size=1920x1080:rate=30:duration=$gif_length" \
  -vf "drawtext=text='Desktop':fontsize=64:x=200:y=200:fontcolor=white" $h264 "$folder/exports/static.mp4" 2>/dev/null ||
  ffmpeg -v error -y -f lavfi -i "color=c=0x2b3a4a:size=1920x1080:rate=30:duration=$gif_length" $h264 \
    "$folder/exports/static.mp4"

for name in scrolling static; do
  request=$(printf '{"sessionId":"%s","sourcePath":"%s","outputPath":"%s","preset":"balanced"}' "$session" \
    "$folder/exports/$name.mp4" "$folder/exports/$name.gif" | base64 -w0)
  read -r ours ours_kb < <(measure "$helper" export-gif --request-json "$request")
  read -r theirs theirs_kb < <(measure ffmpeg -v error -y -i "$folder/exports/$name.mp4" -vf \
    "fps=10,scale=720:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=diff_mode=rectangle" \
    "$root/$name-ffmpeg.gif")
  echo "gif $name: ${ours}s ${ours_kb} kB peak, $(stat -c %s "$folder/exports/$name.gif") bytes;" \
    "ffmpeg ${theirs}s ${theirs_kb} kB peak, $(stat -c %s "$root/$name-ffmpeg.gif") bytes (targets: time <= 1.0x, size <= 1.10x)"
done

recording="$folder/recording.mp4"
ffmpeg -v error -y -f lavfi -i "testsrc=size=320x180:rate=10:duration=$wave_length" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:duration=$wave_length:sample_rate=48000" \
  -f lavfi -i "sine=frequency=440:duration=$wave_length:sample_rate=48000" \
  -filter_complex "[2:a]aformat=channel_layouts=stereo[sys]" -map 0:v -map 1:a -map '[sys]' $h264 -c:a aac "$recording"
request=$(printf '{"sessionId":"%s","sourcePath":"%s","sampleCount":2048}' "$session" "$recording" | base64 -w0)
read -r ours ours_kb < <(measure "$helper" audio-waveform --request-json "$request")
read -r theirs theirs_kb < <(measure ffmpeg -v error -i "$recording" -ac 1 -ar 48000 -f f32le -)
echo "waveform: ${ours}s ${ours_kb} kB peak; ffmpeg to mono float ${theirs}s (target <= 1.0x)"
echo "wall and CPU of each run, load: $(uptime)"
cat "$root/cpu.log"
