#!/usr/bin/python3
"""Network start-up benchmark: Korvexa Desktop, a plain WebKitGTK window and
Chromium's --app window on a real-size application behind an emulated internet
link (40 ms round trip on every connection set-up and response, 50 Mbit/s,
HTTPS; net_app.py says how the link is emulated in a proxy, since the kernel
here has no netem, and what the application is).

For each program, in one run with the programs interleaved (the order rotates
every round; one round first to warm the system's file cache is not counted):
  - cold start: a fresh, empty profile; from just before the process starts
    to the application's "ready" (its load event, its grid of 20 000 rows and
    its two charts drawn, a frame gone by), stamped by the page's own clock;
  - warm start: the same again with the profile the cold start left behind;
  - first paint: from the start to the first capture of the window that is
    not a flat fill (for the shell: its splash page painted; for the other
    two whatever they draw first), captured with XGetImage as first_frames.py
    does; taken on the warm start;
  - memory once idle (--idle seconds after the warm start's ready): PSS of the
    whole process tree, and its distinct resident pages (each physical page
    counted once, however many of the tree's processes map it).
It prints the medians and every figure as a ratio to Chromium's, with the
load average next to them. --verbose also prints where each start's time went:
when the app page's navigation began, the page's own marks from there (its
scripts run, its load event, its data in, its grid and charts drawn), when the
first requests reached the server and, for the shell, when its splash page
sent the connection check.

Programs:
  - the shell, built Release in build/bench-net with its base URL and public
    origin https://app.korvexa.test;
  - minimal-window (minimal_window.c) on the same rendering settings as the
    shell on Xvfb (--no-compositing), loading /dashboard directly, with
    WebKit's default profile folders under the private home;
  - Chromium: `chromium --app=... --no-sandbox --user-data-dir=<profile>`
    (root needs --no-sandbox). Install it with `apt-get install chromium`;
    it is a benchmark yardstick only, not a dependency of the shell.

Trust: the test CA of the e2e tests (tests/e2e/https_fixtures.py) lies over
the system's CA bundle in a mount namespace of this run only, which WebKit
(GnuTLS) reads; Chromium is told the server key's hash with
--ignore-certificate-errors-spki-list, which it honours only with its own
--user-data-dir. Everything runs in a private network namespace (the script
runs itself again under `unshare --net`; root only), in a private Xvfb and
D-Bus session, each start in its own home folder.

    bench/startup/net_run.py [--runs N] [--idle S] [--no-build] [--only NAME ...]
                             [--shell PATH] [--verbose]
"""

import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import net_app  # noqa: E402
from run import private_env  # noqa: E402
from net_app import ORIGIN, ROOT  # noqa: E402
from run import Session, log, stop  # noqa: E402
from x_frames import Frames, prevailing, near  # noqa: E402  (net_app put tests/e2e on the path)

DEFAULT_BUILD = ROOT / "build" / "bench-net"
TARGETS = {"warm": 0.6, "cold": 0.8, "pss": 0.7}


def build(build_dir, jobs):
    env = {**os.environ, "KORVEXA_URL": ORIGIN}
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DKORVEXA_BUILD_TESTS=OFF",
                    f"-DKORVEXA_PUBLIC_ORIGIN={ORIGIN}"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "korvexa", "-j", str(jobs)],
                   check=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", str(build_dir / "minimal-window"),
                    str(HERE / "minimal_window.c"), *flags], check=True)


