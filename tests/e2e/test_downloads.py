"""Downloads: saved where the desktop's Downloads folder is, announced with one
notification when they succeed, and silent when they fail. A download never
replaces, removes or writes through a file that is there already, and its name
never leads out of the folder."""

import os
import re
import subprocess
import threading
import time
import unittest
from pathlib import Path
from urllib.parse import quote

import harness
from desktop_fixtures import (DownloadsFolder, FileDesktop, NotificationServer, UrlRecorder,
                              click)
from harness import Response, Session, skip_under_wayland

PORT = harness.PORT
BASE = f"http://127.0.0.1:{PORT}"
ROW = 40
CSV = "jaar;omzet\n2023;1000\n2024;1250\n".encode() * 200

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Exports</title>
<style> body {{ margin: 0; background: #2e7d32; }}
 a {{ display: block; height: {row}px; color: #fff; }} </style></head><body>
<a href="/exports/jaaroverzicht.csv" download>jaaroverzicht</a>
<a href="/groot.bin">afgebroken</a>
<a href="/bijlage?id=7">bijlage</a>
<script>fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "exports"}})}});</script>
</body></html>"""


# Three downloads and a heartbeat. Each beat navigates a hidden frame, and the
# window's process decides every navigation on its main loop, so beats stop
# while that loop is held up. The page reports every ten beats with the longest
# gap between two of them.
HEARTBEAT_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Exports</title>
<style> body {{ margin: 0; background: #2e7d32; }}
 a {{ display: block; height: {row}px; color: #fff; }} </style></head><body>
<a href="/exports/a.csv" download>a</a>
<a href="/exports/b.csv" download>b</a>
<a href="/exports/c.csv" download>c</a>
<iframe id="beat" style="display:none"></iframe>
<script>
const frame = document.getElementById("beat");
let beats = 0, last = performance.now(), longest = 0;
frame.addEventListener("load", () => {{
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  beats++;
  if (beats % 10 === 0) {{
    fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "beats", beats, longest}})}});
    longest = 0;
  }}
  setTimeout(() => {{ frame.src = "/frame?beat=" + beats; }}, 50);
}});
frame.src = "/frame?beat=0";
</script></body></html>"""


# Characters a file name must not carry: they reorder what is shown, or break
# the lists the name appears in.
BIDI = set("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")


def links_page(*anchors, script=""):
    """A page of links, one per row of ROW pixels, from the top."""
    return (f"""<!doctype html><html><head><meta charset="utf-8"><title>Exports</title>
<style> body {{ margin: 0; background: #2e7d32; }}
 a {{ display: block; height: {ROW}px; color: #fff; }} </style></head><body>
{"".join(anchors)}
<script>{script}
fetch("/report", {{method: "POST", body: JSON.stringify({{kind: "exports"}})}});</script>
</body></html>""").encode()


def attachment(name, body, content_type="application/octet-stream"):
    """A response the view saves under `name`, given the standard way for any
    characters (RFC 6266's filename*)."""
    disposition = "attachment; filename*=UTF-8''" + quote(name, safe="")
    return Response(200, body, content_type, (("Content-Disposition", disposition),))


def counted(notification):
    """How many downloads a notification announces."""
    summary = notification["summary"]
    return 1 if summary == "Download klaar" else int(summary.split()[0])


def click_row(session, window, row):
    click(session, window, 100, row * ROW + ROW // 2)


def ready_window(session):
    """The shell's window, ready for clicks: under Wayland the seat has a
    pointer only once the session's remote input has started, and the window
    takes clicks once the compositor has made it the active one."""
    if session.wayland:
        session.remote_input()
        return session.wait_for_window(predicate=lambda w: w.active)
    return session.wait_for_window()


def control_call(session, method, *args):
    """Calls the test notification server's control interface."""
    out = session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                       "--object-path", "/org/freedesktop/Notifications", "--method",
                       f"nl.korvexa.test.Notifications.{method}", *args]).stdout
    return out.strip()


