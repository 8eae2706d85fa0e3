"""Spelling help in the application's text fields: Dutch words typed by the
user are checked against the Dutch dictionary, a misspelt word gets the
engine's red mark and a correct sentence none, a field marked
spellcheck="false" is left alone, and the context menu of a misspelt word
offers the dictionary's suggestions (read and chosen as a screen reader
would)."""

import unittest
from pathlib import Path

import accessible_session
from https_fixtures import BRIDGE_SHELL, BridgeSession, enter_private_https

A11Y_TOOL = Path(__file__).resolve().parent / "fixtures" / "a11y_tool.py"


class SpellingSession(accessible_session.AccessibleSession, BridgeSession):
    """The bridge tests' https server and page driver, with the accessibility bus."""

CONTEXT = None

CORRECT = "Wij hebben de aangifte gisteren verstuurd "
MISSPELT = "Wij hebben de aangiftte gisterren verstuurd "

# Three fields on white, one below the other, each FIELD_HEIGHT high.
FIELD_TOP, FIELD_HEIGHT, FIELD_WIDTH = 20, 80, 900
FIELDS = """
document.body.style.background = "white";
for (const [i, spellcheck] of [[0, null], [1, null], [2, "false"]]) {
  const field = document.createElement("textarea");
  field.id = "veld" + i;
  if (spellcheck) field.setAttribute("spellcheck", spellcheck);
  field.style.cssText = `position:absolute; left:20px; top:${%(top)d + i * %(height)d}px;
      width:%(width)dpx; height:%(inner)dpx; font:24px sans-serif; color:black;
      background:white; border:0; outline:0; resize:none; caret-color:transparent`;
  document.body.appendChild(field);
}
return true;
""" % {"top": FIELD_TOP, "height": FIELD_HEIGHT, "width": FIELD_WIDTH,
       "inner": FIELD_HEIGHT - 20}


def red(r, g, b):
    return r > 160 and g < 90 and b < 90


def setUpModule():
    global CONTEXT
    CONTEXT = enter_private_https()


class Spelling(unittest.TestCase):
    def test_dutch_misspellings_are_marked(self):
        with SpellingSession("spelling", CONTEXT) as s:
            shell = s.start_shell(binary=BRIDGE_SHELL,
                                  env=dict(s.shell_env, G_MESSAGES_DEBUG="korvexa"))
            s.wait_for_report(lambda r: r.get("kind") == "page")
            window = s.wait_for_window()
            s.run(["xdotool", "windowfocus", "--sync", str(window.xid)])
            self.assertTrue(s.driver.run(s, FIELDS)["ok"])
            # Nobody has typed yet: the dictionaries are not read at the start,
            # nor for a field whose spelling is not checked.
            r = s.driver.run(s, "document.getElementById('veld2').focus(); return true;")
            self.assertTrue(r.get("value"), r)
            self.assertNotIn("spelling dictionaries read", shell.stdout)
            for i, text in enumerate([CORRECT, MISSPELT, MISSPELT]):
                r = s.driver.run(s, f"document.getElementById('veld{i}').focus();"
                                    f" return document.activeElement.id;")
                self.assertEqual(r.get("value"), f"veld{i}", r)
                s.run(["xdotool", "type", "--delay", "20", text], timeout=60)
                s.poll(lambda: s.driver.read(s, f"return document.getElementById('veld{i}')"
                                                f".value;").get("value") == text, 30,
                       f"the text typed into field {i}")
            s.driver.run(s, "document.activeElement.blur(); return true;")
            self.assertEqual(shell.stdout.count("spelling dictionaries read"), 1, shell.stdout)

            def field_box(i):
                top = window.y + FIELD_TOP + i * FIELD_HEIGHT
                return (window.x + 20, top, window.x + 20 + FIELD_WIDTH, top + FIELD_HEIGHT - 20)

            def marks():
                shot = s.screenshot("spelling")
                return [shot.count(red, field_box(i)) for i in range(3)]

            # The misspelt words are marked (two words, each a row of dots).
            found = s.poll(lambda: (lambda m: m if m[1] >= 10 else None)(marks()), 30,
                           "red marks under the misspelt words")
            self.assertEqual(found[0], 0, found)
            self.assertEqual(found[2], 0, found)

            # A right click just above the first marked word opens its menu;
            # choosing the first suggestion that starts with "aangifte" mends it.
            shot = s.screenshot("spelling_marks")
            x0, y0, x1, y1 = field_box(1)
            marked = [(x, y) for y in range(y0, y1) for x in range(x0, x1)
                      if red(*shot.pixel(x, y))]
            x, y = min(marked)
            s.run(["xdotool", "mousemove", str(x + 15), str(y - 10), "click", "3"])
            s.poll(lambda: s.run(["/usr/bin/python3", str(A11Y_TOOL), "menu", "aangifte"],
                                 env=s.shell_env, check=False).returncode == 0, 30,
                   "a suggestion in the context menu")
            value = s.poll(lambda: (lambda v: v if v != MISSPELT else None)(
                s.driver.read(s, "return document.getElementById('veld1').value;").get("value")),
                30, "the mended word")
            self.assertRegex(value, r"^Wij hebben de aangifte\w* gisterren verstuurd $")


if __name__ == "__main__":
    unittest.main()
