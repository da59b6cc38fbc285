#!/usr/bin/env python3
"""Writes nmea.vcap and expected.csv: a GPS receiver's NMEA sentences mixed
with binary protocol packets, as a receiver on a shared port sends them.

The stream holds clean GGA and RMC sentences (CR LF and bare LF endings),
sentences with a wrong checksum, binary packets that contain "$" bytes (one
of them with an LF byte inside), and a sentence cut off by the next one.
The rows expected are those of the clean sentences, worked out here from
the values the sentences were made of.  Run it from this folder.
"""
import random

rng = random.Random(20270102)


def nmea(body):
    x = 0
    for c in body.encode():
        x ^= c
    return "$%s*%02X" % (body, x)


def time_text(t):
    # "194050.50" -> "19:40:50.500"; whole seconds without a fraction.
    hh, mm, ss = t[0:2], t[2:4], t[4:6]
    frac = t[7:] if len(t) > 6 else ""
    ms = (int(frac) * 2000 + 10 ** len(frac)) // (2 * 10 ** len(frac)) if frac else 0
    out = "%s:%s:%s" % (hh, mm, ss)
    return out + (".%03d" % min(ms, 999) if ms else "")


def binary_packet(with_lf=False):
    # A binary protocol frame (sync bytes B5 62) whose payload holds "$".
    payload = bytes([rng.randrange(256) for _ in range(6)]) + b"$" + bytes([0x00, 0xFF, 0x24, 0x80])
    if with_lf:
        payload += b"\n\x01\x02"
    return b"\xb5\x62\x01\x07" + payload


pieces = []  # (pause ms, bytes)
rows = []
times = ["194050.50", "194051.00", "194052.25", "194053.125", "194054.5", "194055.75", "194056.0", "194057.333"]
for i, t in enumerate(times):
    fix, sats, hdop = 1 + i % 2, 6 + i, "%.1f" % (0.8 + i / 10)
    gga = nmea("GPGGA,%s,4807.038,N,01131.000,E,%d,%02d,%s,545.4,M,46.9,M,," % (t, fix, sats, hdop))
    day = 2 + i
    rmc = nmea("GPRMC,%s,A,4807.038,N,01131.000,E,022.4,084.4,%02d0127,003.1,W" % (t, day))
    ending = "\r\n" if i % 3 else "\n"
    stream = (gga + ending).encode()
    rows.append(("GPGGA", time_text(t), str(fix), str(sats), hdop.rstrip("0").rstrip(".") if "." in hdop else hdop, ""))
    if i == 2:
        # A corrupted copy first: one digit changed, the checksum left.
        bad = gga.replace("4807.038", "4807.039")
        stream = (bad + "\r\n").encode() + stream
    if i in (1, 4):
        stream += binary_packet(with_lf=(i == 4))
    if i == 5:
        # A sentence cut off by the next one.
        stream += b"$GPGSV,3,1,11,03,03,111,00,04,15,270"
    stream += (rmc + ending).encode()
    rows.append(("GPRMC", "", "", "", "", "2027-01-%02d" % day))
    # Handed over in pieces cut anywhere, as a serial port delivers them.
    while stream:
        n = rng.randrange(5, 40)
        pieces.append((rng.choice([0, 0, 5, 20]), stream[:n]))
        stream = stream[n:]
    pieces.append((1000, b""))

# The first row has no fraction left to check the rounding of "50" alone.
assert time_text("194050.50") == "19:40:50.500"


def encode(b):
    out = []
    for c in b:
        if c == 0x23:
            out.append("##")
        elif c < 0x20 or c >= 0x7F:
            out.append("#%02X" % c)
        else:
            out.append(chr(c))
    s = "".join(out)
    if s.endswith(" "):
        s = s[:-1] + "#20"
    return s


with open("nmea.vcap", "w", newline="\n") as f:
    f.write(";vorlane-capture 1\n")
    pending = 0
    for pause, b in pieces:
        if not b:
            pending += pause
            continue
        f.write("+%d %s\n" % (pause + pending, encode(b)))
        pending = 0

with open("expected.csv", "w", newline="\n") as f:
    f.write("ADDRESS,GGA_TIME,FIX,SATS,HDOP,RMC_DATE\n")
    for r in rows:
        f.write(",".join(r) + "\n")
