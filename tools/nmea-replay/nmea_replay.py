#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# An NMEA replay for a loopback instrument feed: own ship steaming east at 8 knots off Cape Town, three AIS vessels
# moving near it and one that only ever sends its static report (type 5).
# Serve it with: socat TCP-LISTEN:10110,bind=127.0.0.1,reuseaddr,fork EXEC:"python3 tools/nmea-replay/nmea_replay.py"
import functools, sys, time
def cs(body): return "%02X" % functools.reduce(lambda a, c: a ^ ord(c), body, 0)
def nmea(body, lead="$"): return "%s%s*%s" % (lead, body, cs(body))
def ddm(v, w): d = int(abs(v)); return ("%0" + str(w) + "d%07.4f") % (d, (abs(v) - d) * 60)
def rmc(i, lat, lon):
    return nmea("GPRMC,1200%02d.00,A,%s,S,%s,E,8.0,90.0,271226,,,A" % (i % 60, ddm(lat, 2), ddm(lon, 3)))
class Bits:
    def __init__(s): s.b = ""
    def u(s, v, n): s.b += format(v & ((1 << n) - 1), "0%db" % n); return s
    def t(s, text, n):
        chars = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ !\"#$%&'()*+,-./0123456789:;<=>?"
        text = text.upper().ljust(n, "@")[:n]
        for c in text: s.u(chars.index(c), 6)
        return s
    def armour(s):
        b = s.b + "0" * ((6 - len(s.b) % 6) % 6)
        out = ""
        for i in range(0, len(b), 6):
            v = int(b[i:i + 6], 2); v += 48; v += 8 if v > 87 else 0; out += chr(v)
        return out, (6 - len(s.b) % 6) % 6
def type1(mmsi, lat, lon, sog, cog, hdg):
    b = Bits().u(1, 6).u(0, 2).u(mmsi, 30).u(0, 4).u(-128, 8).u(int(sog * 10), 10).u(1, 1)
    b.u(int(round(lon * 600000)), 28).u(int(round(lat * 600000)), 27).u(int(cog * 10), 12).u(hdg, 9).u(30, 6).u(0, 2).u(0, 3).u(0, 1).u(0, 19)
    p, fill = b.armour(); return [nmea("AIVDM,1,1,,A,%s,%d" % (p, fill), "!")]
def type5(mmsi, name, seq):
    b = Bits().u(5, 6).u(0, 2).u(mmsi, 30).u(0, 2).u(9000001, 30).t("ZSQF", 7).t(name, 20).u(70, 8)
    b.u(100, 9).u(20, 9).u(10, 6).u(10, 6).u(1, 4).u(12, 4).u(28, 5).u(6, 5).u(0, 6).u(80, 8).t("CAPE TOWN", 20).u(0, 1).u(0, 1)
    p, fill = b.armour()
    return [nmea("AIVDM,2,1,%d,A,%s,0" % (seq, p[:60]), "!"), nmea("AIVDM,2,2,%d,A,%s,%d" % (seq, p[60:], fill), "!")]
for i in range(100000):
    lon = 18.30 + i * 0.0004
    out = [rmc(i, -33.9, lon), nmea("GPHDT,90.0,T")]
    out += type1(601000001, -33.88, 18.32 + i * 0.0003, 11.5, 80.0, 78)
    out += type1(601000002, -33.95, 18.40 - i * 0.0002, 6.0, 270.0, 511)
    out += type1(601000003, -33.85, 18.45, 0.0, 0.0, 511)
    if i % 10 == 0:
        out += type5(601000004, "STATIC ONLY", i % 10)
    print("\r\n".join(out), end="\r\n"); sys.stdout.flush(); time.sleep(0.5)
