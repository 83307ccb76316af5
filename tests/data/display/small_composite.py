#!/usr/bin/env python3
"""Writes small_composite.ttf (to standard output): a minimal TrueType font
with codes 33-35 and 64-65 -- a square (glyph 1), a curved triangle (glyph 2)
and, for 35, a composite of both, the triangle moved by 300 and scaled by 0.5."""
import struct, sys

def simple(points, ends):
    xs = [p[0] for p in points]; ys = [p[1] for p in points]
    out = struct.pack('>hhhhh', len(ends), min(xs), min(ys), max(xs), max(ys))
    out += b''.join(struct.pack('>H', e) for e in ends) + struct.pack('>H', 0)
    out += bytes(1 if p[2] else 0 for p in points)
    px = py = 0
    for p in points: out += struct.pack('>h', p[0] - px); px = p[0]
    for p in points: out += struct.pack('>h', p[1] - py); py = p[1]
    return out

square = simple([(100, 0, 1), (500, 0, 1), (500, 600, 1), (100, 600, 1)], [3])
triangle = simple([(0, 0, 1), (300, 700, 0), (600, 0, 1)], [2])
composite = struct.pack('>hhhhh', -1, 0, 0, 900, 700)
composite += struct.pack('>HHhh', 1 | 2 | 32, 1, 0, 0)
composite += struct.pack('>HHhhH', 1 | 2 | 8, 2, 300, 0, 0x2000)
glyphs = [b'', square, triangle, composite]
glyf = b''; loca = []
for g in glyphs:
    if len(g) % 2: g += b'\0'
    loca.append(len(glyf) // 2); glyf += g
loca.append(len(glyf) // 2)
loca = b''.join(struct.pack('>H', v) for v in loca)
n = len(glyphs)
head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                   0, 0, 900, 700, 0, 8, 2, 0, 0)
hhea = struct.pack('>IhhhHhhhhhh8xhH', 0x00010000, 800, -200, 0, 1000, 0, 0, 900, 1, 0, 0, 0, n)
maxp = struct.pack('>IH', 0x00005000, n)
hmtx = b''.join(struct.pack('>Hh', 1000, 0) for _ in range(n))
seg_end = [35, 65, 0xFFFF]; seg_start = [33, 64, 0xFFFF]; delta = [-32, 0, 1]; rng = [0, 4, 0]
sub = struct.pack('>HHHHHHH', 4, 0, 0, 6, 4, 1, 2)
sub += b''.join(struct.pack('>H', v) for v in seg_end) + struct.pack('>H', 0)
sub += b''.join(struct.pack('>H', v) for v in seg_start)
sub += b''.join(struct.pack('>h', v) for v in delta)
sub += b''.join(struct.pack('>H', v) for v in rng)
sub += struct.pack('>HH', 1, 3)
sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub
tables = sorted({'cmap': cmap, 'glyf': glyf, 'head': head, 'hhea': hhea, 'hmtx': hmtx,
                 'loca': loca, 'maxp': maxp}.items())
def checksum(b):
    b += b'\0' * (-len(b) % 4)
    return sum(struct.unpack('>%dI' % (len(b) // 4), b)) & 0xFFFFFFFF
out = struct.pack('>IHHHH', 0x00010000, len(tables), 64, 2, len(tables) * 16 - 64)
offset = 12 + 16 * len(tables); body = b''
for tag, data in tables:
    out += struct.pack('>4sIII', tag.encode(), checksum(data), offset + len(body), len(data))
    body += data + b'\0' * (-len(data) % 4)
sys.stdout.buffer.write(out + body)
