#!/usr/bin/python3
"""The user bundle on Debian 13, as a user there gets it.

    debian13_bundle.py --port PORT BUNDLE [--cache FOLDER]

Run as root (cmake --build --preset dev --target check-debian13-bundle builds
the bundle and runs this). BUNDLE is a bundle of a shell whose base URL is
http://127.0.0.1:PORT (the e2e shell). The script

1. makes a Debian 13 (trixie) root with debootstrap from the Debian archive apt
   is configured with here, once: it is kept in FOLDER (default
   ~/.cache/korvexa-debian13) for the next run;
2. installs there the Debian 13 packages the bundle's REQUIREMENTS names, and
   xvfb and python3 for the test itself, without recommended packages;
3. checks that every library the launcher and the shell need directly is found
   there, in one of those packages (the bundle carries none), and that each of
   those packages is needed;
4. in private namespaces (mounts, processes, network: whatever happens, nothing
   is left mounted or running when the script ends) installs the bundle with
   its install-bundle as a user of the root, starts the shell under Xvfb
   against a test page on 127.0.0.1:PORT, waits until the page under
   /dashboard has loaded with the shell's configuration object, and ends the
   shell with SIGTERM, which must give exit status 0.
"""

import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

SUITE = "trixie"
USER = "korvexa-test"
UID = 4711
HOME = f"/home/{USER}"
# The test itself: a display and python3 for install-bundle (the REQUIREMENTS
# names it for every release).
TEST_PACKAGES = ["xvfb", "python3"]
# Limits for a loaded two-core machine; each wait ends as soon as it can.
PAGE_WAIT = 240
EXIT_WAIT = 60


def say(text):
    print(f"debian13: {text}", flush=True)


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], check=True, **kwargs)


def output(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], check=True, capture_output=True, text=True,
                          **kwargs).stdout


# --- The archive ----------------------------------------------------------------------------


def host_codename():
    for line in Path("/etc/os-release").read_text().splitlines():
        key, _, value = line.partition("=")
        if key == "VERSION_CODENAME":
            return value.strip().strip('"')
    raise SystemExit("debian13: /etc/os-release names no VERSION_CODENAME")


def archive_uri():
    """The URI of the Debian archive apt uses here: the source of the host's
    own release (not its -security or -updates suite), in either format."""
    codename = host_codename()
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for stanza in re.split(r"\n\s*\n", Path(path).read_text()):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line:
                    continue
                key, _, value = line.partition(":")
                fields[key.strip().lower()] = value.split()
            if "deb" in fields.get("types", []) and fields.get("enabled", ["yes"]) != ["no"]:
                entries += [(uri, fields.get("suites", [])) for uri in fields.get("uris", [])]
    lists = sorted(glob.glob("/etc/apt/sources.list.d/*.list")) + ["/etc/apt/sources.list"]
    for path in lists:
        if not os.path.exists(path):
            continue
        for line in Path(path).read_text().splitlines():
            words = re.sub(r"\[[^]]*\]", " ", line.split("#", 1)[0]).split()
            if len(words) >= 3 and words[0] == "deb":
                entries.append((words[1], [words[2]]))
    for uri, suites in entries:
        if codename in suites:
            return uri
    raise SystemExit(f"debian13: apt has no source for {codename} to take the archive from")


# --- The root -------------------------------------------------------------------------------


def requirements(bundle):
    """The bundle's version, and the Debian 13 packages its REQUIREMENTS names."""
    with tarfile.open(bundle, "r:gz") as archive:
        top = archive.getmembers()[0].name.split("/")[0]
        text = archive.extractfile(f"{top}/REQUIREMENTS").read().decode()
    match = re.search(r"^Debian 13 \(trixie\):\n((?:  \S.*\n)+)", text, re.M)
    if not match:
        raise SystemExit("debian13: the bundle's REQUIREMENTS has no list for Debian 13")
    return top.removeprefix("korvexa-"), [line.split()[0] for line in
                                          match.group(1).splitlines()], text


def in_private_mounts(argv):
    """argv in mount and process namespaces of its own: its mounts and
    processes end with it, also when it is killed."""
    return ["unshare", "--mount", "--pid", "--fork", "--kill-child", *argv]


def make_root(cache, uri):
    root = cache / SUITE
    if (root / ".korvexa-ready").exists():
        say(f"reusing the Debian 13 root in {root}")
        return root
    partial = cache / f"{SUITE}.partial"
    shutil.rmtree(partial, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    cache.mkdir(parents=True, exist_ok=True)
    say(f"making a Debian 13 root in {root} (debootstrap: minutes, more on a busy machine)")
    started = time.monotonic()
    run(["debootstrap", "--variant=minbase", SUITE, partial, uri], stdout=subprocess.DEVNULL)
    (partial / ".korvexa-ready").touch()
    partial.rename(root)
    say(f"debootstrap took {time.monotonic() - started:.0f} s")
    return root


def chroot_output(root, argv):
    return output(["chroot", root, *argv])


def installed(root, packages):
    listed = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f", "${Package} ${Status}\n",
                             *packages], capture_output=True, text=True).stdout
    return {line.split()[0] for line in listed.splitlines() if line.endswith(" installed")}


