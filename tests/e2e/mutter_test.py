#!/usr/bin/env python3
"""The demos on GNOME's compositor: mutter nested in a bare Xvfb, with the pointer over the demo,
ended by Escape and by SIGTERM on both renderers.

  mutter_test.py --bin BUILD/bin [unittest arguments, e.g. MutterDesktop]

mutter runs in a D-Bus session of its own, without Xwayland. Nested, it takes the pointer and the
keys of the X server's own devices while its window has the X focus, and draws the pointer into
its output, whose pixels the X server's screenshots show. Where mutter cannot be started the suite
skips, except under CI=true, where it fails.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys

import e2e_test
import suite  # tests/, which e2e_test puts on the path
from e2e_test import BLACK, PROGRAMS, RENDERERS, Desktop, Screenshot, XSession, wait_for
from wayland_test import SLOW_SECONDS, WaylandSession

# The two endings a user has, and the exit status that shows a clean shutdown after each.
ENDINGS = {
    "Escape": (lambda desktop, demo: desktop.x.hold("Escape"), 0),
    "SIGTERM": (lambda desktop, demo: demo.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
}
# A demo for each renderer whose colours the pointer's greys are not among.
PROGRAM_ON = {"gl": "keyed_pair", "cpu": "blend_pair"}


class MutterSession(WaylandSession):
    """mutter --nested --wayland in an Xvfb of its own; the demos reach it by Wayland alone."""

    def __init__(self):
        super().__init__()
        self.xvfb = XSession("xvfb", window_manager=None)
        self.window = None
        self.log = os.path.join(self.dir, "mutter.log")

    def start(self):
        for tool in ("mutter", "dbus-run-session", "xdotool", "xwd", "xwininfo"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        self.xvfb.start()
        os.mkdir(self.runtime, 0o700)
        with open(self.log, "w") as out:
            session = self.spawn(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11"],
                                 env=dict(self.env, DISPLAY=self.xvfb.env["DISPLAY"]), stdout=out, stderr=out,
                                 start_new_session=True)
        self.groups.append(session.pid)
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("mutter", self.log)
        self.window = wait_for(self.find_window, "mutter's window")
        self.xvfb.call("xdotool", "windowfocus", "--sync", self.window)

    def find_window(self):
        # mutter names its window by _NET_WM_NAME alone, which xdotool's search does not read.
        children = self.xvfb.call("xwininfo", "-root", "-children").stdout.splitlines()
        return next((line.split()[0] for line in children if '"mutter": ()' in line), None)

    def stop(self):
        super().stop()
        self.xvfb.stop()

    def call(self, *command):
        return self.xvfb.call(*command)

    def screenshot(self):
        """mutter's output, as its window shows it."""
        self.xvfb.assert_alive()
        data = subprocess.run(["xwd", "-id", self.window, "-silent"], env=self.xvfb.env, capture_output=True,
                              timeout=20, check=True).stdout
        return Screenshot.from_xwd(data)

    def hold(self, key):
        self.xvfb.hold(key)

    def move_pointer(self, x, y):
        self.xvfb.call("xdotool", "mousemove", "--window", self.window, str(x), str(y))


class MutterDesktop(Desktop):
    """The picture at scale 1 in the middle of mutter's output, which is smaller than 1280 x 960."""
    server = "mutter"

    @classmethod
    def session(cls):
        return MutterSession()

    def assert_only_the_demo(self, program):
        """The demo's rings, black all around them, and nothing else: no pointer drawn over it."""
        allowed, wanted = PROGRAMS[program]

        def only_the_demo():
            shot = self.x.screenshot()
            left, top, right, bottom = self.picture_area(shot)
            outside = {colour for y, row in enumerate(shot.rows) for x, colour in enumerate(row)
                       if not (left <= x < right and top <= y < bottom)}
            return (outside == {BLACK} and wanted <= shot.colours(left, top, right, bottom)
                    and all(map(allowed, shot.colours(left, top, right, bottom))))

        wait_for(only_the_demo, f"{program} alone on the output, the pointer hidden", SLOW_SECONDS)

    def test_endings_with_the_pointer_over_it(self):
        for (ending, (end, status)), renderer in ((e, r) for e in ENDINGS.items() for r in RENDERERS):
            program = PROGRAM_ON[renderer]
            with self.subTest(ending=ending, renderer=renderer):
                demo = self.spawn_demo(program, renderer)
                wait_for(lambda: PROGRAMS[program][1] <= self.x.screenshot().colours(), f"{program}'s rings",
                         SLOW_SECONDS)
                # Into the picture, as a user's hand would: the demo hides the pointer on entering.
                self.x.move_pointer(self.picture[0] // 2, self.picture[1] // 2)
                self.assert_only_the_demo(program)
                self.assert_animates(program)
                end(self, demo)
                self.exited(demo, status, within=SLOW_SECONDS)
                wait_for(lambda: not PROGRAMS[program][1] <= self.x.screenshot().colours(),
                         f"{program}'s picture to go")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    e2e_test.BIN = os.path.abspath(options.bin)
    suite.main([sys.argv[0]] + rest, verbosity=2)