def profile_env(session, home):
    """The environment of one start with its profile in `home` (made once,
    kept for the warm start)."""
    env = private_env(session, home)
    env["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"
    return env


def painted(samples):
    """Anything but a flat fill: at least 3 % of the points differ from the prevailing colour."""
    mode = prevailing(samples)
    return sum(1 for s in samples if not near(s, mode, 6)) >= len(samples) * 0.03


def start_once(command, session, app, link, home, idle_s, timeout_s, memory):
    env = profile_env(session, home)
    connections = link.connections
    frames = Frames(session.display)
    frames.drain()
    app.reports.clear()
    app.requests.clear()
    app.answers.clear()
    started_wall = time.time()
    started = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    result = {"started_wall": started_wall * 1000}
    try:
        deadline = started + timeout_s
        window = frames.wait_for_map(timeout_s)
        while "paint" not in result:
            if time.monotonic() > deadline:
                raise TimeoutError("the window never showed anything")
            samples = frames.capture(window)
            at = time.monotonic() - started
            if samples and painted(samples):
                result["paint"] = at * 1000
            else:
                # A capture of the whole window costs the X server and us a few
                # ms of CPU: spaced out so the watching slows the start little.
                time.sleep(0.02)
        ready = app.wait_for(lambda r: r.get("kind") == "ready",
                             deadline - time.monotonic())
        result["ready"] = ready["t"] - started_wall * 1000
        if "origin" in ready:
            # The app page's navigation began this long after the start; its
            # own marks count from there.
            result["nav"] = ready["origin"] - started_wall * 1000
            result["marks"] = ready.get("marks", {})
        # What reached the server until the ready report, on the start's clock
        # (the link's one-way delay included).
        result["requests"] = [(t - started_wall) * 1000 for t, _, _ in app.requests[:3]]
        # The splash page's check carries the moment it was sent.
        sent = [p for _, _, p in app.requests[:1] if "desktop=" in p]
        if sent:
            result["check_sent"] = int(sent[0].rsplit("=", 1)[1]) - started_wall * 1000
        result["connections"] = link.connections - connections
        result["answers"] = [a for a in app.answers if a["t"] * 1000 <= ready["t"] + 1000]
        if memory:
            time.sleep(idle_s)
            result["pss"], result["distinct"] = net_app.tree_memory(proc.pid)
    finally:
        stop(proc)
        frames.close()
    return result


def traffic(answers, started_wall):
    """What each connection carried until ready, in order of their first
    request: "c1 (new TLS): GET /favicon.ico 204 at 312, ..."; "+" marks a
    request that carried the session cookie, "resumed" a TLS session taken
    up again from an earlier connection."""
    by_connection = {}
    for a in answers:
        by_connection.setdefault(a["connection"], []).append(a)
    lines = []
    for n, items in enumerate(by_connection.values(), 1):
        tls = {True: "resumed TLS", False: "new TLS"}.get(items[0]["resumed"], "TLS ?")
        lines.append(f"c{n} ({tls}): " + ", ".join(
            f"{a['method']} {a['path'].rsplit('/', 1)[-1] or '/'}{'+' if a['cookie'] else ''} "
            f"{a['status']} at {a['t'] * 1000 - started_wall:.0f}" for a in items))
    return lines


def profile_left(home):
    """What a start left in its profile for the next: disk cache records and
    the HSTS store (WebKit's, in any of its folders)."""
    records = sum(1 for d in Path(home).rglob("Records") for _ in d.rglob("*") if _.is_file())
    hosts = set()
    for f in Path(home).rglob("*"):
        if "hsts" in f.name.lower() and f.suffix == ".sqlite" and f.is_file():
            # Read-only: WebKit's own table of the hosts it keeps to HTTPS.
            with sqlite3.connect(f"file:{f}?mode=ro", uri=True) as db:
                for table, in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
                    columns = [c[1] for c in db.execute(f"PRAGMA table_info('{table}')")]
                    if "host" in columns:
                        hosts |= {h for h, in db.execute(f"SELECT host FROM '{table}'")}
    return f"{records} disk cache files, HSTS kept for {sorted(hosts) or 'no host'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="rounds counted (default 5)")
    parser.add_argument("--idle", type=float, default=5.0,
                        help="seconds after the warm start's ready before memory is read")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--build-dir", type=Path, default=DEFAULT_BUILD)
    parser.add_argument("--shell", action="append", default=[], metavar="NAME=PATH",
                        help="another shell binary to measure beside the built one")
    parser.add_argument("--only", action="append", default=[],
                        help="measure only these programs (korvexa, webkit, chromium, or a --shell NAME)")
    parser.add_argument("--nice", type=int, default=-10,
                        help="scheduling priority of the run and all it starts (default -10, "
                             "ahead of builds on a shared machine; 0 to leave it)")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    chromium = shutil.which("chromium")
    if not net_app.in_private_network():
        if not chromium:
            sys.exit("net bench: Chromium is the yardstick here and is missing: apt-get install "
                     "chromium (for the benchmark only; the shell does not need it)")
        for tool in ("Xvfb", "dbus-daemon", "cc", "pkg-config", "openssl", "unshare"):
            if not shutil.which(tool):
                sys.exit(f"net bench: {tool} is missing (scripts/install-deps installs it)")
        # Both need what the private network does not have or need.
        net_app.fetch_libraries(args.build_dir / "npm")
        if not args.no_build:
            build(args.build_dir, args.jobs)
        net_app.reexec_in_private_network()
    # Before any thread starts: the mount namespace is per process.
    context, spki = net_app.enter_private_world()
    # Every program, Xvfb and the server inherit it alike, so the ratios stay fair;
    # it only keeps other work on the machine from stretching every figure.
    if args.nice:
        os.nice(args.nice)

    app = net_app.App(net_app.fetch_libraries(args.build_dir / "npm"))
    net_app.start_server(app, context, 8443)
    link = net_app.SlowLink(443, 8443)
    dns = net_app.SlowDns()

    url = ORIGIN + "/dashboard"
    programs = {
        "korvexa": lambda home: [str(args.build_dir / "src" / "korvexa")],
        "webkit": lambda home: [str(args.build_dir / "minimal-window"), "--no-compositing", url],
        "chromium": lambda home: [
            chromium, "--no-sandbox", f"--user-data-dir={home}/chromium", "--no-first-run",
            "--no-default-browser-check", "--password-store=basic",
            "--disable-background-networking", f"--ignore-certificate-errors-spki-list={spki}",
            "--window-size=1360,860", f"--app={url}"],
    }
    for item in args.shell:
        name, path = item.split("=", 1)
        programs[name] = (lambda p: lambda home: [p])(path)
    if args.only:
        programs = {n: c for n, c in programs.items() if n in args.only}
    names = list(programs)
    samples = {n: {k: [] for k in ("cold", "warm", "paint", "pss", "distinct")} for n in names}
    loads = []

    session = Session()
    try:
        for round_no in range(args.runs + 1):
            order = names[round_no % len(names):] + names[:round_no % len(names)]
            for name in order:
                with tempfile.TemporaryDirectory(prefix="kx-net-") as home:
                    cold = start_once(programs[name](home), session, app, link, home, args.idle,
                                      90, memory=False)
                    left = profile_left(home)
                    warm = start_once(programs[name](home), session, app, link, home, args.idle,
                                      90, memory=True)
                load = os.getloadavg()[0]
                counted = round_no > 0
                if counted:
                    loads.append(load)
                    s = samples[name]
                    s["cold"].append(cold["ready"])
                    s["warm"].append(warm["ready"])
                    s["paint"].append(warm["paint"])
                    s["pss"].append(warm["pss"])
                    s["distinct"].append(warm["distinct"])
                if args.verbose or not counted:
                    log(f"  {'' if counted else '(warm-up) '}{name}: cold {cold['ready']:.0f} ms, "
                        f"warm {warm['ready']:.0f} ms, paint {warm['paint']:.0f} ms (cold "
                        f"{cold['paint']:.0f}), {warm['pss']:.0f} MiB PSS, "
                        f"{warm['distinct']:.0f} MiB distinct; connections {cold['connections']} cold, "
                        f"{warm['connections']} warm; load {load:.1f}")
                if args.verbose:
                    for kind, r in (("cold", cold), ("warm", warm)):
                        if "nav" in r:
                            log(f"    {kind}: page navigation at {r['nav']:.0f} ms, then " +
                                ", ".join(f"{k} {v}" for k, v in r["marks"].items()) +
                                "; first requests at " +
                                ", ".join(f"{t:.0f}" for t in r["requests"]) +
                                (f"; check sent at {r['check_sent']:.0f}" if "check_sent" in r else ""))
                        for line in traffic(r["answers"], r["started_wall"]):
                            log(f"      {kind} {line}")
                    log(f"    the cold start left {left}")
    finally:
        session.close()

    print(f"link: {net_app.RTT_S * 1000:.0f} ms round trip, {net_app.RATE_BPS / 1e6:.0f} Mbit/s, "
          f"https; {link.connections} connections made, {dns.questions} names looked up; medians of {args.runs} rounds; "
          f"priority {args.nice}; load average {min(loads):.1f}-{max(loads):.1f} (median {statistics.median(loads):.1f})"
          f" on {os.cpu_count()} cores")
    rows = [("cold start to ready", "cold", "ms"), ("warm start to ready", "warm", "ms"),
            ("first paint (warm)", "paint", "ms"), ("PSS once idle", "pss", "MiB"),
            ("distinct pages once idle", "distinct", "MiB")]
    base = "chromium" if "chromium" in names else names[-1]
    print(f"{'':26}" + "".join(f"{n:>12}" for n in names) +
          "".join(f"{n + '/' + base:>20}" for n in names if n != base))
    for label, key, unit in rows:
        med = {n: statistics.median(samples[n][key]) for n in names}
        line = f"{label + ' (' + unit + ')':26}" + "".join(f"{med[n]:>12.0f}" for n in names)
        for n in names:
            if n == base:
                continue
            ratio = med[n] / med[base]
            target = TARGETS.get(key)
            mark = "" if target is None or n != "korvexa" else (
                " ok" if ratio <= target else f" >{target}")
            line += f"{ratio:>17.2f}{mark:3}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
