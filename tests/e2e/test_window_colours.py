"""What the main window shows before and after its pages paint: the splash
page's colour from the first frame, the web's white behind the app's pages."""

import collections
import ctypes
import time
import unittest

from harness import WAIT, Response, Session

SPLASH = (0x1A, 0x11, 0x40)  # midnight-950
WHITE = (0xFF, 0xFF, 0xFF)

PLAIN_PAGE = b"""<!doctype html><html lang="nl"><head><meta charset="utf-8">
<title>Zonder achtergrond</title></head><body><p>tekst</p><script>
addEventListener("load", () => fetch("/report", {method: "POST",
  body: JSON.stringify({kind: "plain"}), headers: {"content-type": "application/json"}}));
</script></body></html>"""


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _MapEvent), ("pad", ctypes.c_long * 24)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Frames:
    """Sees top-level windows being mapped on the display and captures them
    (a grid of sample points, a few milliseconds a capture)."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        x.XGetImage.restype = ctypes.POINTER(_Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        # A window that goes away under a capture is no reason to end the test.
        self._ignore = _ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self._ignore)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), 1 << 19)  # SubstructureNotify
        x.XSync(self.dpy, 0)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def size(self, window):
        root, xy, wh, border, depth = (ctypes.c_ulong(), (ctypes.c_int * 2)(),
                                       (ctypes.c_uint * 2)(), ctypes.c_uint(), ctypes.c_uint())
        if not self.x.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(xy, 0),
                                   ctypes.byref(xy, 4), ctypes.byref(wh, 0), ctypes.byref(wh, 4),
                                   ctypes.byref(border), ctypes.byref(depth)):
            return None
        return wh[0], wh[1]

    def wait_for_map(self, timeout=WAIT, min_width=300):
        """The first top-level window (not a pop-up) mapped from now on."""
        deadline = time.monotonic() + timeout
        event = _Event()
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == 19 and not event.xmap.override_redirect:  # MapNotify
                    size = self.size(event.xmap.window)
                    if size and size[0] >= min_width:
                        return event.xmap.window
            time.sleep(0.001)
        raise TimeoutError("no window was mapped")

    def capture(self, window, grid=(48, 30)):
        """The colours at a grid of points over the window, or None."""
        size = self.size(window)
        if not size:
            return None
        image = self.x.XGetImage(self.dpy, window, 0, 0, size[0], size[1],
                                 0xFFFFFFFFFFFFFFFF, 2)  # all planes, ZPixmap
        if not image:
            return None
        try:
            img = image.contents
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            cols, rows = grid
            out = []
            for r in range(rows):
                y = (2 * r + 1) * img.height // (2 * rows)
                for c in range(cols):
                    i = y * img.bytes_per_line + (2 * c + 1) * img.width // (2 * cols) * 4
                    out.append((data[i + 2], data[i + 1], data[i]))  # BGRX
            return out
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)


def near(rgb, target, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, target))


def prevailing(samples):
    return collections.Counter(samples).most_common(1)[0][0]


def splash_painted(samples):
    """The splash page itself: its glows and card over its colour, not a flat fill."""
    mode = prevailing(samples)
    return near(mode, SPLASH, 12) and sum(
        1 for s in samples if not near(s, mode, 6)) >= len(samples) * 0.03


class WindowColours(unittest.TestCase):
    def test_from_its_first_frame_the_window_shows_the_splash_colour(self):
        # The server is down, so the splash page stays (loading, then offline).
        with Session("colours_first_frames", server=False) as s:
            frames = Frames(s.display)
            try:
                shell = s.start_shell()
                window = frames.wait_for_map()
                seen = []
                deadline = time.monotonic() + WAIT
                while time.monotonic() < deadline:
                    samples = frames.capture(window)
                    if not samples:
                        continue
                    seen.append(prevailing(samples))
                    if splash_painted(samples):
                        break
                else:
                    self.fail(f"the splash page did not paint; seen {collections.Counter(seen)}")
            finally:
                frames.close()
            self.assertTrue(seen)
            off = [rgb for rgb in seen if not near(rgb, SPLASH, 12)]
            self.assertEqual(off, [], f"captures not in the splash colour, of {len(seen)}")
            self.assertTrue(shell.running(), shell.stderr)

    def test_a_page_of_the_app_without_a_background_is_white(self):
        with Session("colours_app_page") as s:
            s.server.routes["/dashboard/zonder-achtergrond"] = lambda req: Response(
                200, PLAIN_PAGE, "text/html; charset=utf-8")
            shell = s.start_shell(args=["korvexa://dashboard/zonder-achtergrond"])
            s.wait_for_report(lambda r: r.get("kind") == "plain")
            window = s.wait_for_window("Korvexa")

            def white():
                shot = s.screenshot("app_page")
                box = (window.x, window.y, window.x + window.width, window.y + window.height)
                inside = window.width * window.height
                return shot.count(lambda *rgb: near(rgb, WHITE, 4), box) > inside * 0.9

            # The page has loaded; its first paint follows within moments.
            s.poll(white, WAIT, "the page painted white")
            self.assertTrue(shell.running(), shell.stderr)


if __name__ == "__main__":
    unittest.main()
