# Sourced by the jalv host tests: a scratch folder and the processes started in it, both gone
# when the test ends however it ends, and a dummy JACK server of the test's own.
# The caller sets `bundle` before sourcing.

work=$(mktemp -d)
pids=()
# A host or server that does not stop when asked (jackd waiting on a stuck client) is killed after
# five seconds rather than keep the test from ending; in the private /dev/shm this leaves no trace.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local running=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=1; done
    [ "$running" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export LV2_PATH=$(dirname "$bundle")
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER=ondrel-$(basename "$0" .sh)-$$

# A JACK client asking a server that stopped answering would wait for ever: each gets ten seconds.
jack_lsp() { timeout 10 env jack_lsp "$@"; }
jack_connect() { timeout 10 env jack_connect "$@"; }

# usage: start_jack RATE
start_jack() {
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p 256 > "$work/jackd.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 30 > /dev/null || { cat "$work/jackd.log" >&2; fail "JACK server did not start"; }
}
