#!/usr/bin/env python3
"""The desktop's mode as a demo leaves it on a mode-switching X server (Xorg's dummy driver, as
XorgDesktop in e2e_test.py): killed while it is still taking its mode (with openbox), and after
the user has picked another mode while the demo was away (with openbox, and with i3).

  guard_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. GuardDesktop or GuardI3Desktop]
"""
import random
import signal
import time

import harness
from harness import FOCUS_SETTLE_SECONDS, MODE, POINTER_SPOT, RENDERERS, Desktop, mode_guards
from session import DESKTOP, OTHER_APP, wait_for

# Kills spread through the demo's start-up, one in each slice of this many seconds, at a random
# spot of it: the mode changes somewhere in there, at a moment that varies from run to run.
EARLY_KILLS = 30
EARLY_SECONDS = 0.3
# Once the demo has gone the guard sees its socket close and puts the layout back.
RESTORE_SECONDS = 3.0
USER_MODE = (800, 600)


class UsersOwnMode:
    """A mode the user picks while the demo is away is the one given back, on going away again and
    at the end, however the demo takes its mode again on the return."""

    def expected_mode(self):
        return MODE

    def test_the_users_own_mode_is_given_back(self):
        self.addCleanup(self.x.call, "xrandr", "-s", "%dx%d" % DESKTOP)
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo, window = self.start("keyed_mono", renderer)
                self.switch_away()
                wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                self.x.call("xrandr", "-s", "%dx%d" % USER_MODE)
                wait_for(lambda: self.x.mode() == USER_MODE, "the user's own mode")
                time.sleep(FOCUS_SETTLE_SECONDS)  # a return that quick would be a focus handed back
                self.switch_back(window)
                self.assert_full_screen_again("keyed_mono", window)
                self.switch_away()
                wait_for(lambda: self.x.mode() == USER_MODE, "the user's mode given back on going away")
                time.sleep(FOCUS_SETTLE_SECONDS)
                self.switch_back(window)
                self.assert_full_screen_again("keyed_mono", window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                wait_for(lambda: self.x.mode() == USER_MODE, "the user's mode given back at the end")
                wait_for(lambda: not mode_guards(self.x.env["DISPLAY"]), "the mode guard to go", 1.0)
                self.x.call("xrandr", "-s", "%dx%d" % DESKTOP)


class GuardDesktop(UsersOwnMode, Desktop):
    """openbox minimises the demo on going away and restores it on the return, where SDL takes
    the mode again by itself."""
    server = "xorg"

    def layout(self):
        """The screen's size and what its outputs show, as xrandr reports them."""
        lines = self.x.call("xrandr", "--current").stdout.splitlines()
        return [line.split(" (")[0] for line in lines if line.startswith("Screen ") or " connected" in line]

    def put_back(self):
        """The desktop's mode on every output, whatever a demo left: xrandr -s alone keeps a CRTC
        that is smaller than a screen of the size asked for."""
        outputs = [line.split()[0] for line in self.layout() if " connected" in line]
        self.x.call("xrandr", "--fb", "%dx%d" % DESKTOP,
                    *(f for name in outputs for f in ("--output", name, "--mode", "%dx%d" % DESKTOP, "--pos", "0x0")))

    def switch_away(self):
        self.let_the_focus_settle()
        self.x.alt_tab()
        wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other application in front")

    def switch_back(self, window):
        self.x.call("xdotool", "windowactivate", window)

    def test_a_kill_while_the_mode_is_taken_leaves_the_desktop(self):
        desktop = self.layout()
        pick = random.Random()
        for renderer in RENDERERS:
            left = []
            for slot in range(EARLY_KILLS):
                moment = (slot + pick.random()) * EARLY_SECONDS / EARLY_KILLS
                demo = self.spawn_demo("keyed_mono", renderer)
                time.sleep(moment)
                demo.send_signal(signal.SIGKILL)
                demo.wait()
                try:
                    wait_for(lambda: self.layout() == desktop, "the desktop's layout", RESTORE_SECONDS)
                except AssertionError:
                    left.append((round(moment * 1000), self.layout()))
                    self.put_back()
                wait_for(lambda: not mode_guards(self.x.env["DISPLAY"]), "the mode guard to go")
            self.assertFalse(left, f"{renderer}: killed at these milliseconds, the layout stayed: {left}")


class GuardI3Desktop(UsersOwnMode, Desktop):
    """i3 never minimises: on the return the demo itself takes the full screen, and its mode,
    again."""
    server = "xorg"
    window_manager = "i3"

    def switch_away(self):
        # The pointer away from the middle, where the window floats as it leaves the full screen:
        # the return is then the user's, not a focus handed straight back.
        self.let_the_focus_settle()
        self.x.call("xdotool", "mousemove", *map(str, POINTER_SPOT))
        self.x.i3("workspace 2")
        wait_for(lambda: self.x.i3_focused() == "2", "the other workspace in front")

    def switch_back(self, window):
        self.x.i3("workspace 1")


if __name__ == "__main__":
    harness.main()
