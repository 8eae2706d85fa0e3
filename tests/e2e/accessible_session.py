"""A Session with the accessibility bus a desktop session has: the shell's
dialogs are read (and answered) through it, as a screen reader would."""

import os
import signal
import subprocess

from harness import WAIT, Session, _kill_group, _pids_with_marker


class AccessibleSession(Session):
    def _setup(self):
        super()._setup()
        self._a11y_bus = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.poll(lambda: self.run(["dbus-send", "--session", "--print-reply",
                                    "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"], check=False).returncode == 0,
                  WAIT, "the accessibility bus")

    def _teardown(self):
        # The accessibility bus and the registry it started belong to the
        # session, not to the shell: they end first, so they are not taken
        # for processes the shell left behind.
        bus = getattr(self, "_a11y_bus", None)
        if bus is not None:
            for pid in _pids_with_marker(self.marker):
                if pid != bus.pid and self._is_descendant_of_any(pid, {bus.pid}):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            _kill_group(bus)
        return super()._teardown()

    @property
    def shell_env(self):
        """The session's environment with accessibility on."""
        env = dict(self.env)
        env.pop("NO_AT_BRIDGE", None)
        env.pop("GTK_A11Y", None)
        return env
