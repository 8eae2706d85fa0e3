#!/usr/bin/python3
"""Start-up benchmark: Korvexa Desktop against a minimal WebKitGTK window.

For each program it measures, alternating between the two in one run:
  - start time: from just before the process is started to the demo app's
    /dashboard page having loaded (the page reports its load event to the demo
    server, which stamps it with the system's monotonic clock);
  - memory: once the page has loaded and the program has sat idle, the PSS of
    the program's whole process tree (UI, web and network processes) summed
    from /proc/<pid>/smaps_rollup.
It prints the medians and the shell's ratio to the minimal window. The shell
goes through its splash page first; the minimal window loads /dashboard
directly.

On Xvfb, whose GL is Mesa's software rasteriser, the shell turns WebKit's
accelerated compositing off; the minimal window keeps WebKit's default unless
--same-rendering asks it to draw the way the shell does.

--floor adds a third program: the minimal window going through the shell's own
splash page (frontend/) before /dashboard, the least any program that must show
that page first can do. Its ratio to the minimal window is the part of the
shell's ratio that the splash page accounts for.

Everything runs inside a private virtual display (Xvfb), a private D-Bus
session without service activation, and fresh XDG folders for every start, so
no run inherits caches or remembered window state from another.

    bench/startup/run.py [--runs N] [--idle SECONDS] [--port N] [--no-build]
                         [--build-dir DIR] [--same-rendering] [--floor]

It builds what it runs: the shell in build/bench or --build-dir (Release,
KORVEXA_URL pointing at the demo server) and the minimal window from minimal_window.c. Run as a user
who can read the processes' smaps_rollup (the same user, or root).
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
DEFAULT_BUILD = ROOT / "build" / "bench"
SESSION_BUS_CONF = ROOT / "frontend" / "tests" / "session-bus.conf"
GOAL = 1.05  # the shell within 5 % of the minimal window


def log(text):
    print(text, file=sys.stderr, flush=True)


# --- Building ------------------------------------------------------------------

def build(build_dir, port, jobs):
    env = {**os.environ, "KORVEXA_URL": f"http://127.0.0.1:{port}"}
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DKORVEXA_BUILD_TESTS=OFF"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "korvexa", "-j", str(jobs)],
                   check=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", str(build_dir / "minimal-window"),
                    str(HERE / "minimal_window.c"), *flags], check=True)


# --- Private display and bus ---------------------------------------------------

class Session:
    """Xvfb plus a D-Bus session daemon, both ours, both stopped on exit."""

    def __init__(self):
        self.procs = []
        read_fd, write_fd = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_fd)
        with os.fdopen(read_fd) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

        bus = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--print-address=1", f"--config-file={SESSION_BUS_CONF}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.bus_address = bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


# --- Processes and memory ------------------------------------------------------

def children_map():
    """Parent pid -> child pids, for every process visible now."""
    kids = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat") as stat:
                # The command name may hold spaces and parentheses; fields follow the last ")".
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        kids.setdefault(int(fields[1]), []).append(int(entry.name))
    return kids


def process_tree(root):
    kids = children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(kids.get(pid, []))
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass  # gone meanwhile
    return 0


def command_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


# --- One start -----------------------------------------------------------------

def wait_for_load(events_path, offset, started_ns, deadline):
    """The monotonic time at which /dashboard reported its load, and the new file offset."""
    while time.monotonic() < deadline:
        with open(events_path, encoding="utf-8") as events:
            events.seek(offset)
            for line in events:
                if not line.endswith("\n"):
                    break  # a line still being written; read it next time
                offset += len(line.encode("utf-8"))
                event = json.loads(line)
                if (event.get("type") == "loaded" and event.get("path") == "/dashboard"
                        and event["t"] >= started_ns):
                    return event["t"], offset
        time.sleep(0.005)
    raise TimeoutError("the /dashboard page did not load in time")


def private_env(session, home):
    """The environment of one start: the session's display and bus, and the
    profile in `home` (its XDG folders made below it; an existing one is used
    again, as a warm start wants)."""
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
    os.makedirs(env["XDG_RUNTIME_DIR"], 0o700, exist_ok=True)
    return env


def measure(command, session, events_path, offset, idle_s, timeout_s):
    with tempfile.TemporaryDirectory(prefix="kx-bench-") as home:
        env = private_env(session, home)
        started_ns = time.monotonic_ns()
        proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            loaded_ns, offset = wait_for_load(events_path, offset, started_ns,
                                              time.monotonic() + timeout_s)
            time.sleep(idle_s)
            tree = process_tree(proc.pid)
            parts = {pid: pss_kib(pid) for pid in tree}
            detail = ", ".join(f"{command_name(p)} {kib / 1024:.0f}" for p, kib in parts.items())
        finally:
            stop(proc)
    return (loaded_ns - started_ns) / 1e6, sum(parts.values()) / 1024, detail, offset


def stop(proc):
    """Ends the program and every process it started; leaves nothing behind."""
    tree = process_tree(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    deadline = time.monotonic() + 5
    for pid in tree[1:]:
        while time.monotonic() < deadline and Path(f"/proc/{pid}").exists():
            time.sleep(0.05)
        if Path(f"/proc/{pid}").exists():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


# --- Main ----------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="starts of each program (default 7)")
    parser.add_argument("--idle", type=float, default=5.0,
                        help="seconds to wait after the load before reading memory (default 5)")
    parser.add_argument("--port", type=int, default=8779,
                        help="demo server port, fixed into the benchmark build (default 8779)")
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 1, 2))
    parser.add_argument("--no-build", action="store_true", help="use the existing build")
    parser.add_argument("--build-dir", type=Path, default=DEFAULT_BUILD,
                        help="where to build and find both programs (default build/bench)")
    parser.add_argument("--same-rendering", action="store_true",
                        help="the minimal window without accelerated compositing, as the shell draws here")
    parser.add_argument("--floor", action="store_true",
                        help="also time the minimal window through the splash page")
    parser.add_argument("--verbose", action="store_true", help="print every sample")
    args = parser.parse_args()

    for tool in ("Xvfb", "dbus-daemon", "cc", "pkg-config"):
        if not shutil.which(tool):
            sys.exit(f"startup bench: {tool} is missing (scripts/install-deps installs it)")
    if not args.no_build:
        build(args.build_dir, args.port, args.jobs)

    url = f"http://127.0.0.1:{args.port}"
    minimal = [str(args.build_dir / "minimal-window"),
               *(["--no-compositing"] if args.same_rendering else [])]
    programs = {
        "Korvexa": [str(args.build_dir / "src" / "korvexa")],
        "minimal": [*minimal, url + "/dashboard"],
    }
    if args.floor:
        programs["splash floor"] = [*minimal, "--splash", str(ROOT / "frontend"), url]
    samples = {name: {"ms": [], "mib": []} for name in programs}

    workdir = tempfile.TemporaryDirectory(prefix="kx-bench-")
    events = Path(workdir.name) / "events.jsonl"
    events.touch()
    server = subprocess.Popen(
        ["/usr/bin/python3", str(ROOT / "demo" / "server.py"), "--port", str(args.port),
         "--event-log", str(events)], stdout=subprocess.PIPE, text=True)
    session = None
    try:
        if not server.stdout.readline().startswith("ready "):
            sys.exit("startup bench: the demo server did not start")
        session = Session()
        offset = 0
        # One round first to warm the system's file cache, not counted; then the
        # rounds alternate which program starts first.
        names = list(programs)
        order = []
        for pair in range(args.runs + 1):
            order += names if pair % 2 == 0 else names[::-1]
        for index, name in enumerate(order):
            ms, mib, detail, offset = measure(programs[name], session, events, offset,
                                              args.idle, timeout_s=60)
            counted = index >= len(names)
            if counted:
                samples[name]["ms"].append(ms)
                samples[name]["mib"].append(mib)
            if args.verbose or not counted:
                log(f"  {'' if counted else '(warm-up) '}{name}: {ms:.0f} ms, "
                    f"{mib:.1f} MiB PSS ({detail})")
    finally:
        if session:
            session.close()
        server.terminate()
        server.wait()
        workdir.cleanup()

    load = os.getloadavg()[0]
    if load > (os.cpu_count() or 1) * 0.5:
        log(f"note: load average {load:.1f} on {os.cpu_count()} cores; the times are noisy")
    # PSS splits shared pages among every process that maps them, so other WebKit
    # programs on the machine lower both figures; the starts of a round ran back
    # to back, so the ratio is taken per round and its median reported.
    rows = [("start to /dashboard loaded", "ms", "ms"), ("PSS once idle", "mib", "MiB")]
    print("minimal window: " + ("no accelerated compositing, as the shell here (--same-rendering)"
                                if args.same_rendering else "WebKit's default rendering"))
    base = samples["minimal"]
    for name in (n for n in programs if n != "minimal"):
        other = samples[name]
        print(f"{'':28}{name:>12}{'minimal':>12}{'ratio':>9}   "
              f"(medians of {args.runs}; ratio: median of the rounds)")
        for label, key, unit in rows:
            a, b = statistics.median(other[key]), statistics.median(base[key])
            ratio = statistics.median(x / y for x, y in zip(other[key], base[key]))
            print(f"{label:28}{a:>9.1f} {unit:<3}{b:>8.1f} {unit:<3}{ratio:>8.3f}"
                  f"   {'within' if ratio <= GOAL else 'over'} 5 %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
