"""What a window shows, frame by frame: a client of the X display that sees
top-level windows being mapped and captures them as a grid of sample points
(a few milliseconds a capture). Used by the window-colour tests and by the
first-frames benchmark (bench/startup/first_frames.py)."""

import collections
import ctypes
import time

SPLASH = (0x1A, 0x11, 0x40)  # midnight-950, the splash page's background
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF
SAMPLES = (48, 30)  # sample grid over the window, columns x rows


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
    """Sees top-level windows being mapped on the display and captures them."""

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
        # A window that goes away under a capture is no reason to end.
        self._ignore = _ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self._ignore)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.dpy, 0)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def drain(self):
        """Forgets the windows mapped so far."""
        event = _Event()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))

    def size(self, window):
        root, xy, wh, border, depth = (ctypes.c_ulong(), (ctypes.c_int * 2)(),
                                       (ctypes.c_uint * 2)(), ctypes.c_uint(), ctypes.c_uint())
        if not self.x.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(xy, 0),
                                   ctypes.byref(xy, 4), ctypes.byref(wh, 0), ctypes.byref(wh, 4),
                                   ctypes.byref(border), ctypes.byref(depth)):
            return None
        return wh[0], wh[1]

    def mapped_window(self, min_width=300):
        """A top-level window (not a pop-up) mapped since the last look, or None."""
        event = _Event()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                size = self.size(event.xmap.window)
                if size and size[0] >= min_width:
                    return event.xmap.window
        return None

    def wait_for_map(self, timeout, min_width=300):
        """The first top-level window mapped from now on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.mapped_window(min_width)
            if window is not None:
                return window
            time.sleep(0.001)
        raise TimeoutError("no window was mapped")

    def capture(self, window):
        """The colours at a grid of points over the window, or None."""
        size = self.size(window)
        if not size:
            return None
        image = self.x.XGetImage(self.dpy, window, 0, 0, size[0], size[1], ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError("expected a 24-bit display with 32 bits per pixel")
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
            cols, rows = SAMPLES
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
