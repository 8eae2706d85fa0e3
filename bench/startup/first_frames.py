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
import os
import statistics
import subprocess
import sys
import tempfile
import time

from run import Session, log, private_env, stop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from x_frames import SPLASH, Frames, near, prevailing  # noqa: E402

def classify(samples):
    """'dark' (a flat splash colour), 'painted' (the splash page), or the
    prevailing colour as text."""
    mode = prevailing(samples)
    if not near(mode, SPLASH, 12):
        return "#%02x%02x%02x" % mode
    varied = sum(1 for s in samples if not near(s, mode, 6))
    return "painted" if varied >= len(samples) * 0.03 else "dark"


def measure(shell, session, timeout_s):
    with tempfile.TemporaryDirectory(prefix="kx-frames-") as home:
        env = private_env(session, home)
        x = Frames(session.display)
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
                samples = x.capture(window)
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
