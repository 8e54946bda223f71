#!/usr/bin/env python3
"""Writes round.png: a white rounded square with anti-aliased corners, the nine-slice sprite of the
UI's panels, pills and bars (border 46 pixels on every side, corner radius 44)."""
import struct
import zlib

SIZE, RADIUS, SAMPLES = 96, 44.0, 8


def coverage(px, py):
    inside = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            cx = min(max(x, RADIUS), SIZE - RADIUS)
            cy = min(max(y, RADIUS), SIZE - RADIUS)
            if (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS * RADIUS:
                inside += 1
    return round(255 * inside / (SAMPLES * SAMPLES))


rows = b"".join(b"\0" + b"".join(struct.pack("4B", 255, 255, 255, coverage(x, y)) for x in range(SIZE))
                for y in range(SIZE))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open("round.png", "wb") as f:
    f.write(png)
