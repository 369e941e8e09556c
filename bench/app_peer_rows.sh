#!/usr/bin/env bash
# The running app beside the programs a user would pick instead, on a private
# 1920x1080 Xvfb with a session bus of its own and a StatusNotifier watcher.
# Ours and the peer run alternately, every process pinned to the same cores;
# each row prints both medians and ours / peer (below 1 is ahead):
#   exec to the tray item registered           beside `flameshot`            target <= 1.2
#   exec to the first window mapped            beside a bare WebKitGTK page  target <= 1.2
#     (`--show-coordinator`; bench/bare_page, built here)
#   shortcut to the frozen overlay mapped      beside `flameshot gui` bound  target <= 0.5
#     (XTest key to the full-screen window's MapNotify; the peer's key is
#     bound with xbindkeys, its daemon running)
#   PSS of the process tree idle in the tray   beside the flameshot daemon   targets <= 3.0, then 2.0
#     at 30 s, and again once the warm overlay has retired and WebKit was let
#     go (IDLE_SECONDS, 320 unless set: the overlay is made 2 s after the start
#     and lives 300 s, WebKit goes 5 s after the last window), with the
#     processes left in each tree and velmora's own PSS by mapping kind
# Usage: bench/app_peer_rows.sh <build dir>; RUNS (5-9, default 7), BENCH_CORES
# (a taskset list, default 0-3) and ROWS (a comma list of tray, window,
# overlay, idle) change the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
binary=$(cd "$dir" 2>/dev/null && pwd)/bin/velmora
[ -x "$binary" ] || { echo "app_peer_rows: no $binary"; exit 0; }
for tool in Xvfb dbus-daemon xdotool jq g++ pkg-config; do
  command -v "$tool" > /dev/null || { echo "app_peer_rows: $tool is not installed"; exit 0; }
done
/usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "app_peer_rows: python3-gi is not installed"; exit 0; }
runs=${RUNS:-7}
[ "$runs" -ge 5 ] && [ "$runs" -le 9 ] || { echo "app_peer_rows: RUNS must be 5 to 9"; exit 1; }
cores=${BENCH_CORES:-0-3}
rows=,${ROWS:-tray,window,overlay,idle},
idle_seconds=${IDLE_SECONDS:-320}
pin=(taskset -c "$cores")
have() { command -v "$1" > /dev/null 2>&1; }
wanted() { [[ $rows == *",$1,"* ]]; }

source "$top/bench/private_desktop.sh"
private_desktop 1920x1080
private_session_bus
# The peers' settings: no welcome window, notice or update check in the way.
mkdir -p "$XDG_CONFIG_HOME/flameshot"
cat > "$XDG_CONFIG_HOME/flameshot/flameshot.ini" << 'EOF'
[General]
showHelp=false
showStartupLaunchMessage=false
showDesktopNotification=false
checkForUpdates=false
startupLaunch=false
EOF

