#!/usr/bin/env python3
"""Draws the bundle's images and sounds into resources/.

Needs ImageMagick 6 (`convert`) and sox; the build and the tests do not, they use the committed
files. Every asset is our own drawing: a round, friendly mascot face and a clock. Output is
deterministic (no time chunks), so a re-run leaves the files unchanged.

The two still mascots ("Waking up _ SMall", "Smile _Small") are written as animated PNGs: a
reader without animation support shows their first frame.

Usage: scripts/make_assets.py [resources-folder]
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources")

SIZE = 96  # mascot canvas, square
BODY = "#FFC857"
OUTLINE = "#8A5A00"
INK = "#3B2A1A"
CHEEK = "#FF9AA2"
TEAR = "#4FA3E0"
WATER = "#7CC6F2"
# Undithered, fixed seed: the same bytes on every run.
SOX = ["sox", "-q", "-D", "-R"]
NO_DATES = ["-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify"]


# ---- drawing primitives: (fill, stroke, width, draw-command)

def shape(fill, stroke, width, cmd):
    return (fill, stroke, width, cmd)


def body(cx, cy, rx, ry=None):
    return [shape(BODY, OUTLINE, 2.5, f"ellipse {cx},{cy} {rx},{ry or rx} 0,360")]


def cheeks(cx, cy, spread=19):
    return [shape(CHEEK, "none", 0, f"ellipse {cx - spread},{cy + 7} 5,3 0,360"),
            shape(CHEEK, "none", 0, f"ellipse {cx + spread},{cy + 7} 5,3 0,360")]


def eyes(cx, cy, kind, spread=11):
    out = []
    for ex in (cx - spread, cx + spread):
        if kind == "open":
            out.append(shape(INK, "none", 0, f"ellipse {ex},{cy - 4} 4,5 0,360"))
            out.append(shape("white", "none", 0, f"ellipse {ex + 1},{cy - 6} 1.5,1.5 0,360"))
        elif kind == "half":
            out.append(shape(INK, "none", 0, f"ellipse {ex},{cy - 3} 4,2.5 0,360"))
        elif kind == "closed":  # sleeping or calm: a downward curve
            out.append(shape("none", INK, 2, f"ellipse {ex},{cy - 5} 5,4 20,160"))
        elif kind == "happy":  # ^ ^
            out.append(shape("none", INK, 2, f"ellipse {ex},{cy - 2} 5,5 200,340"))
        elif kind == "sad":
            out.append(shape(INK, "none", 0, f"ellipse {ex},{cy - 3} 3,4 0,360"))
    if kind == "sad":  # slanted brows
        out.append(shape("none", INK, 2, f"line {cx - spread - 5},{cy - 12} {cx - spread + 4},{cy - 15}"))
        out.append(shape("none", INK, 2, f"line {cx + spread + 5},{cy - 12} {cx + spread - 4},{cy - 15}"))
    return out


def mouth(cx, cy, kind, size=1.0):
    if kind == "smile":
        return [shape("none", INK, 2.5, f"ellipse {cx},{cy + 6} {12 * size:.1f},{8 * size:.1f} 20,160")]
    if kind == "grin":
        return [shape("#7A2E2E", INK, 2, f"ellipse {cx},{cy + 8} {12 * size:.1f},{9 * size:.1f} 0,180"),
                shape("#7A2E2E", INK, 2, f"line {cx - 12 * size:.1f},{cy + 8} {cx + 12 * size:.1f},{cy + 8}")]
    if kind == "frown":
        return [shape("none", INK, 2.5, f"ellipse {cx},{cy + 20} 10,7 205,335")]
    if kind == "open":  # an "o", `size` scales its height
        return [shape("#7A2E2E", INK, 2, f"ellipse {cx},{cy + 12} 6,{max(2.0, 9 * size):.1f} 0,360")]
    return []


def face(cx, cy, r, eye, mouth_kind, mouth_size=1.0, ry=None, blush=True):
    parts = body(cx, cy, r, ry)
    if blush:
        parts += cheeks(cx, cy)
    return parts + eyes(cx, cy, eye) + mouth(cx, cy, mouth_kind, mouth_size)


def limb(x0, y0, x1, y1):
    return [shape("none", OUTLINE, 3, f"line {x0},{y0} {x1},{y1}")]


def note(x, y):
    return [shape(INK, "none", 0, f"ellipse {x},{y} 3.5,2.5 0,360"),
            shape("none", INK, 1.5, f"line {x + 3},{y} {x + 3},{y - 11}"),
            shape("none", INK, 1.5, f"line {x + 3},{y - 11} {x + 8},{y - 8}")]


def tear(x, y):
    return [shape(TEAR, "none", 0, f"ellipse {x},{y} 2.5,3.5 0,360"),
            shape(TEAR, "none", 0, f"polygon {x - 2.3},{y - 1} {x + 2.3},{y - 1} {x},{y - 6}")]


def zzz(x, y, size):
    s = size
    return [shape("none", "#5B6C8F", 1.5,
                  f"polyline {x},{y} {x + s},{y} {x},{y + s} {x + s},{y + s}")]


def sun(x, y, r, rays):
    parts = [shape("#FFB347", "none", 0, f"ellipse {x},{y} {r},{r} 0,360")]
    for i in range(rays):
        a = math.pi * (1 + i / (rays - 1))  # the upper half
        parts += [shape("none", "#FFB347", 2,
                        f"line {x + (r + 3) * math.cos(a):.1f},{y + (r + 3) * math.sin(a):.1f} "
                        f"{x + (r + 8) * math.cos(a):.1f},{y + (r + 8) * math.sin(a):.1f}")]
    return parts


# ---- the frames of each animation: (list of shapes, delay in 1/100 s)

def stretch():
    frames = []
    for k in range(4):
        rx, ry, cy = 30 - 2 * k, 30 + 3 * k, 54 - k
        reach = 8 + 7 * k
        parts = limb(48 - rx + 4, cy, 48 - rx - 8, cy - reach)
        parts += limb(48 + rx - 4, cy, 48 + rx + 8, cy - reach)
        parts += face(48, cy, rx, "closed" if k >= 2 else "happy", "open" if k == 3 else "smile",
                      0.6, ry=ry)
        frames.append((parts, 60 if k in (0, 3) else 25))
    return frames


def walk():
    frames = []
    for k in range(4):
        bob = -2 if k % 2 else 0
        left_up, right_up = (k == 1), (k == 3)
        cy = 48 + bob
        parts = [shape(OUTLINE, "none", 0, f"ellipse 38,{82 - (5 if left_up else 0)} 7,4 0,360"),
                 shape(OUTLINE, "none", 0, f"ellipse 58,{82 - (5 if right_up else 0)} 7,4 0,360")]
        swing = 6 if k == 1 else (-6 if k == 3 else 0)
        parts += limb(20, cy + 4, 12, cy + 14 + swing) + limb(76, cy + 4, 84, cy + 14 - swing)
        parts += face(48, cy, 30, "open", "smile")
        frames.append((parts, 18))
    return frames


def breathe():
    frames = []
    for r in (28, 31, 34, 31):
        parts = face(48, 50, r, "closed", "smile", 0.6)
        if r == 34:
            parts += [shape("none", WATER, 1.5, "ellipse 84,30 5,4 180,360"),
                      shape("none", WATER, 1.5, "ellipse 88,22 4,3 180,360")]
        frames.append((parts, 45))
    return frames


def water():
    frames = []
    for k, level in enumerate((26, 18, 10, 3)):
        parts = face(40, 50, 28, "open" if k < 3 else "happy", "open" if k < 3 else "smile", 0.5)
        top, bottom = 86 - 32, 86
        parts += [shape("none", "#9DB4C8", 1.5, f"line 60,{top - 14} 74,{top + 6}")]  # the straw
        if level:
            parts += [shape(WATER, "none", 0, f"rectangle 73,{bottom - level} 87,{bottom}")]
        parts += [shape("none", "#5B7B99", 2, f"polyline 72,{top} 74,{bottom} 86,{bottom} 88,{top}")]
        frames.append((parts, 40))
    return frames


def dance():
    frames = []
    for k in range(4):
        dx = (-7, 0, 7, 0)[k]
        cx, cy = 48 + dx, 52
        up_left = k in (0, 1)
        parts = limb(cx - 26, cy, cx - 36, cy - (16 if up_left else -8))
        parts += limb(cx + 26, cy, cx + 36, cy - (-8 if up_left else 16))
        parts += face(cx, cy, 28, "happy", "grin", 0.9)
        parts += note(14 if k % 2 else 80, 22 if k < 2 else 16)
        frames.append((parts, 22))
    return frames


def crying():
    frames = []
    for k in range(4):
        parts = face(48, 46, 30, "sad", "frown", blush=False)
        y = 50 + 7 * k
        parts += tear(35, y) + tear(61, 50 + 7 * ((k + 2) % 4))
        frames.append((parts, 20))
    return frames


def yawn():
    frames = []
    steps = (("open", 0.2), ("half", 0.7), ("closed", 1.25), ("half", 0.7))
    for k, (eye, size) in enumerate(steps):
        parts = face(48, 48, 30, eye, "open", size, blush=False)
        if k == 2:
            parts += zzz(78, 12, 7) + zzz(86, 24, 5)
        frames.append((parts, 80 if k == 2 else 30))
    return frames


def waking_up():
    frames = []
    steps = (("closed", "open", 0.25, 0), ("closed", "open", 0.25, 1), ("half", "smile", 0.6, 2),
             ("open", "smile", 1.0, 3))
    for eye, mouth_kind, size, k in steps:
        parts = sun(76, 34 - 4 * k, 9, 5) if k else []
        parts += face(44, 54, 30, eye, mouth_kind, size)
        if k == 0:
            parts += zzz(72, 10, 7) + zzz(82, 22, 5)
        frames.append((parts, 70 if k in (0, 3) else 40))
    return frames


def smile():
    frames = []
    for eye, size, delay in (("open", 0.8, 60), ("open", 1.1, 40), ("closed", 1.1, 12), ("open", 1.1, 80)):
        frames.append((face(48, 48, 32, eye, "smile", size), delay))
    return frames


# ---- writing

def convert_args(size, parts, antialias=True):
    args = ["convert", "-size", f"{size[0]}x{size[1]}", "xc:none"]
    if not antialias:
        args.append("+antialias")
    for fill, stroke, width, cmd in parts:
        args += ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width), "-draw", cmd]
    return args


def draw_png(path, size, parts):
    subprocess.run(convert_args(size, parts) + ["-strip"] + NO_DATES + ["PNG32:" + path], check=True)


def write_gif(path, frames, tmp):
    files = []
    for i, (parts, _) in enumerate(frames):
        f = os.path.join(tmp, f"frame{i}.png")
        subprocess.run(convert_args((SIZE, SIZE), parts, antialias=False) + ["PNG32:" + f], check=True)
        files.append(f)
    args = ["convert", "-loop", "0", "-dispose", "Background"]
    for f, (_, delay) in zip(files, frames):
        args += ["-delay", str(delay), f]
    subprocess.run(args + ["-strip", "GIF:" + path], check=True)


def png_chunks(data):
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body_bytes):
    return struct.pack(">I", len(body_bytes)) + kind + body_bytes + struct.pack(
        ">I", zlib.crc32(kind + body_bytes) & 0xFFFFFFFF)


def write_apng(path, frames, tmp):
    """Frames share one IHDR (all PNG32 of one size); frame 0 is the default image."""
    out = [b"\x89PNG\r\n\x1a\n"]
    seq = 0
    for i, (parts, delay) in enumerate(frames):
        f = os.path.join(tmp, f"still{i}.png")
        draw_png(f, (SIZE, SIZE), parts)
        with open(f, "rb") as fh:
            chunks = list(png_chunks(fh.read()))
        ihdr = next(b for k, b in chunks if k == b"IHDR")
        idats = [b for k, b in chunks if k == b"IDAT"]
        if i == 0:
            out += [chunk(b"IHDR", ihdr), chunk(b"acTL", struct.pack(">II", len(frames), 0))]
        width, height = struct.unpack(">II", ihdr[:8])
        # Whole-canvas frames, cleared to transparent after each, drawn over nothing.
        out.append(chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, width, height, 0, 0, delay, 100, 1, 0)))
        seq += 1
        for data in idats:
            if i == 0:
                out.append(chunk(b"IDAT", data))
            else:
                out.append(chunk(b"fdAT", struct.pack(">I", seq) + data))
                seq += 1
    out.append(chunk(b"IEND", b""))
    with open(path, "wb") as fh:
        fh.write(b"".join(out))


def clock22(path):
    parts = [shape("none", "black", 1.6, "ellipse 11,11 8.6,8.6 0,360"),
             shape("none", "black", 1.6, "line 11,11 11,5.5"),
             shape("none", "black", 1.6, "line 11,11 15,13"),
             shape("black", "none", 0, "ellipse 11,11 1.2,1.2 0,360")]
    draw_png(path, (22, 22), parts)


def clock22_tray(path, scale):
    """The status clock for the tray: a white face in a blue ring with dark hands, so it reads on
    dark panels (the face) and on light ones (the ring and hands) alike."""
    def k(v):
        return round(v * scale, 2)
    c = k(11)
    parts = [shape("#2E6F95", "#1D4E6B", k(1), f"ellipse {c},{c} {k(10)},{k(10)} 0,360"),
             shape("white", "none", 0, f"ellipse {c},{c} {k(7)},{k(7)} 0,360"),
             shape("none", "#1D4E6B", k(1.8), f"line {c},{c} {c},{k(6)}"),
             shape("none", "#1D4E6B", k(1.8), f"line {c},{c} {k(14.5)},{k(13)}"),
             shape("#1D4E6B", "none", 0, f"ellipse {c},{c} {k(1.3)},{k(1.3)} 0,360")]
    draw_png(path, (round(22 * scale), round(22 * scale)), parts)


def icon130(path):
    parts = [shape("#2E6F95", "#1D4E6B", 3, "roundrectangle 4,4 125,125 28,28"),
             shape("#3F86AE", "none", 0, "ellipse 65,68 50,50 0,360")]
    parts += face(65, 70, 38, "happy", "smile", 1.3)
    parts += [shape("white", "#1D4E6B", 2, "ellipse 102,28 14,14 0,360"),
              shape("none", "#1D4E6B", 2, "line 102,28 102,19"),
              shape("none", "#1D4E6B", 2, "line 102,28 108,31")]
    draw_png(path, (130, 130), parts)


NOTES = {"C5": 523.25, "E5": 659.26, "G5": 783.99, "C6": 1046.50}


def sound(path, notes, gap, tail):
    """Bell-like notes, overlapping: a sine and a softer octave, struck and left to decay.

    8 kHz is plenty for sines below 2.1 kHz and keeps the files small."""
    with tempfile.TemporaryDirectory() as tmp:
        pieces = []
        for i, n in enumerate(notes):
            f = os.path.join(tmp, f"n{i}.wav")
            hz = NOTES[n]
            length = tail + gap * (len(notes) - 1 - i)
            subprocess.run(SOX + ["-n", "-r", "8000", "-b", "16", f, "synth", f"{length:.3f}", "sine", f"{hz}",
                                  "sine", f"{2 * hz}", "remix", "1v0.7,2v0.25", "fade", "l", "0.005",
                                  f"{length:.3f}", f"{length - 0.01:.3f}", "pad", f"{gap * i:.3f}", "0"],
                           check=True)
            pieces.append(f)
        mixed = pieces[0]
        if len(pieces) > 1:
            mixed = os.path.join(tmp, "mix.wav")
            subprocess.run(SOX + ["-m"] + pieces + [mixed], check=True)
        subprocess.run(SOX + [mixed, "-r", "8000", "-b", "16", "-c", "1", "-e", "signed-integer", "--comment", "",
                              path, "gain", "-n", "-4"], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        clock22(os.path.join(OUT, "clock22.png"))
        clock22_tray(os.path.join(OUT, "clock22-tray.png"), 1)
        clock22_tray(os.path.join(OUT, "clock22-tray@2x.png"), 2)
        icon130(os.path.join(OUT, "icon 130.png"))
        write_apng(os.path.join(OUT, "Waking up _ SMall.png"), waking_up(), tmp)
        write_apng(os.path.join(OUT, "Smile _Small.png"), smile(), tmp)
        gifs = {"Crying_small": crying, "Yawn_small": yawn, "mascot_stretch": stretch, "mascot_walk": walk,
                "mascot_breathe": breathe, "mascot_water": water, "mascot_dance": dance}
        for name, frames in gifs.items():
            write_gif(os.path.join(OUT, name + ".gif"), frames(), tmp)
    sound(os.path.join(OUT, "afterMorningRoutine.wav"), ["C5", "E5", "G5", "C6"], 0.16, 1.0)
    sound(os.path.join(OUT, "everyActivity.wav"), ["G5", "C6"], 0.14, 0.8)


if __name__ == "__main__":
    main()
