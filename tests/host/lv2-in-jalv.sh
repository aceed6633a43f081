#!/usr/bin/env bash
# Loads the built LV2 bundle in third-party hosts: lilv lists it, its description parses and
# declares every parameter, and jalv renders it on a dummy JACK server while a MIDI loop plays.
# usage: lv2-in-jalv.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
[ -n "${ONDREL_PRIVATE_SHM:-}" ] || exec "$(dirname "$0")/../../scripts/private-shm" "$0" "$@"

bundle=$(cd "$1" && pwd)
uri=$2
seconds=2
rate=48000

source "$(dirname "$0")/jalv-session.sh"
# The plug-in's copy of JUCE connects to X as it starts, to :0 without DISPLAY: a server of
# its own keeps it from another program's display, which may end under it.
source "$(dirname "$0")/../support/private-display.sh"
start_private_display 640x480x24 "$work/xvfb.log" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
pids+=("$display_pid")

# 1. lilv sees the plug-in.
lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri") || fail "lv2info failed"
grep -q "Name: *Ondrel" <<<"$info" || fail "lv2info does not name the plug-in Ondrel"

# 2. The description is valid Turtle and declares the parameters with their host names.
for ttl in "$bundle"/*.ttl; do
  serdi -q -o ntriples "$ttl" > "$work/$(basename "$ttl").nt" || fail "$(basename "$ttl") is not valid Turtle"
done
count=$(grep -c '<http://lv2plug.in/ns/lv2core#Parameter>' "$work/dsp.ttl.nt" || true)
[ "$count" -eq 423 ] || fail "expected 423 parameters, found $count"
for name in "cutoff" "reverb size" "aux 5" "param_61" "compressor mix" "unison voices" "bogus 1"; do
  grep -qF "<http://www.w3.org/2000/01/rdf-schema#label> \"$name\"" "$work/dsp.ttl.nt" || fail "no parameter labelled '$name'"
done

# 3. jalv renders it on a dummy JACK server while a looping A4 plays.
start_jack $rate

mkfifo "$work/stdin"
jalv -x -n synth "$uri" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
exec 3> "$work/stdin" # keep jalv's console open
for _ in $(seq 50); do
  jack_lsp 2>/dev/null | grep -q '^synth:audio_out_2$' && break
  sleep 0.2
done
jack_lsp | grep -q '^synth:audio_out_2$' || { cat "$work/jalv.log" >&2; fail "jalv did not start the plug-in"; }

jack_midiseq seq $rate 0 69 $((rate / 2)) > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 25); do jack_lsp 2>/dev/null | grep -q '^seq:out$' && break; sleep 0.2; done
jack_connect seq:out synth:in || fail "cannot connect the MIDI loop"

timeout 30 jack_capture -d $seconds -f wav -b 24 -c 2 -p synth:audio_out_1 -p synth:audio_out_2 --no-stdin \
  "$work/out.wav" > "$work/capture.log" 2>&1 || fail "jack_capture failed"
exec 3>&-

frames=$(soxi -s "$work/out.wav")
[ "$frames" -eq $((seconds * rate)) ] || fail "expected $((seconds * rate)) frames, captured $frames"
channels=$(soxi -c "$work/out.wav")
[ "$channels" -eq 2 ] || fail "expected 2 channels, captured $channels"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died while rendering"

peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "jalv rendered $frames frames in 2 channels, peak amplitude $peak"
