#!/usr/bin/env python3
"""Writes modbus.vcap and expected.csv: the answers of a Modbus ASCII slave
to "read holding registers" polls, as a line monitor records them.

The stream holds clean frames, frames damaged on the line (a wrong LRC),
line noise between frames, and a frame cut off by the next one's ":".  The
rows expected are those of the clean frames, worked out here from the
register values they were made of.  Run it from this folder.
"""
import random

rng = random.Random(502)


def frame(addr, func, data):
    raw = bytes([addr, func]) + data
    lrc = (-sum(raw)) & 0xFF
    return (":" + raw.hex().upper() + "%02X" % lrc + "\r\n").encode()


pieces = []
rows = []
for i in range(10):
    addr = 1 + i % 3
    regs = [rng.randrange(65536), rng.randrange(65536)]
    data = bytes([4]) + b"".join(r.to_bytes(2, "big") for r in regs)
    good = frame(addr, 3, data)
    stream = b""
    if i == 3:
        # One character changed on the line: the LRC no longer fits.
        bad = bytearray(good)
        bad[9] = ord("7") if bad[9] != ord("7") else ord("8")
        stream += bytes(bad)
    if i == 6:
        stream += b":0103040A"  # cut off by the next frame's start
    if i in (2, 7):
        stream += bytes([0x00, 0xFF, 0x3A, 0x13])  # noise, a ":" among it
    stream += good
    rows.append(("%02X" % addr, "03", "04", "%04X" % regs[0], "%04X" % regs[1]))
    while stream:
        n = rng.randrange(3, 12)
        pieces.append((rng.choice([0, 2, 10]), stream[:n]))
        stream = stream[n:]
    pieces.append((250, b""))


def encode(b):
    out = []
    for c in b:
        if c == 0x23:
            out.append("##")
        elif c <= 0x20 or c >= 0x7F:
            out.append("#%02X" % c)
        else:
            out.append(chr(c))
    return "".join(out)


with open("modbus.vcap", "w", newline="\n") as f:
    f.write(";vorlane-capture 1\n")
    pending = 0
    for pause, b in pieces:
        if not b:
            pending += pause
            continue
        f.write("+%d %s\n" % (pause + pending, encode(b)))
        pending = 0

with open("expected.csv", "w", newline="\n") as f:
    f.write("ADDR,FUNC,COUNT,REG1,REG2\n")
    for r in rows:
        f.write(",".join(r) + "\n")
