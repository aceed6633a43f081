#!/usr/bin/env python3
"""Writes mpe-demo.mid: two bars for an MPE lower zone at 120 bpm.

A C major chord, one note per member channel: the third bends down to a minor third and the
fifth up to a sixth, the root swells with pressure, the top note slides its timbre up; in the
second bar the manager channel bends the whole chord up a semitone and back, and the notes
return. Run it to rewrite the file: python3 tests/midi/make-mpe-demo.py
"""
import os
import struct

PPQ = 480
events = []  # (tick, bytes)


def at(beat, *data):
    events.append((int(round(beat * PPQ)), bytes(data)))


def controller(beat, channel, number, value):
    at(beat, 0xB0 | (channel - 1), number, value)


def bend(beat, channel, semitones, range_=48.0):
    value = max(0, min(16383, 8192 + int(round(semitones / range_ * 8192))))
    at(beat, 0xE0 | (channel - 1), value & 0x7F, value >> 7)


def pressure(beat, channel, value):
    at(beat, 0xD0 | (channel - 1), value)


def glide(function, channel, start, end, from_, to, steps=32):
    for k in range(steps + 1):
        function(start + (end - start) * k / steps, channel, from_ + (to - from_) * k / steps)


# The MPE configuration message: a lower zone of 15 member channels.
controller(0, 1, 101, 0)
controller(0, 1, 100, 6)
controller(0, 1, 6, 15)

chord = [(2, 60, 84), (3, 64, 76), (4, 67, 76), (5, 72, 96)]
for channel, note, velocity in chord:
    bend(0.01, channel, 0.0)
    pressure(0.01, channel, 0)
    controller(0.01, channel, 74, 64)
    at(0.02, 0x90 | (channel - 1), note, velocity)

glide(bend, 3, 1.0, 2.0, 0.0, -1.0)                                   # the third to minor
glide(bend, 4, 1.5, 2.5, 0.0, 2.0)                                    # the fifth up to a sixth
glide(lambda b, c, v: pressure(b, c, int(v)), 2, 0.5, 2.0, 0, 110)    # the root swells
glide(lambda b, c, v: pressure(b, c, int(v)), 2, 2.0, 3.5, 110, 30)
glide(lambda b, c, v: controller(b, c, 74, int(v)), 5, 1.0, 3.0, 64, 127)

# The manager bends the whole chord a semitone: the whole throw of the default patch's range.
glide(lambda b, c, v: bend(b, c, v, 1.0), 1, 4.0, 5.0, 0.0, 1.0)
glide(lambda b, c, v: bend(b, c, v, 1.0), 1, 5.5, 6.5, 1.0, 0.0)
glide(bend, 3, 4.5, 6.0, -1.0, 0.0)
glide(bend, 4, 4.5, 6.0, 2.0, 0.0)
glide(lambda b, c, v: controller(b, c, 74, int(v)), 5, 5.0, 7.0, 127, 64)

for channel, note, _ in chord:
    at(7.5, 0x80 | (channel - 1), note, 64)

events.sort(key=lambda e: e[0])
track = bytearray()
track += b"\x00\xFF\x51\x03" + (500000).to_bytes(3, "big")  # 120 bpm
last = 0
for tick, data in events:
    delta = tick - last
    last = tick
    quantity = [delta & 0x7F]
    delta >>= 7
    while delta:
        quantity.insert(0, 0x80 | (delta & 0x7F))
        delta >>= 7
    track += bytes(quantity) + data
track += b"\x00\xFF\x2F\x00"

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mpe-demo.mid")
with open(out, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
