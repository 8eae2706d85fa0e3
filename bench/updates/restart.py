#!/usr/bin/python3
"""Restart benchmark: from "Nu herstarten" to the new version's page, next to a
cold start of the same bundle. Not a test.

    bench/updates/restart.py [--runs N] [--build-dir DIR]

It uses the update e2e bundles of DIR (default build/h; build them with
`cmake --build DIR --target kx-e2e-update-bundles`) and the e2e test set-up:
private network and mount namespaces (it re-runs itself under `unshare --net`,
so run it as root), the test host over https with a test CA, a private display
and session bus, and a fresh install folder for every run.

- cold start: the next version's bundle is installed and started; the time is
  from just before the process starts to its page's report reaching the test
  server.
- restart: this version's bundle is installed and started, the update server
  offers the next version, and the automatic check shows the restart prompt;
  the time is from the click on "Nu herstarten" (stamped by the accessibility
  tool right before it clicks) to the new version's page's report. It holds the
  install step (checking and unpacking the bundle, swapping the folders), the
  old version's exit and the new version's whole start.

Both clocks are the system's monotonic clock. Prints every run and the medians.
"""

import argparse
import json
import os
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))


def in_namespace(argv):
    """Runs this script again in a network namespace of its own."""
    os.execvp("unshare", ["unshare", "--net", "--", "/bin/sh", "-c",
                          'ip link set lo up && exec "$0" "$@"', sys.executable, *argv])


def environment(build):
    e2e = Path(build) / "tests" / "e2e" / "update"
    versions = (e2e / "versions").read_text().split()
    return {
        "KX_E2E_SHELL": "unused", "KX_E2E_PORT": "443",
        "KX_E2E_UPDATE_AUTO_BUNDLE": str(e2e / "auto" / f"korvexa-{versions[0]}-linux-x86_64.tar.gz"),
        "KX_E2E_UPDATE_MANUAL_BUNDLE": str(e2e / "manual" / f"korvexa-{versions[0]}-linux-x86_64.tar.gz"),
        "KX_E2E_UPDATE_NEXT_BUNDLE": str(e2e / "next" / f"korvexa-{versions[1]}-linux-x86_64.tar.gz"),
        "KX_E2E_UPDATE_KEY": str(e2e / "key" / "test.key"),
        "KX_E2E_UPDATE_VERSION": versions[0],
        "KX_E2E_UPDATE_NEXT_VERSION": versions[1],
        "KX_E2E_ARTIFACTS": str(Path(build) / "bench" / "updates" / "artifacts"),
        "PYTHONDONTWRITEBYTECODE": "1",
    }


def measure(runs):
    import update_fixtures as uf
    from https_fixtures import enter_private_https

    context = enter_private_https()
    cold, restart = [], []
    for i in range(runs):
        with uf.UpdateSession(f"bench_cold_{i}", context) as s:
            s.install(uf.NEXT_BUNDLE)
            start = time.monotonic()
            s.start_installed()
            page = s.wait_for_version_page(uf.NEXT_VERSION)
            cold.append(arrival(s, page) - start)

        with uf.UpdateSession(f"bench_restart_{i}", context) as s:
            s.offer(uf.NEXT_BUNDLE, uf.NEXT_VERSION)
            s.install(uf.AUTO_BUNDLE)
            s.start_installed()
            s.wait_for_version_page(uf.VERSION)
            s.wait_for_box(uf.PROMPT_TITLE)
            clicked = s.click_time("Nu herstarten")
            page = s.wait_for_version_page(uf.NEXT_VERSION)
            restart.append(arrival(s, page) - clicked)
        print(f"run {i + 1}: cold start {cold[-1]:.3f} s, restart {restart[-1]:.3f} s",
              flush=True)
    return cold, restart


def arrival(session, report):
    """When `report` reached the server (time.monotonic())."""
    with session.server.cond:
        for r in session.server.requests:
            if r["path"] == "/report" and r["body"] and json.loads(r["body"]) == report:
                return r["at"]
    raise RuntimeError("the report's request is not recorded")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build-dir", default=str(SOURCE / "build" / "h"))
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root: the benchmark needs private network and mount namespaces")
    if not args.in_namespace:
        in_namespace([__file__, "--in-namespace", "--runs", str(args.runs),
                      "--build-dir", args.build_dir])
    os.environ.update(environment(args.build_dir))
    cold, restart = measure(args.runs)
    print(f"median cold start of the bundle: {statistics.median(cold):.3f} s")
    print(f"median from Nu herstarten to the new version's page: "
          f"{statistics.median(restart):.3f} s")
    print(f"restart - cold start: {statistics.median(restart) - statistics.median(cold):+.3f} s")


if __name__ == "__main__":
    main()
