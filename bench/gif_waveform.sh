#!/usr/bin/env bash
# export-gif of a 15 s 1080p render (a scrolling desktop and a static one) to
# 720 px at 10 fps beside the plain ffmpeg palettegen/paletteuse command on the
# same file, run alternately on the same cores (BENCH_CORES, default 0-3), RUNS
# (5-9, default 5) times each: medians of time and peak memory (max RSS) and
# ours / ffmpeg; targets at most 1.0x the time and memory and 1.10x the size.
# audio-waveform of 2,048 slots over a 10 minute two-track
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

runs=${RUNS:-5}
[ "$runs" -ge 5 ] && [ "$runs" -le 9 ] || { echo "gif_waveform: RUNS must be 5 to 9"; exit 1; }
pin=(taskset -c "${BENCH_CORES:-0-3}")
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "gif: $runs runs each on cores ${BENCH_CORES:-0-3}, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in scrolling static; do
  request=$(printf '{"sessionId":"%s","sourcePath":"%s","outputPath":"%s","preset":"balanced"}' "$session" \
    "$folder/exports/$name.mp4" "$folder/exports/$name.gif" | base64 -w0)
  ours_s=() ours_kb=() theirs_s=() theirs_kb=()
  for _ in $(seq "$runs"); do
    rm -f "$folder/exports/$name.gif" "$root/$name-ffmpeg.gif"
    read -r wall kb < <(measure "${pin[@]}" "$helper" export-gif --request-json "$request")
    ours_s+=("$wall"); ours_kb+=("$kb")
    read -r wall kb < <(measure "${pin[@]}" ffmpeg -v error -y -i "$folder/exports/$name.mp4" -vf \
      "fps=10,scale=720:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=diff_mode=rectangle" \
      "$root/$name-ffmpeg.gif")
    theirs_s+=("$wall"); theirs_kb+=("$kb")
  done
  [ -s "$folder/exports/$name.gif" ] || { echo "gif $name: ours failed"; continue; }
  a=$(printf '%s\n' "${ours_s[@]}" | median); b=$(printf '%s\n' "${theirs_s[@]}" | median)
  am=$(printf '%s\n' "${ours_kb[@]}" | median); bm=$(printf '%s\n' "${theirs_kb[@]}" | median)
  echo "gif $name: time ${a}s, ffmpeg ${b}s, ratio $(ratio "$a" "$b") (target <= 1.0);" \
    "peak $((am / 1024)) MB, ffmpeg $((bm / 1024)) MB, ratio $(ratio "$am" "$bm") (target <= 1.0);" \
    "size $(stat -c %s "$folder/exports/$name.gif") bytes, ffmpeg $(stat -c %s "$root/$name-ffmpeg.gif") bytes"
  echo "  ours:   ${ours_s[*]} s; ${ours_kb[*]} kB"
  echo "  ffmpeg: ${theirs_s[*]} s; ${theirs_kb[*]} kB"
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
