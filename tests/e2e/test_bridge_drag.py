"""The splash page's drag strip, a built-in page's drag region: pressing on it
and moving the mouse moves the window, a double click on it maximises the
window and a second one restores it. The rest of the page does neither. Needs
a window manager (openbox), as moving and maximising are its work."""

import time
import unittest

from harness import Session

STRIP_Y = 20  # inside the splash page's 40-pixel drag strip
# Two presses closer together than this are a double click (GTK's default
# gtk-double-click-time is 400 ms), which the strip takes for "maximise".
APART = 0.6


def pointer_to(s, x, y):
    s.run(["xdotool", "mousemove", str(x), str(y)])


def follows(s, window, moves):
    """Moves the pointer in small steps, holding the button, until the window
    has begun to follow (the move is the window manager's, and starts once the
    page's call has reached the shell); returns the window's latest place."""
    for dx, dy in moves:
        s.run(["xdotool", "mousemove_relative", "--", str(dx), str(dy)])
        now = s.window_info(window.xid)
        if (now.x, now.y) != (window.x, window.y):
            return now
        time.sleep(0.05)
    return None


def double_click(s):
    """A double click at a person's pace. The first press already asks the
    window manager to move the window; a person's button comes up only after
    the move has begun, and the window manager then hands the second press to
    the page (released before that, the move would swallow the second press)."""
    for _ in range(2):
        s.run(["xdotool", "mousedown", "1"])
        time.sleep(0.12)
        s.run(["xdotool", "mouseup", "1"])
        time.sleep(0.08)


def toggled(s, win, maximized):
    """Double-clicks until the window is (or is no longer) maximised."""
    def attempt():
        double_click(s)
        try:
            return s.poll(lambda: s.window_info(win.xid).maximized == maximized, 2,
                          "the window's state")
        except TimeoutError:
            time.sleep(APART)
            return False

    s.poll(attempt, 20, "maximised" if maximized else "restored", interval=0)


class DragStrip(unittest.TestCase):
    def test_the_splash_strip_moves_and_maximises_the_window(self):
        # No web server: the splash page stays, showing its offline card.
        with Session("bridge_drag", window_manager=True, server=False) as s:
            s.start_shell()
            win = s.wait_for_window(predicate=lambda w: w.width > 100)
            grab_x, grab_y = win.x + win.width // 2, win.y + STRIP_Y

            # Until the page has its scripts, a press does nothing; so press,
            # try to move, release, and try again until the window follows.
            def dragged():
                pointer_to(s, grab_x, grab_y)
                s.run(["xdotool", "mousedown", "1"])
                try:
                    return follows(s, win, [(4, 3)] * 20)
                finally:
                    s.run(["xdotool", "mouseup", "1"])

            moved = s.poll(dragged, 30, "the window to follow a drag on the strip",
                           interval=APART)
            self.assertGreater(moved.x, win.x)
            self.assertGreater(moved.y, win.y)

            # Once the window follows, it keeps to the pointer: a long move of
            # the pointer moves it just as far.
            start = s.window_info(win.xid)
            pointer_to(s, start.x + start.width // 2, start.y + STRIP_Y)
            time.sleep(APART)
            s.run(["xdotool", "mousedown", "1"])
            try:
                began = follows(s, start, [(5, 5)] * 40)
                self.assertIsNotNone(began)
                s.poll(lambda: s.window_info(win.xid) == began or None, 1, "the window to settle")
                s.run(["xdotool", "mousemove_relative", "--", "200", "120"])
                s.poll(lambda: (lambda w: (w.x - began.x, w.y - began.y) == (200, 120))(
                    s.window_info(win.xid)), 10,
                    f"the window 200, 120 further than {began}: {s.window_info(win.xid)}")
            finally:
                s.run(["xdotool", "mouseup", "1"])
            after_drag = s.window_info(win.xid)

            # Pressing and moving below the strip, on the page's card, moves nothing.
            middle = (after_drag.x + after_drag.width // 2, after_drag.y + after_drag.height // 2)
            pointer_to(s, *middle)
            time.sleep(APART)
            s.run(["xdotool", "mousedown", "1"])
            try:
                self.assertIsNone(follows(s, after_drag, [(6, 4)] * 10))
            finally:
                s.run(["xdotool", "mouseup", "1"])
            pointer_to(s, after_drag.x + after_drag.width // 2, after_drag.y + STRIP_Y)
            time.sleep(APART)

            # A double click on the strip maximises; another one restores.
            toggled(s, win, True)
            maxed = s.window_info(win.xid)
            pointer_to(s, maxed.x + maxed.width // 2, maxed.y + STRIP_Y)
            time.sleep(APART)
            toggled(s, win, False)


if __name__ == "__main__":
    unittest.main()
