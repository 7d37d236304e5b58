#!/usr/bin/env python3
"""The demos on GNOME's compositor: mutter nested in a bare Xvfb, with the pointer over the demo,
ended by Escape and by SIGTERM on both renderers.

  mutter_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. MutterDesktop]

mutter runs in a D-Bus session of its own, without Xwayland. Nested, it takes the pointer and the
keys of the X server's own devices while its window has the X focus, and draws the pointer into
its output, whose pixels the X server's screenshots show. Where mutter cannot be started the suite
skips, except under CI=true, where it fails.
"""
import signal

import harness
from harness import PROGRAMS, RENDERERS, Desktop
from session import SLOW_SECONDS, MutterSession, wait_for

# The two endings a user has, and the exit status that shows a clean shutdown after each.
ENDINGS = {
    "Escape": (lambda desktop, demo: desktop.x.hold("Escape"), 0),
    "SIGTERM": (lambda desktop, demo: demo.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
}
# A demo for each renderer whose colours the pointer's greys are not among.
PROGRAM_ON = {"gl": "keyed_pair", "cpu": "blend_pair"}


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
            area = self.picture_area(shot)
            return (not shot.placement_faults(area) and wanted <= shot.colours(*area)
                    and all(map(allowed, shot.colours(*area))))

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
    harness.main()
