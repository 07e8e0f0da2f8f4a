#!/usr/bin/env python3
"""ScreenHand.py: plays the campaign in the real game as a person does, from the screen alone.

It starts the game on the display in DISPLAY (a copy of the build's data folder, the shipped
window of 800 x 600), clicks through the menu ("New Campaign", the briefing's "Launch"), and flies
with a hand under a person's limits: it looks at the window (10 looks a second, acting on what it
saw 0.2 s before; the newcomer 5 a second, 0.3 s late, marks misread by up to 4 pixels), finds the
HUD's marks by their pixels (the aiming mark at the centre, the lead marker, the target's frame,
the arrow to a target off the view, the radar's dots, the target's hull gauge, the own speed
gauge), moves the mouse at most 20 units each 20 ms and holds keys (W, H, Y, Tab, the left button).
What the world holds (positions, classes, names) it never reads; the game's log only tells it when
a level was loaded or ended and how, for the record.

    Tests/Tools/ScreenHand.py [--hand pilot|newcomer] [--escort-tries N] [--dogfight-tries N]
                              [--escort-idle] [--bin build/Bin] [--data build/Data] [--shots DIR]

Dogfight is flown (and retried) until it is won, then Escort, retried from its debriefing until it
is won or the tries are spent; with --escort-idle Escort is left alone (nothing pressed), to see
that it is lost. Every try's outcome is printed; screenshots land in --shots.
"""
import argparse
import ctypes
import ctypes.util
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

# --- The display: screen captures through XGetImage, input through XTest. -----------------------

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

W, H = 800, 600
CX, CY = W // 2, H // 2


def xdotool(*args):
    """What xdotool printed; a call that hangs (a display that stops answering) ends the run at the limit."""
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout
    except subprocess.TimeoutExpired:
        sys.exit("ScreenHand: xdotool %s took over 20 s" % " ".join(args))


class Display:
    def __init__(self):
        self.d = x11.XOpenDisplay(None)
        if not self.d:
            sys.exit("ScreenHand: no display (set DISPLAY)")
        self.root = x11.XDefaultRootWindow(self.d)
        self.ox = self.oy = 0
        self.held = set()
        self.nudge = 1

    def find_window(self):
        for win in xdotool("search", "--name", "Zorvan Drift").split():
            geo = xdotool("getwindowgeometry", "--shell", win)
            g = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            if int(g.get("WIDTH", 0)) == W and int(g.get("HEIGHT", 0)) == H:
                self.ox, self.oy = int(g["X"]), int(g["Y"])
                # The hand rests on the window, which holds the keyboard (no window manager gives it).
                xdotool("mousemove", str(self.ox + W // 2), str(self.oy + H // 2), "windowfocus", win)
                return True
        return False

    def capture(self):
        """The game window's pixels, 4 bytes each (blue, green, red, pad), row by row."""
        im = x11.XGetImage(self.d, self.root, self.ox, self.oy, W, H, 0xFFFFFFFF, 2)
        if not im:
            return None
        c = im.contents
        data = ctypes.string_at(c.data, c.bytes_per_line * H)
        x11.XDestroyImage(im)
        return data

    def move(self, dx, dy):
        if dx or dy:
            xtst.XTestFakeRelativeMotionEvent(self.d, int(dx), int(dy), 0)
            x11.XFlush(self.d)

    def _code(self, key):
        return x11.XKeysymToKeycode(self.d, x11.XStringToKeysym(key.encode()))

    def key(self, key, down):
        """A key by its X name ("w", "Tab"), or a mouse button as "button1"."""
        if (key in self.held) == down:
            return
        if key.startswith("button"):
            xtst.XTestFakeButtonEvent(self.d, int(key[6:]), int(down), 0)
            if not down:
                # SDL may hold back the release of a click soon after another until the next X event:
                # a pixel's move, back and forth so that the hand does not drift.
                self.nudge = -self.nudge
                xtst.XTestFakeRelativeMotionEvent(self.d, self.nudge, 0, 0)
        else:
            xtst.XTestFakeKeyEvent(self.d, self._code(key), int(down), 0)
        x11.XFlush(self.d)
        (self.held.add if down else self.held.discard)(key)

    def hold(self, keys):
        for k in list(self.held - set(keys)):
            self.key(k, False)
        for k in keys:
            self.key(k, True)

    def release_all(self):
        self.hold(())

    def tap(self, key, secs=0.15):
        self.key(key, True)
        time.sleep(secs)
        self.key(key, False)


def save_png(path, data):
    """The capture as a PNG (no imaging library: zlib and a few chunks)."""
    import struct
    import zlib
    rows = bytearray()
    for y in range(H):
        row = data[y * W * 4:(y + 1) * W * 4]
        rgb = bytearray(W * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        rows += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 3)) + chunk(b"IEND", b""))


