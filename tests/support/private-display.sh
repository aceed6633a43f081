# Sourced by the test scripts that need an X server. start_private_display SCREEN LOG starts
# one on a display of the script's own, exports DISPLAY and leaves the server's process id in
# display_pid for the caller to stop. The number is picked as tests/support/PrivateDisplay.h
# explains: from the range kept for the tests, beginning at a place that depends on the
# process id, skipping numbers whose socket or lock file exists, and moving on when the server
# finds its number taken after all. Never :0, which JUCE falls back to without DISPLAY.
start_private_display() {
  local screen=$1 log=$2 first=300 count=600 start=$(($$ % 600)) attempt n ready
  ready=$(mktemp)
  for attempt in $(seq 0 63); do
    n=$((first + (start + attempt) % count))
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    : > "$ready"
    # The server writes its number to descriptor 3 once it accepts connections.
    Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$ready" >> "$log" 2>&1 &
    display_pid=$!
    for _ in $(seq 300); do
      [ -s "$ready" ] && break
      kill -0 "$display_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$(head -1 "$ready")" = "$n" ]; then
      rm -f "$ready"
      export DISPLAY=":$n"
      return 0
    fi
    kill -9 "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  done
  rm -f "$ready"
  display_pid=
  return 1
}
