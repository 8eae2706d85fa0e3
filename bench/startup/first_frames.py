#!/usr/bin/python3
"""First-frames benchmark: what the main window shows in its first second.

For each shell given, it starts the shell N times (alternating between the
shells, one warm-up round not counted) and, from just before each start,
measures:
  - mapped: the main window being mapped (X's MapNotify, seen by a client that
    watches the root window);
  - first dark frame: the first capture of the window whose prevailing colour
    is the splash page's background (midnight-950, #1a1140);
  - splash painted: the first capture that shows the splash page itself (its
    glows and card over that colour, not a flat fill).
The window is captured over and over with XGetImage (a few milliseconds each),
from the moment it is mapped until the splash has painted. Captures before the
first dark one are counted and their prevailing colour named: a light grey
there is the flash this benchmark is about.

Everything runs inside a private virtual display without a window manager and
a private D-Bus session, with fresh XDG folders for every start (see run.py).
The splash page needs no server for this: it paints before it asks one.

    bench/startup/first_frames.py --shell NAME=PATH [--shell NAME=PATH ...]
                                  [--runs N] [--timeout SECONDS]

For example, today's shell against one built from an older commit:
    bench/startup/first_frames.py --shell new=build/dev/src/korvexa \\
                                  --shell old=/tmp/old/build/dev/src/korvexa
"""

import argparse
import collections
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

from run import Session, log, stop

SPLASH = (0x1A, 0x11, 0x40)
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF
SAMPLES = (48, 30)  # sample grid over the window, columns x rows


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class X:
    """A client of the display that sees windows being mapped and captures them."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        # A window that goes away under a capture is no reason to end.
        self._ignore = ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self._ignore)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)
        x.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.dpy, 0)

    def drain(self):
        event = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))

    def mapped_window(self, min_width=300):
        """A top-level window mapped since the last look (not a pop-up), or None."""
        event = XEvent()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                size = self.size(event.xmap.window)
                if size and size[0] >= min_width:
                    return event.xmap.window
        return None

    def size(self, window):
        attrs = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return None
        return attrs.width, attrs.height

    def samples(self, window, width, height):
        """The colours of a grid of points over the window, or None."""
        image = self.x.XGetImage(self.dpy, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError("expected a 24-bit display with 32 bits per pixel")
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            cols, rows = SAMPLES
            out = []
            for r in range(rows):
                y = (2 * r + 1) * img.height // (2 * rows)
                for c in range(cols):
                    i = y * img.bytes_per_line + (2 * c + 1) * img.width // (2 * cols) * 4
                    out.append((data[i + 2], data[i + 1], data[i]))  # BGRX
            return out
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def near(rgb, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, target))


def classify(samples):
    """'dark' (a flat splash colour), 'painted' (the splash page), or the
    prevailing colour as text."""
    mode, _ = collections.Counter(samples).most_common(1)[0]
    if not near(mode, SPLASH, 12):
        return "#%02x%02x%02x" % mode
    varied = sum(1 for s in samples if not near(s, mode, 6))
    return "painted" if varied >= len(samples) * 0.03 else "dark"


def measure(shell, session, timeout_s):
    with tempfile.TemporaryDirectory(prefix="kx-frames-") as home:
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "DISPLAY": session.display,
            "DBUS_SESSION_BUS_ADDRESS": session.bus_address,
            "NO_AT_BRIDGE": "1",
            "XDG_CONFIG_HOME": f"{home}/config",
            "XDG_CACHE_HOME": f"{home}/cache",
            "XDG_DATA_HOME": f"{home}/data",
            "XDG_RUNTIME_DIR": f"{home}/runtime",
        }
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        x = X(session.display)
        x.drain()
        started = time.monotonic()
        proc = subprocess.Popen([shell], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        result = {"mapped": None, "dark": None, "painted": None, "before_dark": []}
        try:
            deadline = started + timeout_s
            window = None
            while window is None:
                if time.monotonic() > deadline:
                    raise TimeoutError("no window was mapped")
                window = x.mapped_window()
                if window is None:
                    time.sleep(0.001)
            result["mapped"] = time.monotonic() - started
            while result["painted"] is None:
                if time.monotonic() > deadline:
                    raise TimeoutError("the splash page did not paint")
                size = x.size(window)
                samples = x.samples(window, *size) if size else None
                at = time.monotonic() - started
                if not samples:
                    continue
                kind = classify(samples)
                if kind in ("dark", "painted") and result["dark"] is None:
                    result["dark"] = at
                if kind == "painted":
                    result["painted"] = at
                elif result["dark"] is None:
                    result["before_dark"].append(kind)
        finally:
            stop(proc)
            x.close()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", action="append", required=True, metavar="NAME=PATH",
                        help="a shell executable to measure, by a name of your choice")
    parser.add_argument("--runs", type=int, default=10, help="starts of each shell (default 10)")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--verbose", action="store_true", help="print every sample")
    args = parser.parse_args()
    shells = dict(item.split("=", 1) for item in args.shell)

    session = Session()
    results = {name: [] for name in shells}
    try:
        names = list(shells)
        order = []
        for pair in range(args.runs + 1):
            order += names if pair % 2 == 0 else names[::-1]
        for index, name in enumerate(order):
            r = measure(shells[name], session, args.timeout)
            counted = index >= len(names)
            if counted:
                results[name].append(r)
            if args.verbose or not counted:
                seen = collections.Counter(r["before_dark"])
                log(f"  {'' if counted else '(warm-up) '}{name}: mapped {r['mapped'] * 1000:.0f}"
                    f" ms, dark {r['dark'] * 1000:.0f} ms, painted {r['painted'] * 1000:.0f} ms;"
                    f" before dark: {dict(seen) or 'nothing'}")
    finally:
        session.close()

    load = os.getloadavg()[0]
    if load > (os.cpu_count() or 1) * 0.5:
        log(f"note: load average {load:.1f} on {os.cpu_count()} cores; the times are noisy")
    print(f"{'':34}" + "".join(f"{name:>14}" for name in shells)
          + f"   (medians of {args.runs} starts, ms from start)")
    for label, key in (("window mapped", "mapped"), ("first frame of the splash colour", "dark"),
                       ("splash painted", "painted")):
        print(f"{label:34}" + "".join(
            f"{statistics.median(r[key] for r in results[n]) * 1000:>14.0f}" for n in shells))
    print(f"{'captures before the first dark one':34}" + "".join(
        f"{statistics.median(len(r['before_dark']) for r in results[n]):>14.0f}" for n in shells))
    for name in shells:
        colours = collections.Counter(c for r in results[name] for c in r["before_dark"])
        print(f"  {name}: colours seen before the splash colour: {dict(colours) or 'none'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
