# Sourced: slow_disk_enter DIR IOPS BPS moves the calling shell, and so every
# process it starts after, into a cgroup whose writes to DIR's disk are held to
# IOPS writes and BPS bytes a second; slow_disk_leave undoes it. Needs root and
# the block I/O controller (cgroup v2's io or v1's blkio).
slow_disk_cgroup=

slow_disk_device() {
  # The whole disk under DIR: a cgroup limits disks, not partitions.
  local number
  number=$(stat -c '%Hd:%Ld' "$1")
  local sys=/sys/dev/block/$number
  [ -e "$sys" ] || { echo "slow_disk: $1 is on no block device ($number)" >&2; return 1; }
  if [ -e "$sys/partition" ]; then
    cat "$(readlink -f "$sys")/../dev"
  else
    echo "$number"
  fi
}

slow_disk_enter() {
  local dir=$1 iops=$2 bps=$3 device
  [ "$(id -u)" = 0 ] || { echo "slow_disk: a write limit needs root" >&2; return 1; }
  device=$(slow_disk_device "$dir")
  if grep -qw io /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
    grep -qw io /sys/fs/cgroup/cgroup.subtree_control || echo +io > /sys/fs/cgroup/cgroup.subtree_control
    slow_disk_cgroup=/sys/fs/cgroup/velmora-slow-disk-$$
    mkdir "$slow_disk_cgroup"
    echo "$device wiops=$iops wbps=$bps" > "$slow_disk_cgroup/io.max"
    echo $$ > "$slow_disk_cgroup/cgroup.procs"
  elif [ -d /sys/fs/cgroup/blkio ]; then
    slow_disk_cgroup=/sys/fs/cgroup/blkio/velmora-slow-disk-$$
    mkdir "$slow_disk_cgroup"
    echo "$device $iops" > "$slow_disk_cgroup/blkio.throttle.write_iops_device"
    echo "$device $bps" > "$slow_disk_cgroup/blkio.throttle.write_bps_device"
    echo $$ > "$slow_disk_cgroup/tasks"
  else
    echo "slow_disk: no block I/O controller in /sys/fs/cgroup" >&2
    return 1
  fi
  echo "== disk $device held to $iops writes and $bps bytes a second"
}

slow_disk_leave() {
  [ -n "$slow_disk_cgroup" ] || return 0
  local parent
  parent=$(dirname "$slow_disk_cgroup")
  if [ -e "$parent/tasks" ]; then
    echo $$ > "$parent/tasks"
  else
    echo $$ > "$parent/cgroup.procs"
  fi
  rmdir "$slow_disk_cgroup" 2>/dev/null || true
  slow_disk_cgroup=
}
