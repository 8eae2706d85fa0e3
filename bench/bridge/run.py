#!/usr/bin/python3
"""Invoke channel benchmark: what a call from the page costs, and what the
channel adds to start-up.

1. Round trip: the bridge e2e build of the shell (korvexa-e2e-bridge) shows
   the test page of the service's public host over https, in the same private
   namespaces as the bridge e2e tests (tests/e2e/https_fixtures.py). The page
   calls desktop_set_title --warm-up times, then --calls times one after the
   other, each from the call to its promise settling. The page's clock ticks in
   whole milliseconds, so it times batches of ten calls; the median is that of
   the batches' per-call times.
2. Start-up: a window set up as the shell sets up its web views
   (channel_window.cpp), started --starts times with the shell's invoke channel
   and as often without, alternating, each from process start to the page's
   load event arriving at the test server, and in the page from navigation
   start to the load event; the window also says how long installing the
   channel took. The first pair warms the caches and is left out.

Everything runs on a private X display and D-Bus session (the e2e harness).
Needs root: the script runs itself again inside a network namespace of its own.

    bench/bridge/run.py [--build-dir build/h] [--calls 200] [--warm-up 20]
                        [--starts 15] [--no-build]

--build-dir is a configured build of this tree with the tests enabled; the
script builds the two targets it needs there.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
E2E = ROOT / "tests" / "e2e"
PORT = 47691

LOADED_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Start</title></head>
<body style="margin:0;background:#2e7d32"><script>
addEventListener("load", () => setTimeout(() => fetch(
    "/loaded" + location.search + "&page=" + performance.now(), {method: "POST"})));
</script></body></html>"""

# The page's clock ticks in whole milliseconds, so calls are timed in batches
# of BATCH consecutive calls; each batch gives one per-call time.
BATCH = 10
ROUND_TRIPS = """
const invoke = window.__KORVEXA_INVOKE__;
for (let i = 0; i < %(warm)d; i++) await invoke("desktop_set_title", {title: "Opwarmen " + i});
const batches = [];
const begin = performance.now();
for (let b = 0; b < %(calls)d / %(batch)d; b++) {
  const t = performance.now();
  for (let i = 0; i < %(batch)d; i++) {
    await invoke("desktop_set_title", {title: "Ronde " + (b * %(batch)d + i)});
  }
  batches.push((performance.now() - t) / %(batch)d);
}
return {batches: batches, total: performance.now() - begin};
"""


def log(text):
    print(text, file=sys.stderr, flush=True)


def summary(values):
    ordered = sorted(values)
    return (f"median {statistics.median(ordered):.3f}, "
            f"p10 {ordered[len(ordered) // 10]:.3f}, p90 {ordered[len(ordered) * 9 // 10]:.3f}, "
            f"min {ordered[0]:.3f}, max {ordered[-1]:.3f}")


def round_trips(args):
    import https_fixtures
    from https_fixtures import BRIDGE_SHELL, BridgeSession

    context = https_fixtures.enter_private_https()
    with BridgeSession("bench_round_trip", context) as s:
        s.start_shell(binary=BRIDGE_SHELL)
        s.wait_for_report(lambda r: r.get("kind") == "page")
        s.wait_for_window()
        calls = args.calls // BATCH * BATCH
        r = s.driver.run(s, ROUND_TRIPS % {"warm": args.warm_up, "calls": calls,
                                           "batch": BATCH}, timeout=600)
        if not r.get("ok"):
            raise RuntimeError(f"the page's calls failed: {r}")
        print(f"round trip of desktop_set_title, {calls} calls in batches of {BATCH}, "
              f"per call (ms): {summary(r['value']['batches'])}")
        print(f"  mean over all calls: {r['value']['total'] / calls:.3f} ms")


def start_ups(args, window_binary):
    import harness
    from harness import Response, Session

    arrived = {}

    def loaded(req):
        query = parse_qs(urlsplit(req["path"]).query)
        arrived[query["run"][0]] = (time.monotonic(), float(query["page"][0]))
        return Response(204)

    samples = {"--with-channel": [], "--without-channel": []}
    in_page = {"--with-channel": [], "--without-channel": []}
    install = []
    with Session("bench_start_up") as s:
        s.server.routes["/start"] = lambda req: Response(200, LOADED_PAGE.encode(),
                                                         "text/html; charset=utf-8")
        s.server.routes["/loaded"] = loaded
        for i in range(args.starts + 1):
            for mode in (("--with-channel", "--without-channel") if i % 2 == 0
                         else ("--without-channel", "--with-channel")):
                run = f"{i}{mode}"
                began = time.monotonic()
                shell = s.start_shell([mode, f"http://127.0.0.1:{harness.PORT}/start?run={run}"],
                                      binary=str(window_binary))
                s.poll(lambda: run in arrived, 60, f"start {run}", interval=0.005)
                if i > 0:
                    samples[mode].append((arrived[run][0] - began) * 1000)
                    in_page[mode].append(arrived[run][1])
                os.killpg(shell.pid, signal.SIGTERM)
                shell.wait(20)
                if mode == "--with-channel" and "install_us=" in shell.stdout:
                    install.append(int(shell.stdout.split("install_us=", 1)[1].split()[0]))
                left = s.shell_leftovers(shell)
                if left:
                    raise RuntimeError(f"processes left after a start: {left}")
    with_channel = samples["--with-channel"]
    without = samples["--without-channel"]
    print(f"start to load event with the channel, {len(with_channel)} starts (ms): "
          f"{summary(with_channel)}")
    print(f"start to load event without it, {len(without)} starts (ms): {summary(without)}")
    print(f"difference of the medians: "
          f"{statistics.median(with_channel) - statistics.median(without):+.1f} ms")
    print(f"navigation start to load event in the page, with the channel (ms): "
          f"{summary(in_page['--with-channel'])}")
    print(f"navigation start to load event in the page, without it (ms): "
          f"{summary(in_page['--without-channel'])}")
    print(f"installing the channel (µs): {summary(install)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "h")
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--warm-up", type=int, default=20)
    parser.add_argument("--starts", type=int, default=15)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = args.build_dir.resolve()
    shell = build / "tests" / "e2e" / "korvexa-e2e-bridge"
    window = build / "bench" / "bridge" / "kx-bench-channel-window"

    if not args.inside:
        if os.geteuid() != 0:
            sys.exit("run.py: needs root (it runs itself in private namespaces)")
        if not args.no_build:
            subprocess.run(["cmake", "--build", str(build), "--target", "korvexa-e2e-bridge",
                            "kx-bench-channel-window", "-j2"], check=True)
        argv = ["unshare", "--net", "--", "/usr/bin/python3", str(Path(__file__).resolve()),
                "--inside", *sys.argv[1:]]
        sys.exit(subprocess.run(argv).returncode)

    os.environ.update({
        "KX_E2E_SHELL": str(shell),
        "KX_E2E_BRIDGE_SHELL": str(shell),
        "KX_E2E_PORT": str(PORT),
        "KX_E2E_ARTIFACTS": str(build / "bench" / "bridge" / "artifacts"),
    })
    sys.path.insert(0, str(E2E))
    log("round trips in the shell…")
    round_trips(args)
    log("start-ups with and without the channel…")
    start_ups(args, window)


if __name__ == "__main__":
    main()