# --- The menu: its cursor follows relative motion, 2.7 pixels a count at the shipped mouse speed. --

def point(disp, x, y):
    for _ in range(5):
        disp.move(-300, -300)
        time.sleep(0.05)
    for axis, left in ((0, x), (1, y)):
        while left > 0:
            c = 10 if left >= 27 else (left * 10 + 26) // 27
            disp.move(c, 0) if axis == 0 else disp.move(0, c)
            left -= c * 27 // 10
            time.sleep(0.05)
    time.sleep(0.3)


def click(disp, x, y):
    point(disp, x, y)
    disp.tap("button1", 0.3)


# --- Reading the HUD. Its marks are drawn in full colours (the target's frame, lead marker and arrow
# in its side's colour: red for an enemy, magenta for the mission's ship; the radar's dots red, green,
# grey, blue or white), which the scene's lit and blended pixels hardly ever hit exactly. -----------

_HI = bytes(1 if v >= 0xF0 else 0 for v in range(256))
_DIM = bytes(1 if v >= 0x30 else 0 for v in range(256))
_TEXT = bytes(1 if v >= 0xB0 else 0 for v in range(256))
_LO = bytes(1 if v <= 0x12 else 0 for v in range(256))
RUN = re.compile(rb"\x01+")


def mask(data, red, green, blue, full=_HI):
    """Pixels whose channels are full (True) or empty (False) as given: 1 a pixel, 0 else."""
    n = -1
    for channel, lit in ((2, red), (1, green), (0, blue)):
        plane = data[channel::4].translate(full if lit else _LO)
        n &= int.from_bytes(plane, "little")
    return n.to_bytes(W * H, "little")


def runs(m):
    """The mask's horizontal runs: (y, x0, x1), x1 exclusive."""
    out = []
    for r in RUN.finditer(m):
        s, e = r.span()
        y = s // W
        while s < e:  # a run may cross a row's end
            row_end = min(e, (y + 1) * W)
            out.append((y, s - y * W, row_end - y * W))
            s = row_end
            y += 1
    return out


