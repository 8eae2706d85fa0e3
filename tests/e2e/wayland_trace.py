"""The shell's side of its Wayland conversation, from WAYLAND_DEBUG lines on
its stderr: which windows it made, which window each names as its parent, the
sizes it asked for, the tokens it brought windows forward with and which window
the compositor last gave the keyboard. There is nothing else to read windows
from under Wayland without a desktop shell."""

import re

_REQUEST = re.compile(r"->\s+(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
_EVENT = re.compile(r"^\[[\d. ]+\]\s+(wl_keyboard)@\d+\.(enter|leave)\((.*)\)\s*$")


class WaylandTrace:
    """The windows and activations the shell asked the compositor for, read
    from its WAYLAND_DEBUG lines in order (the compositor reuses the ids of
    objects that are gone)."""

    def __init__(self, text):
        # {"title", "parent" (a window of this list or None), "surface",
        # "geometries" (every size asked for), "gone"}; the first is the main window.
        self.windows = []
        self.activations = []  # (token, the window it was for, or None)
        # The window whose surface has the keyboard: keys typed now reach it.
        self.keyboard = None
        surfaces = {}  # xdg_surface id -> wl_surface id
        toplevels = {}  # xdg_toplevel id -> window
        for line in text.splitlines():
            event = _EVENT.search(line)
            if event:
                _, kind, args = event.groups()
                surface = re.search(r"wl_surface@(\d+)", args)
                shown = [w for w in self.windows if surface and w["surface"] == surface.group(1)]
                self.keyboard = shown[-1] if kind == "enter" and shown else None
                continue
            m = _REQUEST.search(line)
            if not m:
                continue
            kind, obj, request, args = m.groups()
            if request == "get_xdg_surface":
                new, surface = re.search(r"xdg_surface@(\d+), wl_surface@(\d+)", args).groups()
                surfaces[new] = surface
            elif kind == "xdg_surface" and request == "get_toplevel":
                window = {"title": None, "parent": None, "surface": surfaces.get(obj),
                          "geometries": [], "gone": False}
                toplevels[re.search(r"xdg_toplevel@(\d+)", args).group(1)] = window
                self.windows.append(window)
            elif kind == "xdg_surface" and request == "set_window_geometry":
                # The window the compositor places: title bar in, shadow out.
                shown = [w for w in self.windows if w["surface"] == surfaces.get(obj)]
                if shown:
                    shown[-1]["geometries"].append(tuple(int(v) for v in args.split(", ")))
            elif kind == "xdg_toplevel" and obj in toplevels:
                if request == "set_title":
                    toplevels[obj]["title"] = args.strip('"')
                elif request == "destroy":
                    toplevels.pop(obj)["gone"] = True
                elif request == "set_parent":
                    parent = re.search(r"xdg_toplevel@(\d+)", args)
                    toplevels[obj]["parent"] = parent and toplevels.get(parent.group(1))
            elif kind == "xdg_activation_v1" and request == "activate":
                token, surface = re.search(r'"([^"]*)", wl_surface@(\d+)', args).groups()
                shown = [w for w in self.windows if w["surface"] == surface]
                self.activations.append((token, shown[-1] if shown else None))

    def titled(self, title):
        return [w for w in self.windows if w["title"] == title]

    def over(self, window):
        """Titles of the windows still there that name `window` as their parent."""
        return [w["title"] for w in self.windows if w["parent"] is window and not w["gone"]]


def trace(shell):
    return WaylandTrace(shell.stderr)