def install_packages(root, packages):
    missing = sorted(set(packages) - installed(root, packages))
    if not missing:
        say("the packages are there already")
        return
    say(f"installing into the root: {' '.join(missing)}")
    started = time.monotonic()
    script = ("set -e; mount -t proc proc \"$1/proc\"; shift; "
              "chroot \"$ROOT\" apt-get update -q; "
              "chroot \"$ROOT\" apt-get install -y -q --no-install-recommends \"$@\"")
    run(in_private_mounts(["sh", "-c", script, "sh", root, *missing]),
        env={**os.environ, "ROOT": str(root), "DEBIAN_FRONTEND": "noninteractive",
             "LC_ALL": "C.UTF-8"}, stdout=subprocess.DEVNULL)
    say(f"installing took {time.monotonic() - started:.0f} s")


def add_user(root):
    if f"\n{USER}:" not in "\n" + (root / "etc/passwd").read_text():
        run(["chroot", root, "useradd", "--uid", UID, "--user-group", "--no-create-home",
             "--home-dir", HOME, "--shell", "/bin/sh", USER])


# --- Which packages the shell needs there ------------------------------------------------


def needed(binary):
    dynamic = output(["readelf", "-dW", binary])
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)


def check_libraries(root, bundle, wanted):
    """Every library the launcher and the shell need directly resolves in the
    root to a file of a package in `wanted`, never into the bundle; every
    package in `wanted` has such a file. Returns what each came from."""
    unpacked = root / "tmp" / "korvexa-libraries"
    shutil.rmtree(unpacked, ignore_errors=True)
    unpacked.mkdir(parents=True)
    try:
        run(["tar", "-xzf", bundle, "-C", unpacked])
        [top] = os.listdir(unpacked)
        inside = Path("/tmp/korvexa-libraries") / top
        sources = {}
        owners = set()
        for binary in ("bin/korvexa", "lib/korvexa/korvexa-shell.so"):
            found = {}
            for line in chroot_output(root, ["ldd", inside / binary]).splitlines():
                name, arrow, rest = line.strip().partition(" => ")
                if arrow:
                    found[name] = rest.split(" (")[0]
            for soname in needed(unpacked / top / binary):
                path = found.get(soname, "not found")
                if path == "not found":
                    raise SystemExit(f"debian13: {binary} needs {soname}, which Debian 13 "
                                     "with the REQUIREMENTS packages does not have")
                if path.startswith(str(inside) + "/"):
                    raise SystemExit(f"debian13: {binary} finds {soname} in the bundle, "
                                     "which carries no libraries")
                owner = None
                for candidate in (path, "/usr" + path, os.path.realpath(root / path.lstrip("/"))
                                  .removeprefix(str(root))):
                    result = subprocess.run(["chroot", root, "dpkg-query", "-S", candidate],
                                            capture_output=True, text=True)
                    if result.returncode == 0:
                        owner = result.stdout.split(":")[0]
                        break
                if owner not in wanted:
                    raise SystemExit(f"debian13: {soname} of {binary} comes from {owner}, "
                                     "which REQUIREMENTS does not name for Debian 13")
                sources[soname] = owner
                owners.add(owner)
        unneeded = set(wanted) - owners
        if unneeded:
            raise SystemExit(f"debian13: REQUIREMENTS names {sorted(unneeded)} for Debian 13, "
                             "which neither the launcher nor the shell needs")
        return sources
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)


# --- The run (pid 1 of private namespaces) ----------------------------------------------------


def as_user(root, argv, env, **kwargs):
    return subprocess.Popen(["chroot", f"--userspec={UID}:{UID}", root, "/usr/bin/env", "-i",
                             *[f"{k}={v}" for k, v in env.items()], *argv], **kwargs)


def start_xvfb(root, env, log):
    r, w = os.pipe()
    proc = as_user(root, ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp"], env, pass_fds=(w,), stdout=subprocess.DEVNULL,
                   stderr=log)
    os.close(w)
    with os.fdopen(r) as pipe:
        number = pipe.readline().strip()
    if not number.isdigit():
        raise SystemExit("debian13: Xvfb did not start")
    return proc, f":{number}"


