#!/usr/bin/env python3
# Draws the Velkora logo (a rounded sky-blue square with a white "V" over a thin amber baseline,
# a takeoff program's measure mark) into the given folder, as velkora_<size>.png and velkora.ico;
# PNG and ICO are written by hand.   Usage: scripts/make_logo.py assets
import struct, sys, zlib
import numpy as np

def png(rgba):
    h, w, _ = rgba.shape
    raw = b"".join(b"\x00" + rgba[y].tobytes() for y in range(h))
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = np.clip(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0, 1)
    return np.hypot(px - (ax + t * vx), py - (ay + t * vy))

def draw(size):
    ss = 4
    n = size * ss
    y, x = np.mgrid[0:n, 0:n].astype(np.float64)
    u, v = (x + 0.5) / n, (y + 0.5) / n
    # rounded square
    r = 0.2
    qx, qy = np.abs(u - 0.5) - (0.5 - r - 0.02), np.abs(v - 0.5) - (0.5 - r - 0.02)
    d = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r
    inside = d < 0
    col = np.zeros((n, n, 4))
    top, bot = np.array([14, 165, 233]), np.array([3, 105, 161])
    g = np.clip(v, 0, 1)[..., None]
    col[..., :3] = top * (1 - g) + bot * g
    col[..., 3] = inside * 255
    # the V
    w = 0.075
    dv = np.minimum(seg_dist(u, v, 0.27, 0.24, 0.5, 0.72), seg_dist(u, v, 0.73, 0.24, 0.5, 0.72))
    vmask = (dv < w) & inside
    col[vmask, :3] = [248, 250, 252]
    # the baseline
    bmask = (np.abs(v - 0.82) < 0.025) & (u > 0.24) & (u < 0.76) & inside
    col[bmask, :3] = [251, 191, 36]
    img = col.reshape(size, ss, size, ss, 4).mean(axis=(1, 3))
    a = img[..., 3:4] / 255.0
    rgb = np.where(a > 0, img[..., :3] / np.maximum(a, 1e-9) * 1.0, 0)
    # premultiplied average -> straight alpha
    prem = col[..., :3] * (col[..., 3:4] / 255.0)
    prem = prem.reshape(size, ss, size, ss, 3).mean(axis=(1, 3))
    rgb = np.where(a > 0, prem / np.maximum(a, 1e-9), 0)
    out = np.concatenate([np.clip(rgb, 0, 255), img[..., 3:4]], axis=2)
    return np.round(out).astype(np.uint8)

outdir = sys.argv[1]
pngs = {}
for s in (16, 32, 48, 64, 128, 256, 512):
    pngs[s] = png(draw(s))
    if s != 16:
        open(f"{outdir}/velkora_{s}.png", "wb").write(pngs[s])
ico_sizes = (16, 32, 48, 256)
hdr = struct.pack("<HHH", 0, 1, len(ico_sizes))
off = 6 + 16 * len(ico_sizes)
dirs, data = b"", b""
for s in ico_sizes:
    p = pngs[s]
    dirs += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(p), off + len(data))
    data += p
open(f"{outdir}/velkora.ico", "wb").write(hdr + dirs + data)
