#!/usr/bin/env bash
# The capture shortcut to the overlay (capture_app.sh's shortcutToOverlay part)
# twice in one run: on a quiet disk, then while `dd` writes 4 GiB with direct
# I/O in a loop beside it, so that a start which waits on the disk shows.
# Usage: bench/capture_busy_disk.sh <build dir>; ROUNDS (8 unless set) and
# BUSY_DISK_DIR (where the dd file goes, the system's temporary folder unless
# set) change the run. A fast disk hides a start that waits on it; as root,
# BUSY_DISK_WRITE_IOPS (and BUSY_DISK_WRITE_BPS, 8 MiB/s unless set) make the
# disk under BUSY_DISK_DIR a slow one for this run and everything it starts,
# through the block I/O controller of a cgroup. Put TMPDIR on that disk too,
# so that the app's HOME is on it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build/bench}
[ -x "$dir/bin/velmora" ] || { echo "capture_busy_disk: no $dir/bin/velmora"; exit 0; }
export ROUNDS=${ROUNDS:-8} PARTS=shortcutToOverlay
scratch=$(mktemp -d "${BUSY_DISK_DIR:-${TMPDIR:-/tmp}}/velmora-busy-disk.XXXXXX")
writer=
stop_writer() {
  if [ -n "$writer" ]; then
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    writer=
  fi
  rm -rf "$scratch"
}
trap stop_writer EXIT

if [ -n "${BUSY_DISK_WRITE_IOPS:-}" ]; then
  . "$top/bench/slow_disk.sh"
  slow_disk_enter "$scratch" "$BUSY_DISK_WRITE_IOPS" "${BUSY_DISK_WRITE_BPS:-8388608}"
  trap 'stop_writer; slow_disk_leave' EXIT
fi

echo "== quiet disk"
"$top/bench/capture_app.sh" "$dir"

echo "== beside dd if=/dev/zero bs=1M count=4096 oflag=direct, in a loop"
(
  trap 'kill "$dd" 2>/dev/null; exit 0' TERM
  while :; do
    dd if=/dev/zero of="$scratch/big" bs=1M count=4096 oflag=direct status=none &
    dd=$!
    wait "$dd" && echo >> "$scratch/written"
    rm -f "$scratch/big"
  done
) &
writer=$!
sleep 2
"$top/bench/capture_app.sh" "$dir"
echo "dd wrote $(wc -l < "$scratch/written" 2>/dev/null || echo 0) whole 4 GiB files meanwhile"