# Saving, naming and keeping files is the same under both display systems; under
# Wayland the clicks that start downloads and the notification taps that open
# them run (the taps hand the desktop's activation token on).
SAME_UNDER_WAYLAND = skip_under_wayland("same under both display systems: files on disk")


class Downloads(unittest.TestCase):
    def test_finished_download_is_announced_and_a_broken_one_is_not(self):
        with Session("downloads") as s:
            page = PAGE.format(row=ROW)
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, page.encode(), "text/html"),
                "/exports/jaaroverzicht.csv": lambda req: Response(200, CSV, "text/csv"),
                "/bijlage": lambda req: Response(
                    200, b"%PDF-1.4 test\n", "application/octet-stream",
                    (("Content-Disposition", 'attachment; filename="factuur 7.pdf"'),)),
                # A large attachment the server breaks off after its first part.
                "/groot.bin": lambda req: Response(
                    200, b"x" * 10_000_000, "application/octet-stream",
                    (("Content-Disposition", 'attachment; filename="groot.bin"'),),
                    cut_after=65536),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            recorder = UrlRecorder(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = ready_window(s)

            # A download the server cuts off half-way: no notification. The next
            # one's notification shows that nothing came before it.
            click(s, window, 100, ROW + ROW // 2)
            s.wait_for_request(lambda r: r["path"] == "/groot.bin", timeout=20)
            click(s, window, 100, ROW // 2)
            shown = notifications.wait_for(1)
            self.assertEqual(len(shown), 1)
            n = shown[0]
            self.assertEqual(n["summary"], "Download klaar")
            self.assertEqual(n["body"], "jaaroverzicht.csv staat in de map Neerladen.")
            self.assertEqual(n["app_name"], "Korvexa")
            self.assertEqual(n["hints"].get("desktop-entry"), harness.APP_ID)
            self.assertEqual(n["actions"][0], "default")
            self.assertEqual((downloads.path / "jaaroverzicht.csv").read_bytes(), CSV)

            # An attachment reached by a plain link is a download too.
            click(s, window, 100, 2 * ROW + ROW // 2)
            shown = notifications.wait_for(2)
            self.assertEqual(shown[1]["body"], "factuur 7.pdf staat in de map Neerladen.")
            self.assertEqual((downloads.path / "factuur 7.pdf").read_bytes(), b"%PDF-1.4 test\n")
            self.assertEqual(len(notifications.shown()), 2)
            self.assertEqual(recorder.calls(), [])
            self.assertEqual([w.title for w in s.xwindows()], ["Korvexa"])

    @SAME_UNDER_WAYLAND
    def test_a_notification_server_that_never_answers_holds_up_nothing(self):
        files = {name: f"{name};{i}\n".encode() * 1000 for i, name in enumerate("abc")}
        with Session("downloads_silent_server") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(
                    200, HEARTBEAT_PAGE.format(row=ROW).encode(), "text/html"),
                "/exports/*": lambda req: Response(
                    200, files[req["path"].rsplit("/", 1)[1].split(".")[0]], "text/csv"),
            })
            downloads = DownloadsFolder(s)
            NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "beats")
            window = s.wait_for_window()
            control_call(s, "SetMode", "silent")
            reports_before = len(s.server.reports)

            for row in range(3):
                click(s, window, 100, row * ROW + ROW // 2)
            for name, data in files.items():
                path = downloads.path / f"{name}.csv"
                s.poll(lambda: path.exists() and path.read_bytes() == data, 30, f"{path} saved")
            # The shell asked for the notifications (one, or fewer than three
            # when downloads finished together); none was answered.
            s.poll(lambda: control_call(s, "Held") != "(uint32 0,)", 60,
                   "notifications held by the server")
            time.sleep(2)  # a burst still being collected goes out too
            held = control_call(s, "Held")
            # Beats go on while the server still owes its answers: forty more.
            held_at = max(r["beats"] for r in s.server.reports if r.get("kind") == "beats")
            s.wait_for_report(lambda r: r.get("kind") == "beats" and r["beats"] >= held_at + 40)

            gaps = [r["longest"] for r in s.server.reports[reports_before:]
                    if r.get("kind") == "beats"]
            self.assertGreaterEqual(len(gaps), 4)
            self.assertLess(max(gaps), 2000, f"longest gaps between beats (ms): {gaps}")
            self.assertEqual(control_call(s, "Held"), held)

    @SAME_UNDER_WAYLAND
    def test_the_same_file_three_times_makes_three_files(self):
        versions = [b"versie %d\n" % i * 50_000 for i in (1, 2, 3)]
        served = []

        def export(req):
            served.append(versions[len(served)])
            return Response(200, served[-1], "text/csv")

        with Session("downloads_three_times") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(
                    200, links_page('<a href="/exports/jaaroverzicht.csv" download>csv</a>'),
                    "text/html"),
                "/exports/jaaroverzicht.csv": export,
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()
            names = ["jaaroverzicht.csv", "jaaroverzicht (1).csv", "jaaroverzicht (2).csv"]
            for count in (1, 2, 3):
                click_row(s, window, 0)
                notifications.wait_for(count)
                self.assertEqual(downloads.path.joinpath(names[0]).read_bytes(), versions[0])

            self.assertEqual([n["body"] for n in notifications.shown()],
                             [f"{name} staat in de map Neerladen." for name in names])
            # Nothing else: no part left over, no folder the download was written in.
            self.assertEqual(downloads.files(), sorted(names))
            for name, data in zip(names, versions):
                self.assertEqual((downloads.path / name).read_bytes(), data, name)

    @SAME_UNDER_WAYLAND
    def test_two_downloads_of_one_name_at_once(self):
        bodies = {"1": b"1" * 3_000_000, "2": b"2" * 3_000_000}
        both_asked = threading.Barrier(2, timeout=30)

        def same_name(req):
            both_asked.wait()  # the two answers go out together
            return attachment("gelijk.pdf", bodies[req["path"].rsplit("=", 1)[1]])

        with Session("downloads_at_once") as s:
            # One click starts both, each in a hidden frame, as applications
            # do: a second download in the top frame would end the first while
            # it waits for its answer.
            page = links_page(
                '<a href="#" id="beide">beide</a>',
                '<iframe id="f1" hidden></iframe><iframe id="f2" hidden></iframe>',
                script="""document.getElementById("beide").addEventListener("click", (e) => {
  e.preventDefault();
  document.getElementById("f1").src = "/gelijk?n=1";
  document.getElementById("f2").src = "/gelijk?n=2";
});""")
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, page, "text/html"),
                "/gelijk": same_name,
            })
            downloads = DownloadsFolder(s)
            (downloads.path / "gelijk.pdf").write_bytes(b"the user's own")
            notifications = NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()
            click_row(s, window, 0)
            saved = ["gelijk (1).pdf", "gelijk (2).pdf"]
            s.poll(lambda: len(downloads.files()) == 3, 30, "both downloads saved")
            # One notification for both when they finish together, else one each.
            s.poll(lambda: sum(counted(n) for n in notifications.shown()) == 2, 30,
                   "both downloads announced")
            shown = notifications.shown()
            self.assertEqual(downloads.files(), ["gelijk (1).pdf", "gelijk (2).pdf", "gelijk.pdf"])
            self.assertEqual((downloads.path / "gelijk.pdf").read_bytes(), b"the user's own")
            self.assertEqual(sorted((downloads.path / name).read_bytes() for name in saved),
                             sorted(bodies.values()))
            if len(shown) == 1:
                self.assertEqual((shown[0]["summary"], shown[0]["body"]),
                                 ("2 downloads klaar", "Ze staan in de map Neerladen."))
            else:
                self.assertEqual(sorted(n["body"] for n in shown),
                                 [f"{name} staat in de map Neerladen." for name in saved])

    @SAME_UNDER_WAYLAND
    def test_a_failing_download_leaves_the_file_of_its_name_alone(self):
        with Session("downloads_failing_beside_a_file") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/groot.bin">afgebroken</a>',
                    '<a href="/klein.txt" download>klein</a>'), "text/html"),
                # Half a file, then the connection drops.
                "/groot.bin": lambda req: Response(
                    200, b"x" * 10_000_000, "application/octet-stream",
                    (("Content-Disposition", 'attachment; filename="groot.bin"'),),
                    cut_after=65536),
                "/klein.txt": lambda req: Response(200, b"klein\n", "text/plain"),
            })
            downloads = DownloadsFolder(s)
            theirs = {"groot.bin": b"the user's own report",
                      "groot.bin.wkdownload": b"and a file named as WebKit names its parts"}
            for name, data in theirs.items():
                (downloads.path / name).write_bytes(data)
            notifications = NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()

            click_row(s, window, 0)
            s.wait_for_request(lambda r: r["path"] == "/groot.bin", timeout=20)
            click_row(s, window, 1)
            self.assertEqual(notifications.wait_for(1)[0]["body"],
                             "klein.txt staat in de map Neerladen.")
            # The broken download has gone and taken only what it wrote itself.
            expected = sorted([*theirs, "klein.txt"])
            s.poll(lambda: downloads.files() == expected, 20,
                   f"{expected} in the download folder, have {downloads.files()}")
            for name, data in theirs.items():
                self.assertEqual((downloads.path / name).read_bytes(), data, name)
            self.assertEqual(len(notifications.shown()), 1)

    @SAME_UNDER_WAYLAND
    def test_hostile_names_land_safely_inside_the_download_folder(self):
        with Session("downloads_hostile_names") as s:
            outside = s.tmp / "outside" / "x"
            outside.parent.mkdir()
            hostile = [
                "../x",
                # An absolute path (as /etc/x would be), here into the test's own
                # folder so that a failure harms nothing.
                str(outside),
                ".bashrc",
                "factuur\u202efdp.exe",
                "a" * 296 + ".pdf",
            ]
            bodies = [f"bestand {i}\n".encode() for i in range(len(hostile))]
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    *(f'<a href="/vijandig/{i}">{i}</a>' for i in range(len(hostile)))),
                    "text/html"),
                "/vijandig/*": lambda req: attachment(
                    hostile[int(req["path"].rsplit("/", 1)[1])],
                    bodies[int(req["path"].rsplit("/", 1)[1])]),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            home_before = sorted(p.name for p in (s.tmp / "home").iterdir())
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()
            for row in range(len(hostile)):
                click_row(s, window, row)
                notifications.wait_for(row + 1)

            by_content = {(downloads.path / name).read_bytes(): name for name in downloads.files()}
            self.assertEqual(len(by_content), len(hostile), downloads.files())
            names = [by_content[body] for body in bodies]
            for name in names:
                self.assertFalse(name.startswith("."), name)
                self.assertFalse(BIDI & set(name), repr(name))
                controls = [c for c in name if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F]
                self.assertEqual(controls, [], repr(name))
                self.assertLessEqual(len(name.encode()), 255, name)
            long_name = names[-1]
            self.assertTrue(long_name.endswith(".pdf") and long_name.startswith("a" * 200),
                            long_name)
            # Each notification names the file as it was saved.
            self.assertEqual([n["body"] for n in notifications.shown()],
                             [f"{name} staat in de map Neerladen." for name in names])
            # Nothing was written anywhere else.
            self.assertFalse(outside.exists())
            self.assertEqual(sorted(p.name for p in (s.tmp / "home").iterdir()), home_before)

    @SAME_UNDER_WAYLAND
    def test_a_download_folder_that_is_not_there_is_made(self):
        with Session("downloads_missing_folder") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/exports/jaaroverzicht.csv" download>csv</a>'), "text/html"),
                "/exports/jaaroverzicht.csv": lambda req: Response(200, CSV, "text/csv"),
            })
            downloads = DownloadsFolder(s, create=False,
                                        path=s.tmp / "home" / "Documenten" / "Neerladen")
            notifications = NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()
            self.assertFalse(downloads.path.exists())
            click_row(s, window, 0)
            self.assertEqual(notifications.wait_for(1)[0]["body"],
                             "jaaroverzicht.csv staat in de map Neerladen.")
            self.assertEqual(downloads.files(), ["jaaroverzicht.csv"])
            self.assertEqual((downloads.path / "jaaroverzicht.csv").read_bytes(), CSV)

    def test_a_download_opens_and_shows_in_its_folder_from_its_notification(self):
        pdf = b"%PDF-1.4\n% rapport\n"
        script = b"#!/bin/sh\necho hoi\n"
        with Session("downloads_opened") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/exports/rapport.pdf">rapport</a>',
                    '<a href="/exports/run.sh">script</a>'), "text/html"),
                "/exports/rapport.pdf": lambda req: attachment("rapport.pdf", pdf,
                                                               "application/pdf"),
                "/exports/run.sh": lambda req: attachment("run.sh", script),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            # A handler for scripts too: the shell must not use it.
            desktop = FileDesktop(s, ["application/pdf", "application/x-shellscript"])
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = ready_window(s)
            saved = downloads.path / "rapport.pdf"
            uri = saved.as_uri()

            click_row(s, window, 0)
            n = notifications.wait_for(1)[0]
            self.assertEqual(n["body"], "rapport.pdf staat in de map Neerladen.")
            self.assertEqual(n["actions"], ["default", "Toon in map", "open", "Openen",
                                            "show", "Toon in map"])
            notifications.invoke(n["id"], "open", keep=True)
            self.assertEqual(_wait_for(desktop.opened, 1), [[str(saved)]])
            # A tap the server sent no token for hands none on, not even a stale one.
            self.assertEqual(desktop.opened_tokens(),
                             [{"XDG_ACTIVATION_TOKEN": None, "DESKTOP_STARTUP_ID": None}])
            notifications.invoke(n["id"], "show", keep=True)
            notifications.invoke(n["id"], "default", keep=True)
            self.assertEqual(_wait_for(desktop.shown, 2),
                             [{"method": "ShowItems", "uris": [uri], "startup_id": ""}] * 2)

            # A script is only shown in its folder, whatever handles its type.
            click_row(s, window, 1)
            script_n = notifications.wait_for(2)[1]
            self.assertEqual(script_n["body"], "run.sh staat in de map Neerladen.")
            notifications.invoke(script_n["id"], "open", keep=True)
            self.assertEqual(_wait_for(desktop.shown, 3)[2]["uris"],
                             [(downloads.path / "run.sh").as_uri()])

            # The file replaced by a link: neither opened nor shown. The script's
            # "show" after it marks when the shell has dealt with both.
            elsewhere = s.tmp / "elders.pdf"
            elsewhere.write_bytes(pdf)
            saved.unlink()
            saved.symlink_to(elsewhere)
            notifications.invoke(n["id"], "open", keep=True)
            notifications.invoke(n["id"], "show", keep=True)
            notifications.invoke(script_n["id"], "show", keep=True)
            self.assertEqual(len(_wait_for(desktop.shown, 4)), 4)
            self.assertEqual(desktop.shown()[3]["uris"], [(downloads.path / "run.sh").as_uri()])
            self.assertEqual(desktop.opened(), [[str(saved)]])

            # The activation token the server sends with a tap goes to what the
            # tap opens, so that its window may come forward (Wayland); a tap
            # with a token also closes its notification, so these come last.
            click_row(s, window, 0)
            again = notifications.wait_for(3)[2]
            notifications.invoke(again["id"], "open", token="kx-token-open")
            self.assertEqual(_wait_for(desktop.opened, 2)[1], [str(downloads.path / "rapport (1).pdf")])
            self.assertEqual(desktop.opened_tokens()[1], {"XDG_ACTIVATION_TOKEN": "kx-token-open",
                                                          "DESKTOP_STARTUP_ID": "kx-token-open"})
            notifications.invoke(script_n["id"], "show", token="kx-token-show")
            self.assertEqual(_wait_for(desktop.shown, 5)[4]["startup_id"], "kx-token-show")

    @SAME_UNDER_WAYLAND
    def test_a_long_download_shows_its_progress_on_the_dock_entry(self):
        big = CSV * 40
        with Session("downloads_progress") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/exports/traag.csv">traag</a>'), "text/html"),
                "/exports/traag.csv": lambda req: Response(
                    200, big, "text/csv", (("Content-Disposition", "attachment"),),
                    spread_over=4),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            log = s.artifacts / "launcher-entry.log"
            with open(log, "wb") as out:
                s._spawn(["dbus-monitor", "--session",
                          "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
                         stdout=out, stderr=subprocess.DEVNULL)
            s.poll(lambda: "member=NameLost" in log.read_text(), 10, "dbus-monitor")
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            click_row(s, s.wait_for_window(), 0)
            notifications.wait_for(1)
            self.assertEqual((downloads.path / "traag.csv").read_bytes(), big)

            def progress():
                found = []
                for block in log.read_text().split("\nsignal ")[1:]:
                    value = re.search(r'string "progress"\s+variant\s+double ([0-9.e+-]+)', block)
                    shown = re.search(r'string "progress-visible"\s+variant\s+boolean (\w+)',
                                      block)
                    if value and shown:
                        found.append((float(value.group(1)), shown.group(1) == "true"))
                return found

            # Shown part-way while it ran, hidden again once it was done.
            updates = s.poll(lambda: (lambda u: u if u and not u[-1][1] else None)(progress()),
                             harness.WAIT, "the progress to be hidden")
            self.assertTrue(any(shown and 0 < value < 1 for value, shown in updates), updates)

    @SAME_UNDER_WAYLAND
    def test_a_download_that_would_leave_the_disk_too_full_is_stopped(self):
        # The download folder is a small file system of its own (a mount
        # namespace of the shell's): an announced 400 MiB would leave less than
        # 1 GiB free there, so nothing of it may be kept.
        if os.geteuid() != 0:
            self.skipTest("mounting a file system for the download folder needs root")
        with Session("downloads_disk_full") as s:
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/exports/groot.bin">groot</a>',
                    '<a href="/exports/jaaroverzicht.csv" download>csv</a>'), "text/html"),
                "/exports/groot.bin": lambda req: attachment(
                    "groot.bin", b"\0" * (400 << 20)),
                "/exports/jaaroverzicht.csv": lambda req: Response(200, CSV, "text/csv"),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            mount = ('mount -t tmpfs -o size=1200m,mode=0700 kx-downloads "$0" && '
                     'exec "$1"')
            s.start_shell(binary="/usr/bin/unshare",
                          args=["--mount", "--propagation", "private", "/bin/sh", "-c", mount,
                                str(downloads.path), harness.SHELL])
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            window = s.wait_for_window()
            click_row(s, window, 0)
            stopped = notifications.wait_for(1)[0]
            self.assertEqual(stopped["summary"], "Download gestopt")
            self.assertIn("groot.bin", stopped["body"])
            # A small file still fits, and the big one left nothing behind.
            click_row(s, window, 1)
            self.assertEqual(notifications.wait_for(2)[1]["summary"], "Download klaar")
            # What the shell sees in its download folder, through its own mounts.
            inside = Path(f"/proc/{s._shells[0].proc.pid}/root") / downloads.path.relative_to("/")
            self.assertEqual(sorted(p.name for p in inside.iterdir()), ["jaaroverzicht.csv"])

    @SAME_UNDER_WAYLAND
    def test_left_overs_of_a_killed_shell_go_and_nothing_else(self):
        with Session("downloads_left_overs") as s:
            serve = links_page('<a href="/exports/a.csv" download>a</a>')
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, serve, "text/html"),
                "/exports/a.csv": lambda req: Response(200, CSV, "text/csv"),
            })
            downloads = DownloadsFolder(s)
            prefix = f".{harness.APP_ID}-download-"

            def stage(letters, *files):
                folder = downloads.path / (prefix + letters)
                folder.mkdir(mode=0o700)
                for name, data in files:
                    (folder / name).write_bytes(data)
                return folder

            # The shell's own, killed during a download: removed.
            stage("Kx7aQ2mZ", ("groot.bin.wkdownload", b"x" * 100_000))
            # Of the same name, but not only the shell's: kept.
            foreign = stage("Fo9eIgn1", ("foto.jpg", b"the user's photo"))
            (foreign / "vakantie").mkdir()
            linked = stage("L1nkEd00")
            (s.tmp / "precious.txt").write_bytes(b"the user's")
            os.symlink(s.tmp / "precious.txt", linked / "a.csv")
            os.symlink(s.tmp, downloads.path / (prefix + "DirL1nk0"))
            kept = sorted(n for n in downloads.files() if "Kx7aQ2mZ" not in n)

            notifications = NotificationServer(s)
            s.start_shell()
            s.wait_for_report(lambda r: r.get("kind") == "exports")
            s.poll(lambda: downloads.files() == kept, 20, f"only {kept} left")
            self.assertEqual((foreign / "foto.jpg").read_bytes(), b"the user's photo")
            self.assertEqual((s.tmp / "precious.txt").read_bytes(), b"the user's")
            # And downloads still work beside what was kept.
            click_row(s, s.wait_for_window(), 0)
            notifications.wait_for(1)
            self.assertEqual(downloads.files(), sorted([*kept, "a.csv"]))

    @SAME_UNDER_WAYLAND
    def test_a_frame_of_another_origin_starts_no_download_without_a_click(self):
        # The other origin: another loopback address, served by a server of its own.
        other = harness.TestServer(PORT, host="127.0.0.2")
        frame = """<!doctype html><body><script>
let n = 0;
const drive = () => {
  const f = document.createElement("iframe");
  f.src = "/vreemd/bijlage?i=" + n; document.body.appendChild(f);
  if (++n < 20) setTimeout(drive, 100);
  else fetch("/report", {method: "POST", body: JSON.stringify({kind: "frame-done"})});
};
drive();
</script>"""
        other.routes.update({
            "/vreemd/frame": lambda req: Response(200, frame.encode(), "text/html"),
            "/vreemd/bijlage": lambda req: attachment("bijlage.txt", b"vreemd\n"),
        })
        with Session("downloads_drive_by") as s:
            other.start()
            self.addCleanup(other.stop)
            s.server.routes.update({
                "/dashboard": lambda req: Response(200, links_page(
                    '<a href="/exports/a.csv" download>a</a>',
                    f'<iframe src="{other.origin}/vreemd/frame"></iframe>'), "text/html"),
                "/exports/a.csv": lambda req: Response(200, CSV, "text/csv"),
            })
            downloads = DownloadsFolder(s)
            notifications = NotificationServer(s)
            s.start_shell()
            other.wait_for("reports", lambda r: r.get("kind") == "frame-done", 60, "frame done")
            # The frame's requests went out; none became a file.
            s.poll(lambda: len([r for r in other.requests
                                if r["path"].startswith("/vreemd/bijlage")]) == 20, 20,
                   "the frame's 20 attachments asked for")
            time.sleep(2)
            self.assertEqual(downloads.files(), [])
            # The user's own click still downloads.
            click_row(s, s.wait_for_window(), 0)
            self.assertEqual(notifications.wait_for(1)[0]["body"],
                             "a.csv staat in de map Neerladen.")
            time.sleep(2)
            self.assertEqual(downloads.files(), ["a.csv"])
            self.assertEqual(len(notifications.shown()), 1)


def _wait_for(records, count, timeout=harness.WAIT):
    """What records() returns once it has at least `count` entries."""
    deadline = time.monotonic() + timeout
    while len(records()) < count:
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {count} record(s); have {records()!r}")
        time.sleep(0.1)
    return records()


if __name__ == "__main__":
    unittest.main()