def inside(args):
    """Runs in fresh mount, process and network namespaces: everything
    mounted or started here ends with this process."""
    import harness

    root = Path(args.root)
    version = args.version
    logs = Path(args.logs)
    # Loopback only. WebKit wants an address that is not loopback and a
    # default route before it counts itself online; both stay on lo.
    for argv in (["ip", "link", "set", "lo", "up"],
                 ["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"],
                 ["ip", "route", "add", "default", "via", "10.213.0.1", "dev", "lo"]):
        run(argv)
    run(["mount", "-t", "proc", "proc", root / "proc"])
    run(["mount", "--bind", "/dev", root / "dev"])
    for folder, mode in (("dev/shm", "1777"), ("tmp", "1777"), ("home", "0755"), ("run", "0755")):
        run(["mount", "-t", "tmpfs", "-o", f"mode={mode}", "tmpfs", root / folder])
    home = root / HOME.lstrip("/")
    home.mkdir()
    os.chown(home, UID, UID)
    runtime = root / "run" / "user" / str(UID)
    runtime.mkdir(parents=True, mode=0o700)
    os.chown(runtime, UID, UID)
    bundle = root / "tmp" / Path(args.bundle).name
    shutil.copyfile(args.bundle, bundle)
    os.chmod(bundle, 0o644)
    inner_bundle = f"/tmp/{bundle.name}"

    env = {"HOME": HOME, "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
           "USER": USER, "XDG_RUNTIME_DIR": f"/run/user/{UID}", "NO_AT_BRIDGE": "1"}
    say(f"installing the bundle as {USER}: tar -xzf, then install-bundle")
    for argv in (["tar", "-xzf", inner_bundle, "-C", HOME],
                 [f"{HOME}/korvexa-{version}/install-bundle", inner_bundle]):
        proc = as_user(root, argv, env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
        out = proc.communicate()[0]
        for line in out.splitlines():
            say(f"  {line}")
        if proc.returncode != 0:
            raise SystemExit(f"debian13: {argv[0]} failed ({proc.returncode})")

    server = harness.TestServer(args.port)
    server.start()
    with open(logs / "xvfb.log", "wb") as log:
        xvfb, display = start_xvfb(root, env, log)
    env["DISPLAY"] = display
    say(f"starting {HOME}/.local/bin/korvexa on Xvfb {display}")
    started = time.monotonic()
    with open(logs / "shell.stdout", "wb") as out, open(logs / "shell.stderr", "wb") as err:
        shell = as_user(root, [f"{HOME}/.local/bin/korvexa"], env, stdout=out, stderr=err)
    try:
        report = server.wait_for(
            "reports", lambda r: r.get("kind") == "page" and r.get("path") == "/dashboard",
            PAGE_WAIT, "report of the page under /dashboard")
        say(f"the app page loaded after {time.monotonic() - started:.1f} s: {report['href']}, "
            f"configuration {json.dumps(report['config'], sort_keys=True)}")
        if (report["config"] or {}).get("version") != version:
            raise SystemExit("debian13: the page did not get the shell's configuration object")
        # The proc of this process namespace is the one mounted in the root.
        maps = (root / "proc" / str(shell.pid) / "maps").read_text()
        icu = sorted({line.split()[-1].removeprefix(str(root))
                      for line in maps.splitlines() if "libicu" in line})
        say("ICU in the shell's process: " + ", ".join(icu))
        # One ICU, the system's that WebKit loaded, serves the URL parser too.
        if not icu or [p for p in icu if not p.startswith(("/usr/lib/", "/lib/"))]:
            raise SystemExit("debian13: the shell's process does not use the system's ICU only")
        shell.send_signal(signal.SIGTERM)
        status = shell.wait(EXIT_WAIT)
        say(f"SIGTERM: the shell ended with exit status {status}")
        if status != 0:
            raise SystemExit(f"debian13: exit status {status}; see {logs}")
    finally:
        if shell.poll() is None:
            shell.kill()
        xvfb.kill()
        server.stop()
    return 0


# --- Outside ---------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bundle")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cache", default=None)
    # Set when this script runs itself inside its namespaces.
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--root", help=argparse.SUPPRESS)
    parser.add_argument("--version", help=argparse.SUPPRESS)
    parser.add_argument("--logs", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return inside(args)
    if os.geteuid() != 0:
        raise SystemExit("debian13: run as root (debootstrap, chroot, namespaces)")
    for tool in ("debootstrap", "unshare", "chroot", "ip", "readelf"):
        if not shutil.which(tool):
            raise SystemExit(f"debian13: {tool} is missing (scripts/install-deps installs it)")
    bundle = Path(args.bundle).resolve()
    version, wanted, text = requirements(bundle)
    cache = Path(args.cache or Path(os.environ.get("XDG_CACHE_HOME") or
                                    Path.home() / ".cache") / "korvexa-debian13").resolve()
    say(f"bundle {bundle.name} ({bundle.stat().st_size} bytes)")
    root = make_root(cache, archive_uri())
    install_packages(root, wanted + TEST_PACKAGES)
    add_user(root)
    sources = check_libraries(root, bundle, set(wanted))
    say("the launcher's and the shell's libraries in Debian 13:")
    for soname, source in sorted(sources.items()):
        say(f"  {soname}: {source}")
    logs = cache / "logs"
    shutil.rmtree(logs, ignore_errors=True)
    logs.mkdir(parents=True)
    result = subprocess.run(
        ["unshare", "--mount", "--pid", "--net", "--fork", "--kill-child", sys.executable,
         __file__, "--inside", "--root", root, "--version", version, "--logs", logs,
         "--port", str(args.port), bundle],
        env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})
    if result.returncode != 0:
        for name in ("shell.stderr", "xvfb.log"):
            path = logs / name
            if path.exists() and path.stat().st_size:
                say(f"{name}:")
                sys.stdout.write(path.read_text(errors="replace")[-4000:])
        say("FAILED")
        return 1
    say("passed: installed with install-bundle, the app page loaded, SIGTERM ended it with 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
