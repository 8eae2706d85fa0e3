#!/usr/bin/python3
"""Soak run: the real-size application of the network benchmark
(bench/startup/net_app.py: ag-grid with 20 000 rows, two ECharts charts, over
HTTPS behind an emulated 40 ms / 50 Mbit/s link) kept busy for an hour in one
program, with the memory of the program's whole process tree sampled every
minute.

The pages keep themselves busy the way a day of use does (soak mode of the
application's script): on every page the grid's data is fetched again and
redrawn three times with a filter changed, every fourth page downloads a CSV
export (about 0.8 MB), every third page raises a notification (the shell's
desktop_notify; the web Notification API elsewhere), then the page moves on to
the next of four pages. Each program runs in a private network namespace of
its own, with its own server, link, Xvfb, D-Bus session (with a notification
server that records what it is shown) and home folder, so two programs can
soak at the same time without meeting.

Memory: PSS of the process tree and its distinct resident pages (net_app.py),
sampled once the first page is ready and then every --interval seconds, each
time just after the next page has drawn, so every sample sees the same moment
of the page cycle.
Growth: the last sample less the first one taken after five minutes (the first
one in shorter runs); "since ready" also counts what the first pages fill. With several --program options the
programs soak side by side and the table compares them.

    bench/soak/soak.py [--minutes 60] [--program korvexa] [--program webkit]
                      [--build-dir build/bench-net] [--out DIR]

It uses the build of bench/startup/net_run.py (run that once first, or pass
--build-dir with both programs in it); root only.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "startup"))

import net_app  # noqa: E402
from net_app import ORIGIN, ROOT  # noqa: E402
from run import Session, log, stop  # noqa: E402

NOTIFICATION_SERVER = ROOT / "tests" / "e2e" / "fixtures" / "notification_server.py"


def command(program, build_dir):
    if program == "korvexa":
        return [str(build_dir / "src" / "korvexa")]
    if program == "webkit":
        return [str(build_dir / "minimal-window"), "--no-compositing", ORIGIN + "/dashboard"]
    return [program]  # a shell binary of another build


def soak_one(args):
    """Runs in the private network namespace: one program for --minutes."""
    program = args.program[0]
    context, _ = net_app.enter_private_world()
    app = net_app.App(net_app.fetch_libraries(args.build_dir / "npm"), soak=True)
    net_app.start_server(app, context, 8443)
    link = net_app.SlowLink(443, 8443)
    net_app.SlowDns()
    session = Session()
    home = tempfile.mkdtemp(prefix="kx-soak-")
    procs = []
    samples = []
    proc = None
    try:
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
            "DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.bus_address,
            "NO_AT_BRIDGE": "1", "XDG_CONFIG_HOME": f"{home}/config",
            "XDG_CACHE_HOME": f"{home}/cache", "XDG_DATA_HOME": f"{home}/data",
            "XDG_RUNTIME_DIR": f"{home}/runtime", "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
        }
        for d in ("config", "runtime", "Downloads"):
            os.makedirs(f"{home}/{d}", 0o700, exist_ok=True)
        Path(f"{home}/config/user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{home}/Downloads"\n')
        read_fd, write_fd = os.pipe()
        notes = Path(home) / "notifications.jsonl"
        procs.append(subprocess.Popen(
            ["/usr/bin/python3", str(NOTIFICATION_SERVER), str(notes), str(write_fd)],
            env=env, pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_fd)
        with os.fdopen(read_fd) as ready:
            if ready.readline().strip() != "ready":
                raise RuntimeError("the notification server did not start")

        proc = subprocess.Popen(command(program, args.build_dir), env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        app.wait_for(lambda r: r.get("kind") == "ready", 120)
        started = time.monotonic()
        end = started + args.minutes * 60
        while True:
            if proc.poll() is not None:
                raise RuntimeError(f"{program} ended during the soak ({proc.returncode})")
            # Read where the page cycle is alike every time: just after a page
            # has drawn (mid-navigation two web processes may briefly live).
            seen = len(app.reports)
            try:
                app.wait_for(lambda r: r.get("kind") == "ready" and r["seq"] >= seen, 90)
                time.sleep(1)
            except TimeoutError:
                pass  # a page that stopped drawing is sampled as it is
            pss, distinct = net_app.tree_memory(proc.pid)
            minute = (time.monotonic() - started) / 60
            steps = sum(1 for r in list(app.reports) if r.get("kind") == "soak-step")
            samples.append({"minute": round(minute, 2), "pss": round(pss, 1),
                            "distinct": round(distinct, 1), "pages": steps,
                            "load": os.getloadavg()[0]})
            log(f"  {program}: {minute:5.1f} min, {pss:.0f} MiB PSS, "
                f"{distinct:.0f} MiB distinct, {steps} pages; load {os.getloadavg()[0]:.1f}")
            # Kept as it goes, so a run cut short still tells its growth so far.
            Path(args.out).with_suffix(".partial.jsonl").open("a").write(
                json.dumps(samples[-1]) + "\n")
            if time.monotonic() >= end:
                break
            # On a fixed beat from the first ready, however long a sample took.
            tick = started + len(samples) * args.interval
            time.sleep(max(0.0, min(tick, end) - time.monotonic()))
        ready = [r for r in app.reports if r.get("kind") == "ready"]
        result = {
            "program": program, "minutes": args.minutes, "samples": samples,
            "pages": len(ready),
            "grid_refreshes": max(0, app.rows_served - len(ready)),
            "downloads": len(list((Path(home) / "Downloads").iterdir())) + len(
                [p for p in Path(home).iterdir() if p.name.startswith("export-")]),
            "notifications": len(notes.read_text().splitlines()) if notes.exists() else 0,
            "connections": link.connections,
        }
    finally:
        if proc is not None:
            stop(proc)
        for p in procs:
            p.terminate()
            p.wait()
        session.close()
        subprocess.run(["rm", "-rf", home])
    Path(args.out).write_text(json.dumps(result, indent=1))
    return 0


def summary(result):
    s = result["samples"]
    last = s[-1]
    # From the first sample after five minutes: by then the caches a page fills
    # on its first visits are full, and what still grows is what stays.
    settled = [x for x in s if x["minute"] >= 5]
    first = settled[0] if len(settled) > 1 else s[0]
    tail = [x["pss"] for x in s if x["minute"] >= last["minute"] - 5]
    return {
        "first_pss": first["pss"], "last_pss": last["pss"], "max_pss": max(x["pss"] for x in s),
        "growth_pss": last["pss"] - first["pss"], "since_ready": last["pss"] - s[0]["pss"],
        "growth_distinct": last["distinct"] - first["distinct"],
        "tail_pss": statistics.median(tail),
        "load": statistics.median(x["load"] for x in s),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--interval", type=float, default=60.0, help="seconds between samples")
    parser.add_argument("--program", action="append", default=[],
                        help="korvexa, webkit or a path to a shell binary (default: both)")
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "bench-net")
    parser.add_argument("--out", type=Path, default=None,
                        help="folder for each program's samples (JSON)")
    args = parser.parse_args()

    if net_app.in_private_network():
        return soak_one(args)

    net_app.fetch_libraries(args.build_dir / "npm")
    out = args.out or Path(tempfile.mkdtemp(prefix="kx-soak-out-"))
    out.mkdir(parents=True, exist_ok=True)
    programs = args.program or ["korvexa", "webkit"]
    children = {}
    for program in programs:
        name = Path(program).name if "/" in program else program
        target = out / f"{name}.json"
        children[name] = (target, subprocess.Popen(
            ["unshare", "--net", "--", "/usr/bin/python3", __file__, "--program", program,
             "--minutes", str(args.minutes), "--interval", str(args.interval),
             "--build-dir", str(args.build_dir), "--out", str(target)]))
    failed = False
    for name, (target, child) in children.items():
        if child.wait() != 0:
            log(f"soak: {name} failed")
            failed = True
    results = {n: json.loads(t.read_text()) for n, (t, c) in children.items() if t.exists()}
    print(f"soak of {args.minutes:g} min, memory every {args.interval:g} s (MiB); samples in {out}")
    print(f"{'':12}{'pages':>7}{'grid':>6}{'dl':>5}{'notes':>6}{'PSS first':>11}{'last':>8}"
          f"{'max':>8}{'since ready':>13}{'growth':>9}{'distinct growth':>17}{'load':>7}")
    for name, r in results.items():
        m = summary(r)
        print(f"{name:12}{r['pages']:>7}{r['grid_refreshes']:>6}{r['downloads']:>5}"
              f"{r['notifications']:>6}{m['first_pss']:>11.0f}{m['last_pss']:>8.0f}"
              f"{m['max_pss']:>8.0f}{m['since_ready']:>+13.0f}{m['growth_pss']:>+9.0f}{m['growth_distinct']:>+17.0f}"
              f"{m['load']:>7.1f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
