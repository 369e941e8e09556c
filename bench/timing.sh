# Sourced by the benchmark scripts. `seconds CMD...` (a program or a function)
# prints the wall seconds of CMD and appends them with its CPU seconds (user +
# system, its children included) to $timing_log, which the script prints at
# its end: the machine may be shared, and CPU time shows what load did to the
# wall figure.
seconds() {
  local times wall user sys shown="$*"
  times=$(mktemp)
  local TIMEFORMAT='%R %U %S'
  { time "$@" > /dev/null 2>&1; } 2> "$times" || echo "failed: ${shown:0:60}" >&2
  read -r wall user sys < <(tail -1 "$times")
  rm -f "$times"
  echo "  ${shown:0:90}: wall ${wall}s, cpu $(echo "$user + $sys" | bc)s" >> "$timing_log"
  echo "$wall"
}
