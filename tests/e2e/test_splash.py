"""The built-in splash page as the user sees it: the loading card, the offline
card while the server cannot be reached, and the way into the app once it can.
Under Wayland no program may look at the screen: the cards are read as a
screen reader reads them."""

import threading
import time
import unittest
from urllib.parse import quote

import harness
from harness import Response, Session, skip_under_wayland

BUTTON = (0x5A, 0x44, 0xD4)  # the retry button ("Opnieuw proberen")
MARK_ORANGE = (0xF9, 0x7E, 0x1F)  # the orange bar of the mark on the loading card
APP_GREEN = (0x2E, 0x7D, 0x32)  # the test page's background
OFFLINE_TITLE = "Geen verbinding met Korvexa"
LOADING_LEAD = "Je werkomgeving wordt geladen…"


def window_box(window):
    return (window.x, window.y, window.x + window.width, window.y + window.height)


def card_band(window):
    """The middle of the window, where the splash page centres its cards."""
    cx = window.x + window.width // 2
    return (max(cx - 300, 0), window.y, cx + 300, window.y + window.height)


def button_rows(shot, window):
    """Rows of the window's middle band crossed by a wide run of the button colour:
    the retry button is a pill far wider than anything else of that colour."""
    x0, _, x1, _ = card_band(window)
    x1 = min(x1, shot.width)
    rows = 0
    for y in range(window.y, window.y + window.height):
        if shot.longest_run(lambda r, g, b: harness.near((r, g, b), BUTTON), y, x0, x1) >= 120:
            rows += 1
    return rows


def mark_pixels(shot, window):
    return shot.count(lambda r, g, b: harness.near((r, g, b), MARK_ORANGE, 12), card_band(window))


def offline_card(s, window, name):
    if s.wayland:
        page = s.a11y("page")
        return page if (OFFLINE_TITLE in page["headings"]
                        and "Opnieuw proberen" in page["buttons"]) else None
    shot = s.screenshot(name)
    return shot if button_rows(shot, window) >= 10 and mark_pixels(shot, window) < 50 else None


def app_shown(s, window):
    if s.wayland:
        # The page is the app's (it reported home); no card of the splash is left.
        page = s.a11y("page")
        return OFFLINE_TITLE not in page["headings"] and LOADING_LEAD not in page["texts"]
    shot = s.screenshot("app")
    green = shot.count(lambda r, g, b: harness.near((r, g, b), APP_GREEN), window_box(window))
    return green > 0.99 * window.width * window.height


def loading_card(s, window, name):
    shot = s.screenshot(name)
    return shot if mark_pixels(shot, window) > 300 and button_rows(shot, window) < 3 else None


class Splash(unittest.TestCase):
    def test_server_down_shows_the_offline_card_then_enters_the_app_on_a_retry(self):
        with Session("offline_then_app", server=False) as s:
            s.start_shell()
            window = s.wait_for_window("Korvexa")
            s.poll(lambda: offline_card(s, window, "offline"), 20, "the offline card", 0.5)

            s.start_server()
            up = time.monotonic()
            report = s.wait_for_report(lambda r: r.get("kind") == "page")
            # Automatic retries come every 10 seconds: the first probe the server
            # sees arrives within one retry of its start.
            probe = s.wait_for_request(lambda r: r["path"].startswith("/favicon.ico?desktop="))
            self.assertLess(probe["at"] - up, 15)
            self.assertEqual(report["path"], "/dashboard")
            s.poll(lambda: app_shown(s, window), 10, "the app's page on screen", 0.5)

    @skip_under_wayland("same under both display systems")
    def test_a_hanging_server_keeps_the_loading_card_until_the_check_gives_up(self):
        release = threading.Event()

        def hang(req):
            release.wait(30)
            return Response(200, b"", "image/x-icon")

        with Session("hanging_server") as s:
            s.server.routes["/favicon.ico"] = hang
            s.start_shell()
            window = s.wait_for_window("Korvexa")
            # From the moment the check reached the server, however late it is seen.
            started = s.wait_for_request(
                lambda r: r["path"].startswith("/favicon.ico?desktop="))["at"]
            # The loading card stays while the check hangs (it gives up after 8 s).
            s.poll(lambda: loading_card(s, window, "loading"), 6, "the loading card", 0.5)

            s.poll(lambda: offline_card(s, window, "offline"), 20, "the offline card", 0.5)
            # The check is abandoned after 8 seconds, not before.
            self.assertGreater(time.monotonic() - started, 7)

            s.server.routes["/favicon.ico"] = lambda req: Response(200, b"", "image/x-icon")
            release.set()
            report = s.wait_for_report(lambda r: r.get("kind") == "page", timeout=25)
            self.assertEqual(report["path"], "/dashboard")

    @skip_under_wayland("same under both display systems")
    def test_the_offline_address_returns_to_its_to_path(self):
        target = "/dashboard/facturen?jaar=2024"
        offline = f"{harness.START_PAGE}?offline=1&to={quote(target, safe='')}"
        page = f'<!doctype html><script>location.replace({offline!r});</script>'.encode()
        with Session("offline_address") as s:
            s.server.routes["/dashboard/naar-offline"] = lambda req: Response(
                200, page, "text/html; charset=utf-8")
            s.start_shell(["korvexa://dashboard/naar-offline"])
            report = s.wait_for_report(lambda r: r.get("path") == target, timeout=30)
            self.assertEqual(report["config"]["startPath"], "/dashboard/naar-offline")


if __name__ == "__main__":
    unittest.main()