def blobs(rs):
    """Runs joined into 8-connected blobs: lists of runs."""
    rs = sorted(rs)
    parent = list(range(len(rs)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i
    by_row = {}
    for i, (y, x0, x1) in enumerate(rs):
        by_row.setdefault(y, []).append(i)
    for i, (y, x0, x1) in enumerate(rs):
        for j in by_row.get(y - 1, ()):
            _, a0, a1 = rs[j]
            if a0 <= x1 and x0 <= a1:
                parent[find(i)] = find(j)
    groups = {}
    for i in range(len(rs)):
        groups.setdefault(find(i), []).append(rs[i])
    return list(groups.values())


def bbox(b):
    return (min(r[1] for r in b), min(r[0] for r in b), max(r[2] for r in b), max(r[0] for r in b) + 1)


def count(b):
    return sum(r[2] - r[1] for r in b)


RADAR_X, RADAR_Y, RADAR_R = 700, 500, 80


class Reading:
    """What one look at the screen shows."""

    def __init__(self):
        self.target = False      # the target's hull gauge is up
        self.on_screen = False   # its lead marker is on the screen
        self.arrow = False       # else the arrow round the middle points to it
        self.off_x = self.off_y = 0.0  # the marker's (or the arrow tip's) offset from the aiming mark
        self.width = 0.0         # the target's frame's width (0 without a frame)
        self.frame = None        # its centre
        self.hull = None         # the target's hull gauge, 0..1
        self.speed = 0.0         # the own speed gauge, 0..1
        self.radar = []          # red contacts: (dx, dy, pixels) from the radar's centre
        self.friends = []        # green contacts


def gauge(data, x0, y, width):
    """How far a gauge's fill reaches along its middle row, 0..1: its green stands out of the dark
    inside the frame, whose bright ends are left out."""
    lit = 0
    inner = range(3, width - 3)
    for i in inner:
        b, g, r = data[(y * W + x0 + i) * 4:(y * W + x0 + i) * 4 + 3]
        if g >= 0x38 and g > 2 * max(r, b):
            lit = i - 2
    return lit / float(len(inner))


def read(data):
    r = Reading()
    # The target's hull gauge (160 x 10 at 620, 386 of the window) and its text show only while a
    # target is selected: the text's green above the gauge tells.
    green = runs(mask(data, 0, 1, 0, _TEXT))
    r.target = sum(x1 - x0 for y, x0, x1 in green if 366 <= y < 382 and 620 <= x0 < 700) > 15
    r.speed = gauge(data, 80, 558, 180)
    in_radar = lambda y, x: (x - RADAR_X) ** 2 + (y - RADAR_Y) ** 2 < (RADAR_R + 12) ** 2
    for b in blobs([q for q in runs(mask(data, 1, 0, 0)) if in_radar(q[0], (q[1] + q[2]) / 2)]):
        x0, y0, x1, y1 = bbox(b)
        r.radar.append(((x0 + x1) / 2 - RADAR_X, (y0 + y1) / 2 - RADAR_Y, count(b)))
    for b in blobs([q for q in green if in_radar(q[0], (q[1] + q[2]) / 2)]):
        x0, y0, x1, y1 = bbox(b)
        if 3 <= count(b) <= 30 and abs(math.hypot((x0 + x1) / 2 - RADAR_X, (y0 + y1) / 2 - RADAR_Y) - 77) > 5:
            r.friends.append(((x0 + x1) / 2 - RADAR_X, (y0 + y1) / 2 - RADAR_Y, count(b)))
    if not r.target:
        return r
    r.hull = gauge(data, 620, 392, 160)
    # The selection's marks in the enemy's red, down to the dim end of the frame's lines, which
    # fade along their length; the lit scene's reds carry some green and blue.
    scene = [q for q in runs(mask(data, 1, 0, 0, _DIM)) if not in_radar(q[0], (q[1] + q[2]) / 2)]
    leads, frames = [], []
    for b in blobs(scene):
        x0, y0, x1, y1 = bbox(b)
        w, h, n = x1 - x0, y1 - y0, count(b)
        fill = n / float(w * h)
        # The arrow: a solid triangle whose tip lies 135 pixels from the middle.
        far = max(((q[1] if abs(q[1] - CX) > abs(q[2] - 1 - CX) else q[2] - 1, q[0]) for q in b),
                  key=lambda p: (p[0] - CX) ** 2 + (p[1] - CY) ** 2)
        dist = math.hypot(far[0] - CX, far[1] - CY)
        if n >= 60 and 128 <= dist <= 142 and w <= 26 and h <= 26 and fill >= 0.3:
            r.arrow = True
            r.off_x, r.off_y = far[0] - CX, far[1] - CY
            continue
        # The frame's lines fade from one corner: it shows as one or two L-shaped pieces, each with a
        # full row (top or bottom) and a full column (left or right).
        if (w >= 9 or h >= 9) and fill < 0.45:
            rows = [sum(q[2] - q[1] for q in b if q[0] == y) for y in (y0, y1 - 1)]
            cols = [sum(1 for q in b if q[1] <= x < q[2]) for x in (x0, x1 - 1)]
            if max(rows) >= w - 2 and max(cols) >= h - 2 and min(w, h) >= 3:
                frames.append((x0, y0, x1, y1))
                continue
        # The lead marker: a hollow diamond (its dot apart), 11 to 20 pixels across: its middle row
        # holds its two sides.
        if 8 <= w <= 22 and 8 <= h <= 22 and n >= 12 and fill < 0.5:
            mid = sorted(q[1:] for q in b if q[0] == (y0 + y1) // 2)
            if len(mid) >= 2 and mid[-1][0] - mid[0][1] >= w // 3:
                leads.append(((x0 + x1) / 2, (y0 + y1) / 2))
    if frames:
        # Pieces of one frame: the largest and what touches its box.
        x0, y0, x1, y1 = max(frames, key=lambda f: (f[2] - f[0]) * (f[3] - f[1]))
        for f in frames:
            if f[0] <= x1 + 2 and x0 <= f[2] + 2 and f[1] <= y1 + 2 and y0 <= f[3] + 2:
                x0, y0, x1, y1 = min(x0, f[0]), min(y0, f[1]), max(x1, f[2]), max(y1, f[3])
        r.width = x1 - x0
        r.frame = ((x0 + x1) / 2, (y0 + y1) / 2)
    if leads:
        near = r.frame or (CX, CY)
        lx, ly = min(leads, key=lambda p: (p[0] - near[0]) ** 2 + (p[1] - near[1]) ** 2)
        r.on_screen = True
        r.arrow = False
        r.off_x, r.off_y = lx - CX, ly - CY
    elif r.frame:
        # No marker found: the frame's middle stands in.
        r.on_screen = True
        r.arrow = False
        r.off_x, r.off_y = r.frame[0] - CX, r.frame[1] - CY
    return r


# --- The hand. ----------------------------------------------------------------------------------

HANDS = {
    # look (s), delay (s), misreading (px), share of the practised gain
    "pilot": (0.1, 0.2, 0.0, 1.0),
    "newcomer": (0.2, 0.3, 4.0, 0.5),
}
MOST_MOUSE = 20.0  # mouse units each 20 ms


class Hand:
    def __init__(self, disp, limits, seed):
        self.disp = disp
        self.look, self.delay, self.error, self.gain = limits
        self.rng = random.Random(seed)
        self.seen = []  # (time, reading) back to the oldest a look may still act on
        self.before = False
        self.last = (0.0, 0.0)
        self.move = (0.0, 0.0)
        self.keys = set()
        self.carry = [0.0, 0.0]

    def observe(self, now, data):
        self.seen.append((now, read(data)))

    def acted(self, now):
        """What the screen showed the delay before: the newest reading at least that old."""
        while len(self.seen) > 1 and self.seen[1][0] <= now - self.delay:
            self.seen.pop(0)
        if not self.seen or self.seen[0][0] > now - self.delay:
            return None
        r = self.seen[0][1]
        if self.error and r.target:
            e = lambda: self.rng.uniform(-self.error, self.error)
            r = _copy(r)
            r.off_x += e()
            r.off_y += e()
            if r.on_screen:
                r.width = max(0.0, r.width + e())
        return r

    def steer(self, r, in_range=20.0, fire=True):
        """Toward the lead marker by its offset and how fast it closes, or along the arrow."""
        steered = False
        if not r.target:
            self.move = (0.0, 0.0)
        elif not r.on_screen and not r.arrow:
            # The marks flicker out for a look (the frame fading, a marker behind the own ship):
            # the hand goes on as it went.
            pass
        elif not r.on_screen:
            n = math.hypot(r.off_x, r.off_y) or 1.0
            self.move = (r.off_x / n * MOST_MOUSE, r.off_y / n * MOST_MOUSE)
        else:
            gain, damping = 0.15 * self.gain, 0.3 * self.gain * 0.1 / self.look
            ex = gain * r.off_x + (damping * (r.off_x - self.last[0]) if self.before else 0.0)
            ey = gain * r.off_y + (damping * (r.off_y - self.last[1]) if self.before else 0.0)
            n = math.hypot(ex, ey)
            if n > MOST_MOUSE:
                ex, ey = ex * MOST_MOUSE / n, ey * MOST_MOUSE / n
            self.move = (ex, ey)
            self.last = (r.off_x, r.off_y)
            steered = True
            off = math.hypot(r.off_x, r.off_y)
            # The trigger held while the aiming mark is on the marker, or inside a near target's
            # frame around it; Tab (the afterburner) to close on a far one.
            if fire and r.width >= in_range and off < max(20.0, 0.5 * r.width + 8.0):
                self.keys.add("button1")
            if off < 60.0 and r.width < in_range:
                self.keys.add("Tab")
        self.before = steered

    def tick(self, dt):
        """One 20 ms tick of the mouse: whole units, the fractions carried."""
        self.carry[0] += self.move[0] * dt / 0.02
        self.carry[1] += self.move[1] * dt / 0.02
        dx, dy = int(self.carry[0]), int(self.carry[1])
        self.carry[0] -= dx
        self.carry[1] -= dy
        self.disp.move(dx, dy)


def _copy(r):
    c = Reading()
    c.__dict__.update(r.__dict__)
    return c


# --- A level flown. -----------------------------------------------------------------------------

# The game asks for vertical sync (a swap interval of 1), which a virtual display does not give: it
# would draw 150 frames a second, where the mouse turns the ship the less the shorter the frame.
# This shim paces each swap to a monitor's refresh, as the sync it asked for would.
VSYNC_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
void SDL_GL_SwapWindow(void* window)
{
    static void (*swap)(void*);
    static double next, period;
    if (!swap) {
        swap = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        period = 1.0 / atof(getenv("ZD_REFRESH_HZ"));
    }
    swap(window);
    double t = now();
    if (next < t - period)
        next = t;
    next += period;
    if (next > t) {
        struct timespec d = {(time_t)(next - t), (long)((next - t - (time_t)(next - t)) * 1e9)};
        nanosleep(&d, 0);
    }
}
"""


def vsync_shim(folder, hz):
    """The swap pacer built into FOLDER; None (the game's own pace) when it cannot be built."""
    src, lib = os.path.join(folder, "vsync.c"), os.path.join(folder, "vsync.so")
    with open(src, "w") as f:
        f.write(VSYNC_SHIM)
    if subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", lib, src, "-ldl"]).returncode != 0:
        print("ScreenHand: cannot build the swap pacer; the game draws at its own pace", file=sys.stderr)
        return None
    return lib

class Game:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="screenhand.")
        os.makedirs(os.path.join(self.work, "Bin"))
        shutil.copytree(args.data, os.path.join(self.work, "Data"))
        # The first start's mode, whatever the setup tool saved: a window of 800 x 600.
        here = os.path.dirname(os.path.abspath(__file__))
        shutil.copy(os.path.join(here, "..", "..", "Data", "Cfg", "configQV.scr"),
                    os.path.join(self.work, "Data", "Cfg", "configQV.scr"))
        self.log = os.path.join(self.work, "Bin", "game.dbg")
        self.trace = open(os.path.join(args.shots, "trace.txt"), "w") if args.trace else None
        env = dict(os.environ, ALSOFT_DRIVERS="null", ZD_NO_MSGBOX="1")
        shim = vsync_shim(self.work, args.refresh) if args.refresh > 0 else None
        if shim:
            env.update(LD_PRELOAD=shim, ZD_REFRESH_HZ=str(args.refresh))
        self.proc = subprocess.Popen([os.path.abspath(os.path.join(args.bin, "game"))],
                                     cwd=os.path.join(self.work, "Bin"), env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def text(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def logged(self, what):
        return self.text().count(what)

    def wait(self, what, n=1, secs=60):
        end = time.time() + secs
        while time.time() < end:
            if self.logged(what) >= n:
                return True
            if self.proc.poll() is not None:
                sys.exit("ScreenHand: the game ended")
            time.sleep(0.1)
        return False

    def quit(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.copy(self.log, os.path.join(self.args.shots, "game.dbg"))
        shutil.rmtree(self.work, ignore_errors=True)


def fly(game, disp, hand, level, tag, limit=320.0, idle=False):
    """Flies a level from its first frame until the menu map comes back (idle: with nothing
    pressed); returns the outcome."""
    loaded = game.logged("Closing loading screen!")
    failed = game.logged("Critical level failed")
    start = time.time()
    next_look = start + hand.rng.uniform(0.0, 1.0)
    next_tick = start
    next_shot = start + 5.0
    pressed_h = False
    held = {"w"}
    shots = 0
    while time.time() - start < limit:
        now = time.time()
        if now >= next_look:
            next_look += hand.look
            data = disp.capture()
            if data:
                hand.observe(now, data)
                if now >= next_shot and shots < 12:
                    save_png(os.path.join(game.args.shots, "%s-%03d.png" % (tag, int(now - start))), data)
                    next_shot += 20.0
                    shots += 1
            r = hand.acted(now)
            hand.keys = set()
            if r is not None and not idle:
                if level == "Dogfight":
                    if not r.on_screen or r.width < 30.0 or r.speed < 0.8:
                        hand.keys.add("w")
                    if not r.target:
                        hand.move = (0.0, 0.0)
                        if not pressed_h:
                            hand.keys.add("h")
                        pressed_h = not pressed_h
                    else:
                        pressed_h = False
                        hand.steer(r)
                else:
                    pressed_h = escort(hand, r, pressed_h)
            disp.hold(hand.keys)
            if game.trace and r is not None:
                game.trace.write("%s %.2f %s move %.1f %.1f keys %s\n" % (
                    tag, now - start, describe(r), hand.move[0], hand.move[1], ",".join(sorted(hand.keys))))
                game.trace.flush()
        if now >= next_tick:
            hand.tick(0.02)
            next_tick += 0.02
            if next_tick < now:
                next_tick = now + 0.02
        if game.logged("Closing loading screen!") > loaded:
            break
        if game.proc.poll() is not None:
            sys.exit("ScreenHand: the game ended in flight")
        time.sleep(max(0.0, min(next_tick, next_look) - time.time()))
    disp.release_all()
    seconds = time.time() - start
    time.sleep(2.0)
    data = disp.capture()
    if data:
        save_png(os.path.join(game.args.shots, "%s-debriefing.png" % tag), data)
    won = game.logged("Critical level failed") == failed and game.logged("Closing loading screen!") > loaded
    return won, seconds


def frame_rates(game, since):
    """The least, median and most of the frame rates logged after the log's first SINCE bytes."""
    rates = sorted(float(f) for f in re.findall(r"\[SYSTEM\]: Fps: ([0-9.]+)", game.text()[since:]))
    if not rates:
        return "no frame rate logged"
    return "%.0f/%.0f/%.0f fps" % (rates[0], rates[len(rates) // 2], rates[-1])


def describe(r):
    """One look's reading, for the trace."""
    if not r.target:
        seen = "none"
    else:
        seen = "%s %.0f %.0f w %.0f hull %.2f" % ("marker" if r.on_screen else "arrow" if r.arrow else "lost",
                                                  r.off_x, r.off_y, r.width, r.hull or 0.0)
    return "%s speed %.2f radar %d/%d" % (seen, r.speed, len(r.radar), len(r.friends))


def escort(hand, r, pressed_h):
    """Escort: each raider kept until it breaks, the raiders' carrier (the radar's big red dot at
    the target's bearing) passed over with H; the throttle let go close to a raider."""
    if not r.target:
        hand.move = (0.0, 0.0)
        hand.keys.add("w")
        if not pressed_h:
            hand.keys.add("h")
        return not pressed_h
    if is_capital(r):
        hand.keys.add("w")
        if not pressed_h:
            hand.keys.add("h")
        return not pressed_h
    if not r.on_screen or r.width < 25.0 or r.speed < 40.0 / 70.0:
        hand.keys.add("w")
    hand.steer(r, in_range=10.0)
    return False


def is_capital(r):
    """The radar's contacts at the target's bearing are a capital ship's 5 x 5 square alone: a
    raider's small dot there too leaves the target a raider."""
    if not r.radar:
        return False
    if r.on_screen and r.frame:
        bx, by = r.frame[0] - CX, r.frame[1] - CY
    else:
        bx, by = r.off_x, r.off_y
    if math.hypot(bx, by) < 15.0:
        return False
    bearing = math.atan2(by, bx)
    near = [d for d in r.radar if abs(math.remainder(math.atan2(d[1], d[0]) - bearing, math.tau)) < 0.3]
    return bool(near) and all(d[2] >= 20 for d in near)


def kills(game):
    m = re.findall(r"campaign totals.*", game.text())
    return m[-1] if m else ""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--hand", choices=HANDS, default="pilot")
    p.add_argument("--dogfight-tries", type=int, default=3)
    p.add_argument("--escort-tries", type=int, default=5)
    p.add_argument("--escort-idle", action="store_true", help="Escort flown with nothing pressed")
    p.add_argument("--bin", default="build/Bin")
    p.add_argument("--data", default="build/Data")
    p.add_argument("--shots", default="/tmp/screenhand")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--trace", action="store_true", help="each look's reading and act in SHOTS/trace.txt")
    p.add_argument("--refresh", type=float, default=60.0, help="the monitor's refresh (0: the game's own pace)")
    args = p.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    disp = Display()
    game = Game(args)
    try:
        if not game.wait("Closing loading screen!", 1, 60):
            sys.exit("ScreenHand: the menu never loaded")
        time.sleep(2.0)
        if not disp.find_window():
            sys.exit("ScreenHand: no game window of 800 x 600")
        # "New Campaign", then the briefing's "Launch"; clicks the game missed are made again.
        for attempt in range(3):
            click(disp, 400, 276)
            time.sleep(1.5)
            click(disp, 520, 476)
            if game.wait("Closing loading screen!", 2, 20):
                break
            save_png(os.path.join(args.shots, "menu-%d.png" % attempt), disp.capture())
            disp.find_window()
        results = []
        for level, tries in (("Dogfight", args.dogfight_tries), ("Escort", args.escort_tries)):
            for t in range(1, tries + 1):
                # The level's loading screen closes after the click that launched it (the first
                # level's has closed already).
                if results and not game.wait("Closing loading screen!", game.logged("Closing loading screen!") + 1, 60):
                    sys.exit("ScreenHand: %s did not load" % level)
                time.sleep(0.5)
                disp.find_window()
                hand = Hand(disp, HANDS[args.hand], args.seed * 1000 + len(results))
                tag = "%s-%s-%d" % (level.lower(), args.hand, t)
                idle = level == "Escort" and args.escort_idle
                since = len(game.text())
                won, secs = fly(game, disp, hand, level, tag, idle=idle)
                line = "%s try %d (%s): %s after %.0f s at %s; %s" % (
                    level, t, "idle" if idle else args.hand, "won" if won else "lost", secs,
                    frame_rates(game, since), kills(game))
                print(line, flush=True)
                results.append(line)
                time.sleep(2.0)
                if won:
                    click(disp, 520, 476)  # "Continue": the next briefing
                    time.sleep(1.5)
                    click(disp, 520, 476)  # its "Launch"
                    break
                click(disp, 400, 426)  # "Retry"
            else:
                break
    finally:
        disp.release_all()
        game.quit()


if __name__ == "__main__":
    main()
