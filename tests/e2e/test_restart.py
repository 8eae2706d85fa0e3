"""The host's restart, as the update flow uses it once a new version is in
place: asked for from a thread that is not the main thread, the process leaves
its loop the normal way (window state written) and ends with status 0, and the
program starts again with the same arguments as the running shell, not as a
second start that hands over to the one that is ending."""

import json
import os
import unittest

from harness import Session

PROBE = os.environ.get("KX_E2E_RESTART_PROBE", "")


def events(record, kind):
    if not record.exists():
        return []
    lines = record.read_text().splitlines()
    return [e for e in map(json.loads, lines) if e["event"] == kind]


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Restart(unittest.TestCase):
    def test_restart_starts_the_program_again_as_the_running_shell(self):
        with Session("restart") as s:
            record = s.tmp / "record.jsonl"
            os.mkfifo(str(record) + ".restart")
            # Arguments GApplication would take for its own, and an empty one.
            args = [str(record), "--gapplication-service", "twee woorden", ""]
            first = s.start_shell(args, binary=PROBE)
            self.assertIsNone(s.poll(lambda: events(record, "ready"), 60, "the first run")[0]["state"])
            s.wait_for_window("Korvexa")
            self.assertFalse(s.state_file.exists())

            # Opening the FIFO waits for the probe's thread, which is there once it is ready.
            with open(str(record) + ".restart", "w"):
                pass
            self.assertEqual(first.wait(timeout=30), 0, first.stderr)
            self.assertEqual(s.read_state()["main"]["width"], 900)
            ready = s.poll(lambda: events(record, "ready")[1:], 60, "the second run")
            self.assertNotEqual(ready[0]["pid"], first.pid)
            self.assertEqual(ready[0]["args"], args)
            # The window state was written before the new process started.
            self.assertEqual(json.loads(ready[0]["state"])["main"]["width"], 900)
            new_pid = ready[0]["pid"]
            window = s.wait_for_window("Korvexa")

            # The new process is the running shell: a later start hands over to it.
            later = s.start_shell([str(record), "later"], binary=PROBE)
            self.assertEqual(later.wait(timeout=30), 0, later.stderr)
            handed = s.poll(lambda: events(record, "second_launch"), 30, "the hand-over")
            self.assertEqual((handed[0]["pid"], handed[0]["args"]), (new_pid, [str(record), "later"]))
            self.assertEqual(len(events(record, "ready")), 2)

            s.close_window(window)
            s.poll(lambda: not alive(new_pid), 30, "the restarted shell to end")
            self.assertEqual(s.shell_leftovers(first), [])
            self.assertNotIn("CRITICAL", first.stderr)


if __name__ == "__main__":
    unittest.main()
