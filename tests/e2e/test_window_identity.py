"""The desktop recognises the main window as the application of its desktop
entry: WM_CLASS on X11, the app id on Wayland, StartupWMClass in the entry."""

import configparser
import re
import unittest
from pathlib import Path

from harness import APP_ID, Session

DESKTOP_ENTRY = Path(__file__).resolve().parents[2] / "packaging" / "linux" / f"{APP_ID}.desktop"


def page_loaded(r):
    return r.get("kind") == "page"


def desktop_entry():
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(DESKTOP_ENTRY, encoding="utf-8")
    return parser["Desktop Entry"]


class WaylandLog:
    """The compositor's record of what its clients asked of it."""

    REQUEST = re.compile(r"\[proto\] client (0x[0-9a-f]+) rq (\w+)@(\d+)\.(\w+)\((.*)\)$")

    def __init__(self, path):
        self.requests = []
        for line in Path(path).read_text(errors="replace").splitlines():
            m = self.REQUEST.search(line)
            if m:
                client, interface, number, request, args = m.groups()
                self.requests.append((client, f"{interface}@{number}", request, args))

    def app_ids(self):
        """(client, xdg_toplevel, app id) of every set_app_id."""
        return [(c, obj, re.fullmatch(r'"(.*)"', args).group(1))
                for c, obj, req, args in self.requests
                if obj.startswith("xdg_toplevel@") and req == "set_app_id"]

    def mapped(self, client, toplevel):
        """Whether the toplevel's surface got its first configure acknowledged
        and then a buffer committed: what maps a window in xdg-shell."""
        mine = [r for r in self.requests if r[0] == client]
        xdg_surface = surface = None
        for _, obj, req, args in mine:
            if req == "get_toplevel" and f"new id {toplevel}" in args:
                xdg_surface = obj
        for _, obj, req, args in mine:
            if req == "get_xdg_surface" and f"new id {xdg_surface}" in args:
                surface = re.search(r"wl_surface@\d+", args).group(0)
        if not xdg_surface or not surface:
            return False
        acked = attached = False
        for _, obj, req, args in mine:
            if obj == xdg_surface and req == "ack_configure":
                acked = True
            elif acked and obj == surface and req == "attach" and "wl_buffer@" in args:
                attached = True
            elif attached and obj == surface and req == "commit":
                return True
        return False


class WindowIdentity(unittest.TestCase):
    def test_the_desktop_entry_names_the_window_class_and_announces_the_start(self):
        entry = desktop_entry()
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertEqual(entry["StartupNotify"], "true")
        self.assertEqual(DESKTOP_ENTRY.name, APP_ID + ".desktop")

    def test_the_x11_window_class_is_the_application_id(self):
        with Session("identity_x11") as s:
            shell = s.start_shell()
            window = s.wait_for_window("Korvexa")
            wm_class = s.run(["xprop", "-id", str(window.xid), "WM_CLASS"]).stdout.strip()
            self.assertEqual(wm_class, f'WM_CLASS(STRING) = "{APP_ID}", "{APP_ID}"')
            self.assertEqual(wm_class.split('"')[3], desktop_entry()["StartupWMClass"])
            # The name people read is still the product's.
            self.assertEqual(window.title, "Korvexa")
            s.close_window(window)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)

    def test_the_wayland_app_id_is_the_application_id(self):
        with Session("identity_wayland") as s:
            socket_name, log = s.start_weston()
            env = {k: v for k, v in s.env.items() if k != "DISPLAY"}
            env.update({"WAYLAND_DISPLAY": socket_name, "GDK_BACKEND": "wayland"})
            shell = s.start_shell(env=env)
            s.wait_for_report(page_loaded)

            def our_window():
                for client, toplevel, app_id in WaylandLog(log).app_ids():
                    if app_id in (APP_ID, "korvexa"):
                        return client, toplevel, app_id
                return None

            client, toplevel, app_id = s.poll(our_window, 60, "the shell's set_app_id")
            self.assertEqual(app_id, APP_ID)
            s.poll(lambda: WaylandLog(log).mapped(client, toplevel), 60, "the window mapped")
            self.assertTrue(shell.running(), shell.stderr)
            shell.signal(15)
            self.assertEqual(shell.wait(timeout=20), 0, shell.stderr)


if __name__ == "__main__":
    unittest.main()
