"""A Session with the accessibility bus a desktop session has: the shell's
dialogs are read (and answered) through it, as a screen reader would. (Under
Wayland every session has that bus: windows are read through it.)"""

from harness import Session


class AccessibleSession(Session):
    def _setup(self):
        super()._setup()
        self._start_a11y_bus()

    @property
    def shell_env(self):
        """The session's environment with accessibility on."""
        env = dict(self.env)
        env.pop("NO_AT_BRIDGE", None)
        env.pop("GTK_A11Y", None)
        return env
