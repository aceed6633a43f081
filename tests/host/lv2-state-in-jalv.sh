#!/usr/bin/env bash
# The LV2 build keeps its patch in jalv: a jalv given a few parameter values saves its state
# with its own "Save" (File menu, Ctrl+S), a fresh jalv loads that state folder, and what the
# fresh one saves again is the same patch, byte for byte, with the values first given.
# jalv's console front end has no save command, so its GTK front end runs on a virtual X
# display and the keystrokes a user would type are sent to it.
# usage: lv2-state-in-jalv.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
[ -n "${ONDREL_PRIVATE_SHM:-}" ] || exec "$(dirname "$0")/../../scripts/private-shm" "$0" "$@"

bundle=$(cd "$1" && pwd)
uri=$2

source "$(dirname "$0")/jalv-session.sh"
# Neither the user's settings nor GTK's recent files are touched.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export NO_AT_BRIDGE=1 GTK_A11Y=none

source "$(dirname "$0")/../support/private-display.sh"
start_private_display 1280x1024x24 "$work/xvfb.log" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
pids+=("$display_pid")

start_jack 48000

# Runs jalv with the given options until it has saved its state into folder $1.
save_with_jalv() {
  local folder=$1 name=$2 log=$work/$2.log window dialog
  shift 2
  local pid attempt
  # Now and then, on a loaded machine, jalv.gtk3 cannot open the X display ("Cannot open
  # display") and crashes before it loads anything; that start is tried again, twice at most.
  for attempt in 1 2 3; do
    jalv.gtk3 --generic-ui --jack-name="$name" -x "$@" "$uri" > "$log" 2>&1 &
    pid=$!
    pids+=($pid)
    window=
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w")" = Ondrel ] && window=$w
      done
      [ -n "$window" ] && break
      sleep 0.2
    done
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null && break
    if [ "$attempt" -lt 3 ] && grep -q "Cannot open display" "$log"; then
      echo "$name: jalv could not open the display (attempt $attempt); starting it again" >&2
      continue
    fi
    cat "$log" >&2
    fail "$name: jalv exited before it showed a window"
  done
  [ -n "$window" ] || { cat "$log" >&2; fail "$name: jalv shows no window"; }
  jack_lsp 2>/dev/null | grep -q "^$name:" || { cat "$log" >&2; fail "$name: jalv is not running in JACK"; }
  sleep 1 # a few blocks, so that the values given on the command line have reached the plug-in

  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+s
    dialog=
    for _ in $(seq 25); do
      dialog=$(xdotool search --onlyvisible --name '^Save State$' 2>/dev/null | head -1) && [ -n "$dialog" ] && break
      sleep 0.2
    done
    [ -n "$dialog" ] && break
  done
  [ -n "$dialog" ] || fail "$name: Ctrl+S opened no Save State dialog"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 15 "$folder"
  sleep 0.3
  xdotool key Return
  for _ in $(seq 50); do [ -s "$folder/state.ttl" ] && break; sleep 0.2; done
  [ -s "$folder/state.ttl" ] || { cat "$log" >&2; fail "$name: jalv saved no state into $folder"; }
  sleep 0.5 # the file is complete
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# The patch inside a saved state: JUCE keeps it as "<size>.<its own Base64>" text.
patch_of() {
  python3 - "$1" <<'EOF'
import re, sys
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
found = re.search(r':StateString> "(\d+)\.([^"]*)"', open(sys.argv[1]).read())
if not found:
    sys.exit("no StateString in " + sys.argv[1])
size, text = int(found.group(1)), found.group(2)
bits = 0
for i, c in enumerate(text):  # six bits per character, least significant first
    bits |= table.index(c) << (6 * i)
sys.stdout.buffer.write(bits.to_bytes((6 * len(text) + 7) // 8, "little")[:size])
EOF
}

# cutoff, resonance, env 0 decay, reverb mix, unison voices: ports named by their index.
given=(1=0.3 2=0.65 12=0.2 379=0.45 368=0.02)
controls=()
for g in "${given[@]}"; do controls+=(-c "ondrel_p$(printf %03d "${g%%=*}")=${g#*=}"); done

save_with_jalv "$work/first" first "${controls[@]}"
save_with_jalv "$work/again" fresh -l "$work/first"

patch_of "$work/first/state.ttl" > "$work/first.xml" || fail "cannot read the first state"
patch_of "$work/again/state.ttl" > "$work/again.xml" || fail "cannot read the restored state"
head -c 5 "$work/first.xml" | grep -q '<?xml' || fail "the first state holds no patch document"

# The values given reached the plug-in and the saved patch...
python3 - "$work/first.xml" "${given[@]}" <<'EOF' || fail "the saved patch does not hold the values given to jalv"
import sys, xml.etree.ElementTree as tree
params = tree.parse(sys.argv[1]).getroot().find("params")
for given in sys.argv[2:]:
    index, value = given.split("=")
    slot = params.find("data_" + index)
    saved = float(slot.get("value")) if slot is not None else 0.0
    if abs(saved - float(value)) > 1e-6:
        sys.exit("parameter %s: gave %s, saved %s" % (index, value, saved))
EOF
# ...and the fresh jalv, started from the saved folder, holds the same patch.
cmp -s "$work/first.xml" "$work/again.xml" || { diff "$work/first.xml" "$work/again.xml" | head -20 >&2; fail "the fresh jalv restored another patch"; }
# JUCE logs its assertions, which flag a plug-in that works only by luck in this host.
if grep -h "JUCE Assertion failure" "$work/first.log" "$work/fresh.log" >&2; then fail "the plug-in logged JUCE assertions in jalv"; fi
echo "jalv saved a state of $(wc -c < "$work/first.xml") bytes of patch; a fresh jalv restored it and saves the same patch"
