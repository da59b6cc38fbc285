#!/usr/bin/env python3
"""Writes the scoring samples: per folder the bytes a device sends
(sample.txt, raw; or sample.vcap, a capture with pauses) and expected.csv,
the values a person reads from them (header line of names, then one row per
packet; dates ISO 8601, Booleans true/false, an empty cell a missing value,
a cell starting with ' text that looks like a number).  Deterministic: run
it again and the files come out the same."""
import os, random

HERE = os.path.dirname(os.path.abspath(__file__))
R = random.Random(21)

def enc(b):
    out = ''
    for c in b:
        if c == 0x23: out += '##'
        elif c < 32 or c >= 127: out += '#%02X' % c
        else: out += chr(c)
    return out

def write(name, data, rows, header, capture=None):
    d = os.path.join(HERE, name)
    os.makedirs(d, exist_ok=True)
    for f in os.listdir(d): os.remove(os.path.join(d, f))
    if capture is not None:
        with open(os.path.join(d, 'sample.vcap'), 'w', newline='') as f:
            f.write(';vorlane-capture 1\r\n')
            for pause, piece in capture:
                f.write('+%d %s\r\n' % (pause, enc(piece)))
    else:
        with open(os.path.join(d, 'sample.txt'), 'wb') as f:
            f.write(data)
    def shortest(cell):
        # Numbers as the host prints them: 633.10 is 633.1, 4.0 is 4.
        try:
            return cell if '.' not in cell else '%.15g' % float(cell)
        except ValueError:
            return cell
    with open(os.path.join(d, 'expected.csv'), 'w', newline='') as f:
        f.write(','.join(header) + '\n')
        for r in rows:
            f.write(','.join(shortest(c) for c in r) + '\n')

