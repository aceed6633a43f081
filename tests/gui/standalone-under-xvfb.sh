#!/usr/bin/env bash
# The Standalone on a private X server: its window shows the whole editor (compared with the
# reference picture of the editor) above a keyboard that plays from the computer keyboard and
# the mouse, a right click on a panel opens the page menu, and the menu's "Gui size" 75 %
# shrinks the editor to 690 x 525.
# usage: standalone-under-xvfb.sh STANDALONE REFERENCE_DIR OUTPUT_DIR
set -euo pipefail
app=$1 reference=$2 out=$3
mkdir -p "$out"
rm -f "$out"/*.png

# The Standalone keeps its own settings (audio device, window place) under HOME, and the
# plug-in its user's settings (zoom, colour scheme) in the configuration folder: both start
# empty, so the window opens at 100 % in the standard scheme.
home=$(mktemp -d)
xvfb_pid='' app_pid=''
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$home"
  return 0
}
trap cleanup EXIT

source "$(dirname "$0")/../support/private-display.sh"
start_private_display 1280x900x24 /dev/null || { echo "FAIL: no X server started"; exit 1; }
xvfb_pid=$display_pid

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$out/standalone.log" 2>&1 &
app_pid=$!

window=''
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Ondrel$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window named Ondrel"; cat "$out/standalone.log"; exit 1; }
sleep 2 # the first paint and the page timers

import -window "$window" "$out/standalone.png"
read -r width height < <(identify -format '%w %h\n' "$out/standalone.png")
echo "window: ${width} x ${height}"
keyboard_height=72
if [ "$width" -lt 920 ] || [ "$height" -lt $((700 + keyboard_height)) ]; then
  echo "FAIL: the window is smaller than the editor and its keyboard"; exit 1
fi

# The Standalone draws its own title bar and a one-pixel frame around the editor and the
# keyboard under it, which fill the bottom of the window less that frame. Pixels whose colour
# moved by more than 16 % count as different; the window passes while at most 1 % of them do.
left=$(((width - 920) / 2))
top=$((height - 700 - keyboard_height - left))
convert "$out/standalone.png" -crop "920x700+${left}+${top}" +repage "$out/editor.png"
differing=$(compare -metric AE -fuzz 16% "$out/editor.png" "$reference/editor-scheme-8.png" null: 2>&1 || true)
echo "pixels differing from the reference: $differing of 644000"
if ! [[ "$differing" =~ ^[0-9]+$ ]] || [ "$differing" -gt 6440 ]; then
  echo "FAIL: the window does not show the editor"; exit 1
fi

# The keyboard under the editor looks as in the README's picture of the Standalone (its
# bottom strip), and plays: middle C held on the computer keyboard ("a"), then a key pressed
# with the mouse, each light up their key (the keys' strip changes).
keys_y=$((top + 700))
strip() { import -window "$window" -crop "920x${keyboard_height}+${left}+${keys_y}" +repage "$1"; }
strip "$out/keys-idle.png"
convert "$reference/standalone.png" -crop "920x${keyboard_height}+${left}+${keys_y}" +repage "$out/keys-reference.png"
differing=$(compare -metric AE -fuzz 16% "$out/keys-idle.png" "$out/keys-reference.png" null: 2>&1 || true)
echo "keyboard pixels differing from the reference: $differing of $((920 * keyboard_height))"
if ! [[ "$differing" =~ ^[0-9]+$ ]] || [ "$differing" -gt $((920 * keyboard_height / 100)) ]; then
  echo "FAIL: the keyboard is not under the editor"; exit 1
fi
xdotool keydown --window "$window" a
sleep 0.5
strip "$out/keys-a.png"
xdotool keyup --window "$window" a
xdotool mousemove --window "$window" 40 $((keys_y + keyboard_height - 10)) mousedown 1
sleep 0.5
strip "$out/keys-mouse.png"
xdotool mouseup 1
sleep 0.3
for pressed in a mouse; do
  lit=$(compare -metric AE -fuzz 10% "$out/keys-idle.png" "$out/keys-$pressed.png" null: 2>&1 || true)
  echo "keyboard pixels changed by the $pressed key: $lit"
  if ! [[ "$lit" =~ ^[0-9]+$ ]] || [ "$lit" -lt 100 ]; then
    echo "FAIL: the $pressed key did not play"; exit 1
  fi
done

# A right click on the background of the first oscillator panel opens the page menu: a new
# window appears on the screen.
before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)
xdotool mousemove --window "$window" 150 $((top + 145)) click 3
sleep 1
after=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)
import -window root "$out/menu.png"
echo "visible windows: $before before the right click, $after after"
if [ "$after" -le "$before" ]; then
  echo "FAIL: the right click opened no menu"; exit 1
fi

# The menu's last item, "Gui size", then its third entry (the sizes run from the smallest),
# "75%", by keyboard: the window shrinks to 690 x 525 of editor inside the same frame.
xdotool key --delay 150 Up Right Down Down Return
sleep 1
xdotool key --delay 100 Escape || true
sleep 0.5
import -window "$window" "$out/standalone-75.png"
read -r small_width small_height < <(identify -format '%w %h\n' "$out/standalone-75.png")
echo "window at 75 %: ${small_width} x ${small_height}"
if [ "$small_width" -ne $((690 + width - 920)) ] || [ "$small_height" -ne $((525 + height - 700)) ]; then
  echo "FAIL: 75 % does not give an editor of 690 x 525"; exit 1
fi
echo "standalone: 4 passed, 0 failed"