exec 5< <(/usr/bin/python3 "$top/tests/e2e/fixtures/status_notifier_watcher.py" --registrations)
pids+=($!)
read -r ready <&5
[ "$ready" = '{"ready": true}' ] || { echo "app_peer_rows: the watcher did not start"; exit 1; }
/usr/bin/python3 "$top/bench/map_watch.py" --unmaps > "$root/maps" &
pids+=($!)
until [ -s "$root/maps" ]; do sleep 0.05; done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }
# Starts CMD... pinned in a process group of its own; its pid (= group) in $started_pid.
launch() {
  "${pin[@]}" setsid "$@" > /dev/null 2>> "$root/stderr" &
  started_pid=$!
}
# Stops a group launched above and waits until every process in it is gone.
halt() {
  kill -TERM -- "-$1" 2>/dev/null || true
  for _ in $(seq 100); do
    pgrep -g "$1" > /dev/null || break
    sleep 0.05
  done
  kill -KILL -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# The first MapNotify at or after $1 (ms) of a window that jq filter $2 accepts;
# waits up to $3 seconds. Prints "<ms> <id>".
map_after() {
  local since=$1 filter=$2 deadline=$(( $(date +%s) + ${3:-30} )) found
  while [ "$(date +%s)" -le "$deadline" ]; do
    found=$(jq -r --argjson since "$since" "select(.ms != null and .ms >= \$since and ($filter)) | \"\\(.ms) \\(.id)\"" \
      "$root/maps" | head -1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.01
  done
  return 1
}
# Waits until window $2 was unmapped at or after $1 (ms).
unmapped_after() {
  local deadline=$(( $(date +%s) + 30 ))
  while [ "$(date +%s)" -le "$deadline" ]; do
    jq -e --argjson since "$1" --argjson id "$2" 'select(.unmapped != null and .unmapped >= $since and .id == $id)' \
      "$root/maps" > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
# `row LABEL PEER_LABEL` runs the functions ours and peer alternately, RUNS
# times each after one unmeasured pair; each prints milliseconds or "failed".
row() {
  local label=$1 peer_label=$2 mine=() theirs=() ms
  ours > /dev/null 2>&1 || true
  peer > /dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    ms=$(ours); [[ $ms =~ ^[0-9.]+$ ]] || { echo "$label: ours failed: $ms $(tail -c 300 "$root/stderr")"; return 0; }
    mine+=("$ms")
    ms=$(peer); [[ $ms =~ ^[0-9.]+$ ]] || { echo "$label: $peer_label failed: $ms $(tail -c 300 "$root/stderr")"; return 0; }
    theirs+=("$ms")
  done
  local a b
  a=$(printf '%s\n' "${mine[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-40s %7s ms | %-28s %7s ms | ratio %s\n' "$label" "$a" "$peer_label" "$b" "$(ratio "$a" "$b")"
  echo "  ours:  ${mine[*]}"
  echo "  peer:  ${theirs[*]}"
}

echo "app_peer_rows: $runs runs each on cores $cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The first start writes settings.json; later ones start as a user's would.
launch "$binary"
first=$started_pid
registration_after 0 > /dev/null || true
sleep 1
halt "$first"

if wanted tray; then
  if have flameshot; then
    ours() {
      local started registered
      started=$(now_ns)
      launch "$binary"
      registered=$(registration_after "$started") || { halt "$started_pid"; echo "no registration"; return; }
      halt "$started_pid"
      echo $(( (registered - started) / 1000000 ))
    }
    peer() {
      local started registered
      started=$(now_ns)
      launch flameshot
      registered=$(registration_after "$started") || { halt "$started_pid"; echo "no registration"; return; }
      halt "$started_pid"
      echo $(( (registered - started) / 1000000 ))
    }
    row "exec to tray item registered" "flameshot"
  else
    echo "tray row skipped: flameshot is not installed (scripts/deps/bench.txt)"
  fi
fi

if wanted window; then
  bare="$root/bare_webkit_page"
  if g++ -std=c++23 -O2 -o "$bare" "$top/bench/bare_page/bare_webkit_page.cpp" \
      $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1) 2> "$root/stderr"; then
    # Exec to the MapNotify of the named window.
    first_window() {
      local name=$1 started mapped
      shift
      started=$(( $(now_ns) / 1000000 ))
      launch "$@"
      mapped=$(map_after "$started" ".name == \"$name\"") || { halt "$started_pid"; echo "no window"; return; }
      halt "$started_pid"
      echo $(( ${mapped%%.*} - started ))
    }
    ours() { first_window Velmora "$binary" --show-coordinator; }
    peer() { first_window "Bare page" "$bare"; }
    row "exec to first window mapped" "bare WebKitGTK page"
  else
    echo "window row skipped: the bare page did not build: $(head -c 300 "$root/stderr")"
  fi
fi

if wanted overlay; then
  if have flameshot && have xbindkeys; then
    cat > "$HOME/.xbindkeysrc" << 'EOF'
"flameshot gui"
  control+shift + f
EOF
    launch "$binary"
    app=$started_pid
    launch flameshot
    peer_daemon=$started_pid
    launch xbindkeys --nodaemon
    binder=$started_pid
    pids+=("$app" "$peer_daemon" "$binder")
    registration_after 0 > /dev/null || true
    registration_after 0 > /dev/null || true
    # The key to the first full-screen window's MapNotify, then Escape and
    # the wait for it to go. The warm overlay needs its page loaded again
    # after each use: both get the same rest first.
    full_screen='.width >= 1920 and .height >= 1080'
    overlay_after_key() {
      local sent mapped id
      sleep 3
      xdotool mousemove 960 540
      sent=$(( $(now_ns) / 1000000 ))
      xdotool key "$1"
      mapped=$(map_after "$sent" "$full_screen" 10) || { xdotool key Escape; echo "no overlay"; return; }
      id=${mapped#* }
      sleep 0.5
      xdotool key Escape
      unmapped_after "$sent" "$id" || { echo "the overlay stayed"; return; }
      echo $(( ${mapped%%.*} - sent ))
    }
    # velmora's warm overlay is made a moment after the start.
    sleep 5
    ours() { overlay_after_key ctrl+shift+a; }
    peer() { overlay_after_key ctrl+shift+f; }
    row "shortcut to frozen overlay mapped" "flameshot gui on a key"
    halt "$binder"
    halt "$peer_daemon"
    halt "$app"
  else
    echo "overlay row skipped: flameshot or xbindkeys is not installed (scripts/deps/bench.txt)"
  fi
fi

# PSS (kB) of process $1 and every descendant, and the names in the tree.
tree_pss() {
  local queue=("$1") all=() pid child total=0 kb names=()
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    all+=("$pid")
    for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do queue+=("$child"); done
  done
  for pid in "${all[@]}"; do
    kb=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
    [ -n "$kb" ] || continue
    total=$(( total + kb ))
    names+=("$(cat "/proc/$pid/comm" 2>/dev/null):$(( kb / 1024 ))")
  done
  echo "$total ${names[*]}"
}
# Process $1's PSS (MB) by mapping kind: the heap, other anonymous memory
# (thread arenas and stacks), shared memory (images shared with the X server),
# and the files mapped (the libraries, the binary),
# with their pages copied on write (relocated and written data) counted apart:
# without swap nothing gives those back.
mapping_kinds() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      kind = $6 == "[heap]" ? "heap" : ($6 == "" || $6 ~ /^\[/) ? "anonymous" : ($6 ~ /^\/(memfd:|SYSV|dev\/)/) ? "shared" : "files"
      next
    }
    /^Pss:/ { pss[kind] += $2 }
    /^Anonymous:/ && kind == "files" { copied += $2 }
    END { printf "heap %d, anonymous %d, shared memory %d, files %d (copied on write %d)", pss["heap"] / 1024,
            pss["anonymous"] / 1024, pss["shared"] / 1024, pss["files"] / 1024, copied / 1024 }' "/proc/$1/smaps" 2>/dev/null
}

if wanted idle; then
  if have flameshot; then
    launch "$binary"
    app=$started_pid
    launch flameshot
    peer_daemon=$started_pid
    pids+=("$app" "$peer_daemon")
    started=$(date +%s)
    idle_row() {
      local at=$1 ours_tree theirs_tree
      sleep $(( started + at - $(date +%s) ))
      ours_tree=$(tree_pss "$app")
      theirs_tree=$(tree_pss "$peer_daemon")
      printf '%-40s %7s MB | %-28s %7s MB | ratio %s\n' "idle in the tray, PSS at ${at} s" \
        "$(( ${ours_tree%% *} / 1024 ))" "flameshot daemon" "$(( ${theirs_tree%% *} / 1024 ))" \
        "$(ratio "${ours_tree%% *}" "${theirs_tree%% *}")"
      echo "  ours (name:MB): ${ours_tree#* }"
      echo "  velmora by mapping (MB): $(mapping_kinds "$app")"
      echo "  peer (name:MB): ${theirs_tree#* }"
    }
    idle_row 30
    idle_row "$idle_seconds"
    halt "$peer_daemon"
    halt "$app"
  else
    echo "idle row skipped: flameshot is not installed (scripts/deps/bench.txt)"
  fi
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
