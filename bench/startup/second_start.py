#!/usr/bin/python3
"""Second-start benchmark: how quickly a start of Korvexa Desktop that finds the
shell running hands over its link and ends.

With one shell running on a page that sets the bridge flag, it starts the shell
again with a korvexa: link, N times, and measures from just before each start:
  - to the second process's exit;
  - to the page's report of the kx:desktop-open event reaching the bench's own
    web server (stamped with the system's monotonic clock).
Next to these it times a trivial GTK program that initialises GTK and exits at
once, and one that only connects to the session bus and exits: the cost of
loading the toolkit, against the cost of a process with GIO in it.

Everything runs inside a private virtual display and a private D-Bus session
(see run.py, whose build and session it shares).

    bench/startup/second_start.py [--runs N] [--port N] [--no-build] [--build-dir DIR]
                                  [--shell PATH]
"""

import argparse
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from run import DEFAULT_BUILD, HERE, Session, build, log, stop

PAGE = b"""<!doctype html><meta charset="utf-8"><title>bench</title>
<script>
window.__kxDesktopBridge = true;
addEventListener("kx:desktop-open", (e) => {
  fetch("/event?d=" + encodeURIComponent(e.detail), {method: "POST"});
});
addEventListener("load", () => fetch("/loaded", {method: "POST"}));
</script><body>bench</body>"""

TRIVIAL_GTK = r"""
#include <gtk/gtk.h>
int main(int argc, char** argv) { return gtk_init_check(&argc, &argv) ? 0 : 1; }
"""
TRIVIAL_GIO = r"""
#include <gio/gio.h>
int main(void) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (bus) g_object_unref(bus);
  return bus ? 0 : 1;
}
"""


class Server:
    """Serves PAGE for every GET and stamps every POST with the monotonic clock."""

    def __init__(self, port):
        self.posts = []
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

            def do_POST(self):
                stamp = time.monotonic_ns()
                self.send_response(204)
                self.end_headers()
                with outer.cond:
                    outer.posts.append((self.path, stamp))
                    outer.cond.notify_all()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_for(self, path, timeout=30):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for p, stamp in self.posts:
                    if p == path:
                        return stamp
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {path} within {timeout} s")
                self.cond.wait(left)


def compile_c(source, out, packages):
    src = out.with_suffix(".c")
    src.write_text(source)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", str(out), str(src), *flags], check=True)


def time_exit(argv, env):
    started = time.monotonic_ns()
    status = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    if status != 0:
        raise RuntimeError(f"{argv[0]} ended with {status}")
    return (time.monotonic_ns() - started) / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--port", type=int, default=47680)
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--build-dir", type=Path, default=DEFAULT_BUILD)
    parser.add_argument("--shell", type=Path,
                        help="a shell built already whose base URL is http://127.0.0.1:PORT "
                             "(such as the end-to-end tests' korvexa-e2e); implies --no-build")
    args = parser.parse_args()

    if not args.no_build and not args.shell:
        build(args.build_dir, args.port, os.cpu_count() or 2)
    args.build_dir.mkdir(parents=True, exist_ok=True)
    shell = args.shell or args.build_dir / "src" / "korvexa"
    compile_c(TRIVIAL_GTK, args.build_dir / "trivial-gtk", ["gtk+-3.0"])
    compile_c(TRIVIAL_GIO, args.build_dir / "trivial-gio", ["gio-2.0"])

    server = Server(args.port)
    session = Session()
    first = None
    try:
        with tempfile.TemporaryDirectory(prefix="kx-second-start-") as home:
            env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": home,
                "DISPLAY": session.display,
                "DBUS_SESSION_BUS_ADDRESS": session.bus_address,
                "XDG_CONFIG_HOME": f"{home}/config",
                "XDG_DATA_HOME": f"{home}/data",
                "XDG_CACHE_HOME": f"{home}/cache",
                "XDG_RUNTIME_DIR": home,
                "GTK_A11Y": "none",
                "NO_AT_BRIDGE": "1",
            }
            first = subprocess.Popen([str(shell)], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
            server.wait_for("/loaded", timeout=60)
            to_exit, to_event = [], []
            for i in range(args.runs):
                detail = f"/dashboard/bench?i={i}"
                started = time.monotonic_ns()
                second = subprocess.run([str(shell), f"korvexa:/{detail}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ended = time.monotonic_ns()
                if second.returncode != 0:
                    raise RuntimeError(f"the second start ended with {second.returncode}")
                stamp = server.wait_for("/event?d=" + detail.replace("/", "%2F")
                                        .replace("?", "%3F").replace("=", "%3D"))
                to_exit.append((ended - started) / 1e6)
                to_event.append((stamp - started) / 1e6)
            gtk = [time_exit([str(args.build_dir / "trivial-gtk")], env) for _ in range(args.runs)]
            gio = [time_exit([str(args.build_dir / "trivial-gio")], env) for _ in range(args.runs)]
    finally:
        if first is not None:
            stop(first)
        session.close()
        server.httpd.shutdown()

    med = statistics.median
    print(f"runs: {args.runs}")
    print(f"second start to its exit:        median {med(to_exit):6.1f} ms")
    print(f"second start to the page event:  median {med(to_event):6.1f} ms")
    print(f"trivial GTK program (gtk_init):  median {med(gtk):6.1f} ms")
    print(f"trivial GIO program (bus only):  median {med(gio):6.1f} ms")
    return 0


if __name__ == "__main__":
    sys.path.insert(0, str(HERE))
    sys.exit(main())