def times(n, start=(10, 15, 0), step=60):
    h, m, s = start
    t = h * 3600 + m * 60 + s
    for i in range(n):
        x = t + i * step
        yield '%02d:%02d:%02d' % (x // 3600 % 24, x // 60 % 60, x % 60)

def fmt(v, d): return ('%.' + str(d) + 'f') % v

N = 40

# 1. CSV with a header, ISO date and time.
rows, lines = [], ['timestamp,temp,hum,pressure']
for i, t in enumerate(times(N)):
    T, H, P = R.uniform(-10, 35), R.uniform(20, 95), R.uniform(980, 1040)
    lines.append('2024-05-17 %s,%s,%s,%s' % (t, fmt(T, 2), fmt(H, 1), fmt(P, 1)))
    rows.append(['2024-05-17T' + t, fmt(T, 2), fmt(H, 1), fmt(P, 1)])
write('csv-header', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['timestamp', 'temp', 'hum', 'pressure'])

# 2. CSV without a header: counter, voltage, current, status word.
rows, lines = [], []
for i in range(N):
    V, I, st = R.uniform(11, 14), R.uniform(0, 3), R.choice(['OK', 'OK', 'OK', 'LOW'])
    lines.append('%d,%s,%s,%s' % (i + 1, fmt(V, 3), fmt(I, 3), st))
    rows.append([str(i + 1), fmt(V, 3), fmt(I, 3), st])
write('csv-noheader', ('\n'.join(lines) + '\n').encode(), rows, ['n', 'volt', 'amp', 'status'])

# 3. key=value weather records, CR-terminated, captured with pauses.
cap, rows = [], []
for i, t in enumerate(times(N)):
    T, H, P, W, D, Rn = R.uniform(-20, 35), R.uniform(20, 95), R.uniform(960, 1040), R.uniform(0, 25), R.randint(0, 359), R.choice(['Yes', 'No'])
    rec = 'T=%s;H=%s;P=%s;W=%s;D=%d;R=%s;TS=17.05.2024 %s\r' % (fmt(T, 2), fmt(H, 1), fmt(P, 2), fmt(W, 1), D, Rn, t)
    cap.append((0 if i == 0 else 1000, rec.encode()))
    rows.append([fmt(T, 2), fmt(H, 1), fmt(P, 2), fmt(W, 1), str(D), 'true' if Rn == 'Yes' else 'false', '2024-05-17T' + t])
write('kv-weather', None, rows, ['T', 'H', 'P', 'W', 'D', 'R', 'TS'], cap)

# 4. key=value pairs separated by blanks, LF.
rows, lines = [], []
for i in range(N):
    V, I, F = R.uniform(220, 240), R.uniform(0, 16), R.uniform(49.9, 50.1)
    lines.append('V=%s I=%s F=%s' % (fmt(V, 1), fmt(I, 2), fmt(F, 2)))
    rows.append([fmt(V, 1), fmt(I, 2), fmt(F, 2)])
write('kv-blanks', ('\n'.join(lines) + '\n').encode(), rows, ['V', 'I', 'F'])

# 5. STX/ETX scale frames with the unit stuck to the weight, split over
#    pieces, some moving readings.
cap, rows = [], []
for i in range(N):
    st = R.choice(['ST', 'ST', 'US'])
    w = R.uniform(-50, 900)
    ws = ('+' if w >= 0 else '-') + ('%09.2f' % abs(w))
    frame = b'\x02' + ('%s,GS,%skg' % (st, ws)).encode() + b'\x03'
    cap += [(0 if i == 0 else 200, frame[:6]), (2, frame[6:13]), (2, frame[13:])]
    rows.append([st, 'GS', fmt(float(ws), 2), 'kg'])
write('scale-stx-etx', None, rows, ['STATUS', 'MODE', 'WEIGHT', 'UNIT'], cap)

# 6. Balance in the "S S     100.00 g" style, CR LF.
rows, lines = [], []
for i in range(N):
    st = R.choice(['S', 'S', 'D'])
    w = R.uniform(0, 2000)
    lines.append('S %s %10s g' % (st, fmt(w, 2)))
    rows.append(['S', st, fmt(w, 2), 'g'])
write('balance-blanks', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['CMD', 'STATUS', 'WEIGHT', 'UNIT'])

# 7. Balance printing "N     +    123.45 g  ": a sign column apart from the
#    digits.
rows, lines = [], []
for i in range(N):
    w = R.uniform(-20, 500)
    lines.append('N     %s %9s g  ' % ('+' if w >= 0 else '-', fmt(abs(w), 2)))
    rows.append(['N', fmt(w, 2), 'g'])
write('balance-sign-apart', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['MODE', 'WEIGHT', 'UNIT'])

def nmea(body):
    c = 0
    for ch in body.encode(): c ^= ch
    return '$%s*%02X' % (body, c)

# 8. NMEA GGA and RMC sentences with checksums, noise and a cut sentence.
out, rows = [], []
for i, t in enumerate(times(N, (10, 15, 0), 1)):
    hhmmss = t.replace(':', '') + '.00'
    lat, lon = 4807 + R.uniform(0, 1), 1131 + R.uniform(0, 1)
    q, sats, hdop, alt = 1, R.randint(4, 12), R.uniform(0.5, 2.5), R.uniform(400, 600)
    gga = 'GPGGA,%s,%s,N,%s,E,%d,%02d,%s,%s,M,46.9,M,,' % (hhmmss, fmt(lat, 3), '0' + fmt(lon, 3), q, sats, fmt(hdop, 1), fmt(alt, 1))
    out.append(nmea(gga))
    rows.append(['GPGGA', t, fmt(lat, 3), 'N', fmt(lon, 3), 'E', str(q), str(sats), fmt(hdop, 1), fmt(alt, 1), 'M', '46.9', 'M', '', '', "'" + nmea(gga)[-2:]])
    if i % 3 == 0:
        out.append(nmea('GPRMC,%s,A,%s,N,%s,E,022.4,084.4,170524,003.1,W' % (hhmmss, fmt(lat, 3), '0' + fmt(lon, 3))))
    if i % 7 == 3:
        out.append('\x00\xff#noise')
    if i % 11 == 5:
        out.append(nmea(gga)[:20])
write('nmea-mixed', ('\r\n'.join(out) + '\r\n').encode('latin-1'), rows,
      ['KIND', 'TIME', 'LAT', 'NS', 'LON', 'EW', 'FIX', 'SATS', 'HDOP', 'ALT', 'ALTU', 'GEO', 'GEOU', 'AGE', 'STATION', 'CHECKSUM'])

# 9. NMEA RMC alone, clean.
out, rows = [], []
for i, t in enumerate(times(N, (8, 0, 0), 2)):
    lat, lon, sp = 5130 + R.uniform(0, 1), 12 + R.uniform(0, 1), R.uniform(0, 30)
    body = 'GPRMC,%s.00,A,%s,N,%s,W,%s,054.7,191194,020.3,E' % (t.replace(':', ''), fmt(lat, 4), '000' + fmt(lon, 4)[0:], fmt(sp, 1))
    s = nmea(body)
    out.append(s)
    rows.append(['GPRMC', t, 'A', fmt(lat, 4), 'N', fmt(lon, 4), 'W', fmt(sp, 1), '54.7', '191194', '20.3', 'E', "'" + s[-2:]])
write('nmea-rmc', ('\r\n'.join(out) + '\r\n').encode(), rows,
      ['KIND', 'TIME', 'STATUS', 'LAT', 'NS', 'LON', 'EW', 'SPEED', 'COURSE', 'DATE', 'VAR', 'VARDIR', 'CHECKSUM'])

# 10. Fixed-width logger records.
rows, lines = [], []
for i, t in enumerate(times(N)):
    T, H = R.uniform(-30, 40), R.uniform(5, 99)
    st = R.choice(['OK ', 'OK ', 'ERR'])
    lines.append('%04d 17.05.2024 %s %7s %5s %s' % (i + 1, t, fmt(T, 2), fmt(H, 1), st))
    rows.append([str(i + 1), '2024-05-17T' + t, fmt(T, 2), fmt(H, 1), st.strip()])
write('logger-fixed', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['N', 'TIME', 'TEMP', 'HUM', 'STATUS'])

# 11. Semicolons and comma decimals with a header (a German export).
rows, lines = [], ['Datum;Zeit;Temperatur;Druck;Kanal']
for i, t in enumerate(times(N)):
    T, P = R.uniform(-10, 30), R.uniform(990, 1030)
    lines.append('17.05.2024;%s;%s;%s;%d' % (t, fmt(T, 1).replace('.', ','), fmt(P, 2).replace('.', ','), i % 4 + 1))
    rows.append(['2024-05-17', t, fmt(T, 1), fmt(P, 2), str(i % 4 + 1)])
write('semicolon-comma', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['Datum', 'Zeit', 'Temperatur', 'Druck', 'Kanal'])

# 12. Tab-separated with a header.
rows, lines = [], ['id\tname\tvalue\tok']
for i in range(N):
    v = R.uniform(0, 100)
    ok = R.choice(['true', 'false'])
    nm = R.choice(['pump', 'valve', 'fan'])
    lines.append('%d\t%s\t%s\t%s' % (100 + i, nm, fmt(v, 3), ok))
    rows.append([str(100 + i), nm, fmt(v, 3), ok])
write('tab-separated', ('\n'.join(lines) + '\n').encode(), rows, ['id', 'name', 'value', 'ok'])

# 13. Bursts separated only by pauses, no terminator.
cap, rows = [], []
for i in range(N):
    a, b = R.uniform(0, 10), R.randint(0, 4095)
    rec = ('%s,%d,OK' % (fmt(a, 3), b)).encode()
    cap += [(0 if i == 0 else 1000, rec[:4]), (3, rec[4:])]
    rows.append([fmt(a, 3), str(b), 'OK'])
write('bursts-pauses', None, rows, ['A', 'B', 'STATE'], cap)

# 14. Lines ending in CR LF and in LF, mixed.
rows, lines = [], []
data = b''
for i in range(N):
    v = R.uniform(0, 5)
    line = ('%d;%s;%s' % (i, fmt(v, 4), R.choice(['A', 'B']))).encode()
    data += line + (b'\r\n' if i % 3 else b'\n')
    rows.append([str(i), fmt(v, 4), line.decode().split(';')[2]])
write('mixed-crlf-lf', data, rows, ['N', 'V', 'CH'])

# 15. A vertical bar between the fields.
rows, lines = [], []
for i in range(N):
    v = R.randint(-500, 500)
    lines.append('DEV%02d|%d|%s' % (i % 5, v, fmt(R.uniform(0, 1), 4)))
    rows.append(['DEV%02d' % (i % 5), str(v), lines[-1].split('|')[2]])
write('pipe-delimited', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['DEV', 'V', 'F'])

# 16. Blank-aligned columns of varying width.
rows, lines = [], []
for i in range(N):
    a, b, c = R.uniform(-100, 1000), R.randint(0, 99999), R.uniform(0, 1)
    lines.append('  %s   %d  %s' % (fmt(a, 1), b, fmt(c, 3)))
    rows.append([fmt(a, 1), str(b), fmt(c, 3)])
write('blank-runs', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['A', 'B', 'C'])

# 17. Day-first slash dates with a day above 12.
rows, lines = [], ['date,time,level']
for i in range(N):
    day = 1 + i % 28
    t = '%02d:%02d' % (8 + i % 10, (i * 7) % 60)
    v = R.uniform(0, 10)
    lines.append('%02d/05/2024,%s,%s' % (day, t, fmt(v, 2)))
    rows.append(['2024-05-%02d' % day, t + ':00', fmt(v, 2)])
write('dmy-slash', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['date', 'time', 'level'])

# 18. Month-first date and time in one field.
rows, lines = [], []
for i in range(N):
    day = 1 + i % 28
    t = '%02d:%02d:%02d' % (i % 24, (i * 13) % 60, (i * 17) % 60)
    v = R.randint(0, 1000)
    lines.append('05/%02d/2024 %s,%d' % (day, t, v))
    rows.append(['2024-05-%02dT%s' % (day, t), str(v)])
write('mdy-datetime', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TIME', 'V'])

# 19. ISO date-times, 64-bit counters and 0/1 flags.
rows, lines = [], []
for i, t in enumerate(times(N)):
    ctr = 1712345678901 + i * 997
    fl = R.choice(['0', '1'])
    lines.append('2024-05-17T%s,%d,%s' % (t, ctr, fl))
    rows.append(['2024-05-17T' + t, str(ctr), 'true' if fl == '1' else 'false'])
write('iso-int64-flags', ('\n'.join(lines) + '\n').encode(), rows, ['TIME', 'COUNT', 'FLAG'])

# 20. A multimeter printing numbers in exponent form with a unit.
rows, lines = [], []
for i in range(N):
    v = R.uniform(-20, 20)
    lines.append('%+.4E VDC' % v)
    rows.append([repr(float('%+.4E' % v)), 'VDC'])
write('multimeter-exp', ('\r'.join(lines) + '\r').encode(), rows, ['VOLT', 'UNIT'])

# 21. CSV with empty fields.
rows, lines = [], []
for i in range(N):
    a = fmt(R.uniform(0, 50), 2) if i % 4 else ''
    b = str(R.randint(0, 9)) if i % 5 else ''
    lines.append('%d,%s,%s,end' % (i, a, b))
    rows.append([str(i), a, b, 'end'])
write('csv-empty-fields', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['N', 'A', 'B', 'TAG'])

# 22. A header word as record type and values with units, CR LF.
rows, lines = [], []
for i in range(N):
    T, H = R.uniform(15, 30), R.uniform(30, 70)
    lines.append('DATA,%sC,%s%%' % (fmt(T, 1), fmt(H, 1)))
    rows.append(['DATA', fmt(T, 1), 'C', fmt(H, 1), '%'])
write('record-units', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['KIND', 'TEMP', 'TUNIT', 'HUM', 'HUNIT'])

# --- Held out: written after the engine was tuned on the samples above, and
# --- scored as they came out (folder names start with "x-").

# x1. Quoted text fields in a CSV with a header.
rows, lines = [], ['"name","value","when"']
for i, t in enumerate(times(N)):
    nm, v = R.choice(['pump', 'valve']), R.uniform(0, 9)
    lines.append('"%s",%s,"2024-05-17 %s"' % (nm, fmt(v, 2), t))
    rows.append([nm, fmt(v, 2), '2024-05-17T' + t])
write('x-quoted-csv', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['name', 'value', 'when'])

# x2. JSON lines.
rows, lines = [], []
for i in range(N):
    T, H, ok = R.uniform(-5, 30), R.randint(20, 90), R.choice(['true', 'false'])
    lines.append('{"t":%s,"h":%d,"ok":%s}' % (fmt(T, 1), H, ok))
    rows.append([fmt(T, 1), str(H), ok])
write('x-json-lines', ('\n'.join(lines) + '\n').encode(), rows, ['t', 'h', 'ok'])

# x3. ISO date-times with milliseconds and a zone letter.
rows, lines = [], []
for i, t in enumerate(times(N)):
    v = R.uniform(0, 100)
    lines.append('2024-05-17T%s.%03dZ;%s' % (t, R.randint(0, 999), fmt(v, 2)))
    rows.append(['2024-05-17T' + t, fmt(v, 2)])
write('x-iso-millis-zone', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TIME', 'V'])

# x4. key:value pairs with colons and blanks.
rows, lines = [], []
for i in range(N):
    T, H, P = R.uniform(-5, 30), R.randint(20, 90), R.uniform(990, 1030)
    lines.append('T:%s H:%d P:%s' % (fmt(T, 1), H, fmt(P, 1)))
    rows.append([fmt(T, 1), str(H), fmt(P, 1)])
write('x-colon-pairs', ('\r'.join(lines) + '\r').encode(), rows, ['T', 'H', 'P'])

# x5. Units in UTF-8 (degree sign) stuck to the numbers.
rows, lines = [], []
for i in range(N):
    T, H = R.uniform(-5, 30), R.uniform(20, 90)
    lines.append('%s\u00b0C,%s%%' % (fmt(T, 1), fmt(H, 1)))
    rows.append([fmt(T, 1), "'\u00b0C", fmt(H, 1), '%'])
write('x-utf8-units', ('\n'.join(lines) + '\n').encode('utf-8'), rows, ['TEMP', 'TUNIT', 'HUM', 'HUNIT'])

# x6. A delimiter after the last field, slash dates year first, signed numbers.
rows, lines = [], []
for i in range(N):
    t = '%02d:%02d' % (8 + i % 10, (i * 7) % 60)
    a, b = R.uniform(-30, 30), R.uniform(-1, 1)
    lines.append('2024/05/%02d;%s;%+.2f;%+.3f;' % (1 + i % 28, t, a, b))
    rows.append(['2024-05-%02d' % (1 + i % 28), t + ':00', '%.2f' % a, '%.3f' % b])
write('x-trailing-delimiter', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['DATE', 'TIME', 'A', 'B'])

# --- Held out, second set: written after all tuning and left as they score
# --- (folder names start with "y-").

# y1. Semicolons with a header naming units.
rows, lines = ['placeholder'], ['Temp [\u00b0C];Hum [%];Flag']
rows = []
for i in range(N):
    T, H = R.uniform(-5, 30), R.uniform(20, 90)
    fl = R.choice(['yes', 'no'])
    lines.append('%s;%s;%s' % (fmt(T, 2), fmt(H, 1), fl))
    rows.append([fmt(T, 2), fmt(H, 1), 'true' if fl == 'yes' else 'false'])
write('y-header-units', ('\r\n'.join(lines) + '\r\n').encode('latin-1'), rows, ['Temp', 'Hum', 'Flag'])

# y2. Tab-separated with empty cells.
rows, lines = [], ['t\tv1\tv2\tnote']
for i, t in enumerate(times(N)):
    v1 = fmt(R.uniform(0, 5), 3) if i % 3 else ''
    v2 = str(R.randint(0, 99)) if i % 4 else ''
    note = R.choice(['', 'ok', 'check'])
    lines.append('%s\t%s\t%s\t%s' % (t, v1, v2, note))
    rows.append([t, v1, v2, note])
write('y-tabs-empty', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['t', 'v1', 'v2', 'note'])

# y3. Frames of hexadecimal text after a colon (Modbus ASCII style).
rows, lines = [], []
for i in range(N):
    frame = '0103%04X%04X' % (R.randint(0, 65535), R.randint(0, 65535))
    lrc = (-sum(bytes.fromhex(frame))) & 0xFF
    lines.append(':%s%02X' % (frame, lrc))
    rows.append(["'%s%02X" % (frame, lrc)])
write('y-hex-frames', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['FRAME'])

# y4. NMEA GLL: a time of six digits without a fraction.
out, rows = [], []
for i, t in enumerate(times(N, (22, 54, 44), 1)):
    lat, lon = 4916 + R.uniform(0, 1), 12311 + R.uniform(0, 1)
    s = nmea('GPGLL,%s,N,%s,W,%s,A' % (fmt(lat, 2), fmt(lon, 2), t.replace(':', '')))
    out.append(s)
    rows.append(['GPGLL', fmt(lat, 2), 'N', fmt(lon, 2), 'W', t, 'A', "'" + s[-2:]])
write('y-nmea-gll', ('\r\n'.join(out) + '\r\n').encode(), rows, ['KIND', 'LAT', 'NS', 'LON', 'EW', 'TIME', 'STATUS', 'CHECKSUM'])

# y5. key=value pairs whose values carry units.
rows, lines = [], []
for i in range(N):
    T, H = R.uniform(-10, 30), R.randint(10, 99)
    lines.append('T=%sC RH=%d%%' % (fmt(T, 1), H))
    rows.append([fmt(T, 1), 'C', str(H), '%'])
write('y-kv-units', ('\n'.join(lines) + '\n').encode(), rows, ['T', 'TUNIT', 'RH', 'RHUNIT'])

# y6. Dates with month names.
rows, lines = [], []
months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
for i in range(N):
    m, d = R.randint(1, 12), R.randint(1, 28)
    v = R.uniform(0, 100)
    lines.append('%02d-%s-2024,%s' % (d, months[m - 1], fmt(v, 1)))
    rows.append(['2024-%02d-%02d' % (m, d), fmt(v, 1)])
write('y-month-names', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['DATE', 'V'])

# --- Held out, third set: written after the second set's fixes and not
# --- tuned on at all (folder names start with "z-").

# z1. A balance with a two-letter unit and the sign apart.
rows, lines = [], []
for i in range(N):
    w = R.uniform(-2, 50)
    lines.append('G     %s %9s kg ' % ('+' if w >= 0 else '-', fmt(abs(w), 3)))
    rows.append(['G', fmt(w, 3), 'kg'])
write('z-balance-kg', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['MODE', 'WEIGHT', 'UNIT'])

# z2. Date and a time with milliseconds in separate fields.
rows, lines = [], []
for i, t in enumerate(times(N, (10, 15, 0), 1)):
    ms = R.randint(0, 999)
    v = R.uniform(0, 10)
    lines.append('2024-05-17,%s.%03d,%s' % (t, ms, fmt(v, 3)))
    rows.append(['2024-05-17', t, fmt(v, 3)])
write('z-time-millis', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['DATE', 'TIME', 'V'])

# z3. European thousands separators with comma decimals.
rows, lines = [], []
for i in range(N):
    v = R.uniform(1000, 99999)
    s = ('%.1f' % v).replace('.', ',')
    whole, frac = s.split(',')
    th = ''
    while len(whole) > 3:
        th = '.' + whole[-3:] + th
        whole = whole[:-3]
    lines.append('%d;%s%s,%s' % (i, whole, th, frac))
    rows.append([str(i), '%.1f' % float('%.1f' % v)])
write('z-thousands', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['N', 'V'])

# z4. Vertical bars around the fields too.
rows, lines = [], []
for i in range(N):
    v = R.uniform(0, 1)
    lines.append('|%d|%s|OK|' % (i, fmt(v, 4)))
    rows.append([str(i), fmt(v, 4), 'OK'])
write('z-pipes-around', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['N', 'V', 'S'])

# z5. key = value with blanks around the signs, comma separated.
rows, lines = [], []
for i in range(N):
    T, H = R.uniform(-5, 30), R.randint(10, 99)
    lines.append('temp = %s, hum = %d' % (fmt(T, 1), H))
    rows.append([fmt(T, 1), str(H)])
write('z-kv-spaced', ('\n'.join(lines) + '\n').encode(), rows, ['temp', 'hum'])

# z6. ISO date-times with a zone offset.
rows, lines = [], []
for i, t in enumerate(times(N)):
    v = R.randint(0, 500)
    lines.append('2024-05-17T%s+02:00,%d' % (t, v))
    rows.append(['2024-05-17T' + t, str(v)])
write('z-iso-offset', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TIME', 'V'])

# --- Shapes of devices people have: blocks of lines, frames with a check
# --- byte after the end sign, key=value fields, minority lines, compact
# --- dates, two-word Booleans.  Tuned on (no prefix).
Q = random.Random(28)

def xor(b):
    c = 0
    for ch in b: c ^= ch
    return c

# 9. A meter printing one reading as a block of lines, "METER" first, "END" last.
rows, lines = [], []
for i, t in enumerate(times(N)):
    E, P, U, I = 12000 + i * 0.7, Q.uniform(0, 5), Q.uniform(220, 240), Q.uniform(0, 20)
    lines += ['METER 0042', 'DATE 2024-05-17', 'TIME ' + t, 'E %s' % fmt(E, 1), 'P %s' % fmt(P, 3),
              'U %s' % fmt(U, 1), 'I %s' % fmt(I, 2), 'END']
    rows.append(['42', '2024-05-17', t, fmt(E, 1), fmt(P, 3), fmt(U, 1), fmt(I, 2)])
write('meter-block', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['METER', 'DATE', 'TIME', 'E', 'P', 'U', 'I'])

# 10. A PLC: STX, key=value fields separated by "|", ETX, then a BCC (XOR of
#     the bytes after STX through ETX).
out, rows = b'', []
for i in range(N):
    T, P, A = Q.uniform(15, 30), Q.uniform(0.95, 1.05), Q.choice([0, 0, 0, 1])
    body = ('ID=07|T=%s|P=%s|ALARM=%d|CNT=%d' % (fmt(T, 1), fmt(P, 3), A, 12037 + i)).encode() + b'\x03'
    out += b'\x02' + body + bytes([xor(body)])
    rows.append(['7', fmt(T, 1), fmt(P, 3), 'true' if A else 'false', str(12037 + i)])
write('plc-stx-bcc', out, rows, ['ID', 'T', 'P', 'ALARM', 'CNT'])

# 11. Frames after "@" with noise between them (a line that hums on the wire).
out, rows = [], []
noise = ['zq', '\x11\x13', '~~', 'x', '\x7f0', '.,', '']
for i in range(N):
    T, P = Q.uniform(-5, 30), Q.uniform(990, 1030)
    junk = Q.choice(noise) if i % 2 else ''
    out.append('%s@A%d;%s;%s;%04d\r\n' % (junk, i % 3 + 1, fmt(T, 1), fmt(P, 1), i * 3))
    rows.append(['A%d' % (i % 3 + 1), fmt(T, 1), fmt(P, 1), str(i * 3)])
write('frames-noise', ''.join(out).encode('latin-1'), rows, ['ADDR', 'T', 'P', 'N'])

# 12. A tank gauge: blank-separated columns and a status as key=value.
rows, lines = [], []
for i in range(N):
    lvl, T, st = Q.uniform(100, 3000), Q.uniform(5, 25), Q.choice(['OK', 'OK', 'OK', 'HI'])
    lines.append('T%02d  %7s mm  %5s C  ST=%s' % (i % 4 + 1, fmt(lvl, 1), fmt(T, 1), st))
    rows.append(['T%02d' % (i % 4 + 1), fmt(lvl, 1), 'mm', fmt(T, 1), 'C', st])
write('tank-gauge', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TANK', 'LEVEL', 'LUNIT', 'TEMP', 'TUNIT', 'ST'])

# 13. CSV readings with a heartbeat line first and every ninth line.
rows, lines = [], []
for i, t in enumerate(times(N)):
    if i % 9 == 0:
        lines.append('HB,%d,ALIVE' % (i // 9))
    F, L = Q.uniform(0, 50), Q.uniform(0, 10)
    lines.append('%s,%s,%s,m3/h' % (t, fmt(F, 2), fmt(L, 3)))
    rows.append([t, fmt(F, 2), fmt(L, 3), 'm3/h'])
write('heartbeat-csv', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TIME', 'FLOW', 'LEVEL', 'UNIT'])

# 14. Compact dates and times: YYYYMMDD and HHNNSS.
rows, lines = [], []
for i, t in enumerate(times(N)):
    v = Q.uniform(0, 100)
    lines.append('20240517;%s;%s;%d' % (t.replace(':', ''), fmt(v, 2), Q.randint(0, 9)))
    rows.append(['2024-05-17', t, fmt(v, 2), None])
    rows[-1][3] = lines[-1].split(';')[3]
write('compact-dates', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['DATE', 'TIME', 'V', 'N'])

# 15. Switch states as on/off words, a result OK/FAIL that stays text.
rows, lines = [], []
for i in range(N):
    st, res, v = Q.choice(['on', 'off']), Q.choice(['OK', 'OK', 'FAIL']), Q.uniform(0, 12)
    lines.append('CH%d %s %s %s' % (i % 2 + 1, st, fmt(v, 2), res))
    rows.append(['CH%d' % (i % 2 + 1), 'true' if st == 'on' else 'false', fmt(v, 2), res])
write('switch-onoff', ('\n'.join(lines) + '\n').encode(), rows, ['CH', 'STATE', 'V', 'RESULT'])

# --- Held out, fourth set: written before the engine was changed for the
# --- shapes above, and scored as it came out (folder names start with "v-").
V = random.Random(2804)

# v1. A heat meter's block: a title line, "Label: value unit" lines, a blank line after.
rows, lines = [], []
for i in range(N):
    E, Vo, F, Ts, Tr = 1234.5 + i * 0.01, 456.7 + i * 0.02, V.uniform(0.5, 2), V.uniform(60, 80), V.uniform(35, 50)
    lines += ['*** HEAT METER ***', 'Serial: 12345678', 'Energy: %s MWh' % fmt(E, 3), 'Volume: %s m3' % fmt(Vo, 2),
              'Flow: %s m3/h' % fmt(F, 3), 'T supply: %s C' % fmt(Ts, 1), 'T return: %s C' % fmt(Tr, 1), '']
    rows.append(['12345678', fmt(E, 3), 'MWh', fmt(Vo, 2), 'm3', fmt(F, 3), 'm3/h', fmt(Ts, 1), 'C', fmt(Tr, 1), 'C'])
write('v-heat-block', ('\r\n'.join(lines) + '\r\n').encode(), rows,
      ['Serial', 'Energy', 'EU', 'Volume', 'VU', 'Flow', 'FU', 'T_supply', 'TSU', 'T_return', 'TRU'])

# v2. STX frames of comma fields, ETX, then a CRC-16/MODBUS of STX..ETX's inside and ETX, low byte first.
def crc16(b):
    c = 0xFFFF
    for x in b:
        c ^= x
        for _ in range(8): c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
out, rows = b'', []
for i in range(N):
    T, H = V.uniform(-10, 40), V.randint(10, 99)
    body = ('01,R,%s,%d,%d' % (fmt(T, 2), H, i % 2)).encode() + b'\x03'
    c = crc16(body)
    out += b'\x02' + body + bytes([c & 0xFF, c >> 8])
    rows.append(['1', 'R', fmt(T, 2), str(H), 'true' if i % 2 else 'false'])
write('v-stx-crc', out, rows, ['ADDR', 'CMD', 'T', 'H', 'S'])

# v3. A scale after "S" lines, line noise between packets.
out, rows = [], []
for i in range(N):
    w = V.uniform(0, 99)
    junk = V.choice(['\x00', '\x13', 'ÿ', '??', '#', '\x1b[']) if i % 3 else ''
    out.append('%s>%s,%s,kg\r' % (junk, 'ST' if i % 5 else 'US', fmt(w, 2)))
    rows.append(['ST' if i % 5 else 'US', fmt(w, 2), 'kg'])
write('v-scale-noise', ''.join(out).encode('latin-1'), rows, ['STATUS', 'WEIGHT', 'UNIT'])

# v4. A data logger: semicolon fields that are key=value, with a status line every tenth.
rows, lines = [], []
for i, t in enumerate(times(N)):
    if i % 10 == 4:
        lines.append('STATUS BATT=3.6V SIG=-71')
    T, H = V.uniform(0, 30), V.uniform(20, 90)
    lines.append('D=240517;T=%s;TMP=%s;RH=%s;PUMP=%s' % (t.replace(':', ''), fmt(T, 2), fmt(H, 1), V.choice(['ON', 'OFF'])))
    rows.append(['2024-05-17', t, fmt(T, 2), fmt(H, 1), lines[-1].endswith('ON') and 'true' or 'false'])
write('v-logger-kv', ('\n'.join(lines) + '\n').encode(), rows, ['D', 'T', 'TMP', 'RH', 'PUMP'])

# v5. Fixed-width records with a compact date and time.
rows, lines = [], []
for i, t in enumerate(times(N)):
    a, b = V.uniform(0, 999), V.randint(0, 65535)
    lines.append('%s%s %8s %5d' % ('20240517', t.replace(':', ''), fmt(a, 2), b))
    rows.append(['2024-05-17T' + t, fmt(a, 2), str(b)])
write('v-fixed-compact', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TIME', 'A', 'B'])

# v6. A valve controller: blank-separated with open/closed words and a minority alarm line.
rows, lines = [], []
for i in range(N):
    if i % 8 == 0:
        lines.append('!! ALARM CLEARED')
    v, pos = V.choice(['open', 'closed']), V.randint(0, 100)
    lines.append('V%d %s %d %% %s' % (i % 3 + 1, v, pos, fmt(V.uniform(1, 6), 2)))
    rows.append(['V%d' % (i % 3 + 1), 'true' if v == 'open' else 'false', str(pos), '%', lines[-1].split()[-1]])
write('v-valves', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['VALVE', 'STATE', 'POS', 'PU', 'P'])

# --- Held out, fifth set: written after the engine was changed for the
# --- shapes above, and scored as it came out (folder names start with "w-").
X = random.Random(2805)

# w1. A gas meter's block: "Label = value" lines after a READ line, "---" after each.
rows, lines = [], []
for i, t in enumerate(times(N)):
    Vb, P, T = 5000 + i * 0.25, X.uniform(1.0, 1.1), X.uniform(5, 15)
    lines += ['READ %d' % (i + 1), 'Time = %s' % t, 'Vb = %s' % fmt(Vb, 2), 'p = %s' % fmt(P, 4), 't = %s' % fmt(T, 1), '---']
    rows.append([str(i + 1), t, fmt(Vb, 2), fmt(P, 4), fmt(T, 1)])
write('w-gas-block', ('\n'.join(lines) + '\n').encode(), rows, ['READ', 'Time', 'Vb', 'p', 't'])

# w2. A scale: STX, weight and unit, ETX, a SUM8 and CR LF after it.
out, rows = b'', []
for i in range(N):
    w = X.uniform(0, 500)
    body = ('%s%09.2f kg' % ('+' if i % 4 else '-', w)).encode() + b'\x03'
    out += b'\x02' + body + bytes([sum(body) & 0xFF]) + b'\r\n'
    rows.append([fmt(w if i % 4 else -w, 2), 'kg'])
write('w-stx-sum-crlf', out, rows, ['WEIGHT', 'UNIT'])

# w3. Frames after "!" with control-byte noise between them.
out, rows = [], []
for i in range(N):
    a, b = X.randint(0, 4095), X.uniform(0, 5)
    junk = X.choice(['\x00\x00', '\x11', '\xff', '\x13\x11', 'q']) if i % 2 == 0 else ''
    out.append('%s!%d,%d,%s\n' % (junk, i % 8, a, fmt(b, 3)))
    rows.append([str(i % 8), str(a), fmt(b, 3)])
write('w-bang-noise', ''.join(out).encode('latin-1'), rows, ['CH', 'RAW', 'V'])

# w4. Comma fields of key=value, a PING line now and then.
rows, lines = [], []
for i in range(N):
    if i % 7 == 2:
        lines.append('PING')
    Q1, Q2 = X.uniform(0, 100), X.randint(0, 9999)
    lines.append('dev=%02d,flow=%s,count=%d' % (i % 5, fmt(Q1, 2), Q2))
    rows.append([str(i % 5), fmt(Q1, 2), str(Q2)])
write('w-kv-commas-ping', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['dev', 'flow', 'count'])

# w5. YYMMDD and HHNNSS in a tab-separated line, enabled/disabled.
rows, lines = [], []
for i, t in enumerate(times(N)):
    st, v = X.choice(['enabled', 'disabled']), X.uniform(-1, 1)
    lines.append('240517\t%s\t%s\t%s' % (t.replace(':', ''), st, fmt(v, 4)))
    rows.append(['2024-05-17', t, 'true' if st == 'enabled' else 'false', fmt(v, 4)])
write('w-tabs-compact', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['D', 'T', 'STATE', 'V'])

# w6. A level gauge: blank-separated columns, ALM=0/1 at the end, a reset line now and then.
rows, lines = [], []
for i in range(N):
    if i % 9 == 5:
        lines.append('*** RESET ***')
    lvl, alm = X.uniform(0, 12), X.choice([0, 0, 1])
    lines.append('L%d %6s m ALM=%d' % (i % 2 + 1, fmt(lvl, 3), alm))
    rows.append(['L%d' % (i % 2 + 1), fmt(lvl, 3), 'm', 'true' if alm else 'false'])
write('w-level-alm', ('\r\n'.join(lines) + '\r\n').encode(), rows, ['TANK', 'LEVEL', 'UNIT', 'ALM'])
