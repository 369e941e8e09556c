# Sourced by the start-up benchmarks: a private Xvfb display, HOME and runtime
# folder for velmora, and a clean-up on exit that stops every process whose pid
# the script adds to `pids` and removes the folder. `private_desktop` exports the
# environment; `private_session_bus` adds a D-Bus session bus of its own.
# `registration_after` reads the tray watcher a benchmark starts on descriptor 5.

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

private_session_bus() {
  exec 4< <(dbus-daemon --session --nofork --print-address=1 2>/dev/null)
  read -r DBUS_SESSION_BUS_ADDRESS <&4
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS
}

# `private_desktop [WIDTHxHEIGHT]`, 1280x800 unless given.
private_desktop() {
  exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 "${1:-1280x800}x24" 2>/dev/null)
  read -r display <&3
  pids+=($!)
  export DISPLAY=":$display" HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
}

# The next registration the tray watcher on descriptor 5 reports made at or
# after $1 (ns), waiting at most $2 seconds (30 unless given) for each line: a
# stopped instance's item may still have been registering, and its line must
# not count for the next start.
registration_after() {
  local line registered
  while read -r -t "${2:-30}" line <&5; do
    registered=$(jq -r '.registered' <<<"$line")
    if [ "$registered" -ge "$1" ]; then echo "$registered"; return 0; fi
  done
  return 1
}
