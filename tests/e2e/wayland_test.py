#!/usr/bin/env python3
"""The demos on Wayland compositors other than weston, started here on virtual outputs of
1920 x 1080, where the picture shows at scale 2 in the middle, on both renderers.

  wayland_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. SwayDesktop or KWinDesktop]

SwayDesktop runs sway's headless back end, which refuses root: sway, the demos and the other
window run as the unprivileged user nobody, with a runtime directory of their own. Screenshots
come from grim, keys from wtype's virtual keyboard; one keyboard stays for the whole run (the
seat without one is wayland_own_test.py's). KWinDesktop runs kwin_wayland's
virtual back end in a D-Bus session of its own, with screenshots through its ScreenShot2
interface. Where a compositor cannot be started the suite skips, except under CI=true, where it
fails.
"""
import signal
import time

import harness
from harness import PROGRAMS, RENDERERS, TITLE, Desktop, title_pattern
from session import OUTPUT, SLOW_SECONDS, TERMINAL_APP_ID, KWinSession, SwaySession, end, wait_for

PICTURE = (1280, 960)  # 640 x 480 at scale 2


class WaylandDesktop(Desktop):
    picture = PICTURE
    scale = 2
    shows_within = SLOW_SECONDS

    def start(self, program, renderer):
        demo = self.spawn_demo(program, renderer)
        self.assert_full_screen(program)
        return demo

    def assert_full_screen(self, program):
        """The picture at scale 2 in the middle of the output, black all around, and animating."""
        # The compositor may show the output without the demo's new buffer for a frame or two,
        # which assert_shows waits out.
        shot = self.assert_shows(program)
        self.assertEqual((shot.width, shot.height), OUTPUT)
        self.assert_animates(program)


# The two ways a sway user switches away and back: (away, back, what sway focuses while away).
SWAY_SWITCHES = {
    "another window on the workspace":
        (f'[app_id="{TERMINAL_APP_ID}"] focus', f'[title="{title_pattern()}"] focus', TERMINAL_APP_ID),
    "another workspace": ("workspace 2", "workspace 1", None),
}


class SwayDesktop(WaylandDesktop):
    """sway takes the full screen away from the demo when another window on its workspace takes
    the focus, and gives it back to no window by itself."""
    server = "sway"

    @classmethod
    def session(cls):
        return SwaySession()

    def assert_full_screen(self, program):
        window = wait_for(lambda: self.x.window(program), f"{program}'s window", SLOW_SECONDS)
        self.assertEqual(window["name"], TITLE)
        wait_for(lambda: (self.x.window(program) or {}).get("fullscreen_mode") == 1, f"{program} full screen",
                 SLOW_SECONDS)
        wait_for(lambda: self.x.window(program)["focused"], f"{program} in front", SLOW_SECONDS)
        super().assert_full_screen(program)

    def test_full_screen_away_and_back_escape(self):
        for (way, (away, back, elsewhere)), program, renderer in (
                (switch, program, renderer) for switch in SWAY_SWITCHES.items()
                for program, renderer in (("keyed_pair", "gl"), ("blend_trio", "cpu"))):
            with self.subTest(way=way, renderer=renderer):
                demo = self.start(program, renderer)
                self.x.swaymsg(away)
                wait_for(lambda: not self.x.window(program)["focused"], f"{program} in the background")
                if elsewhere:
                    wait_for(lambda: self.x.window(elsewhere)["focused"], "the other window in front")
                self.x.hold("Escape")  # not the demo's key press: it is in the background
                time.sleep(0.5)
                self.assertIsNone(demo.poll(), "Escape pressed in another application ended the demo")
                self.x.swaymsg(back)
                self.assert_full_screen(program)
                self.x.hold("Escape")
                self.exited(demo, 0)

    def test_sigterm_ends_it(self):
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo = self.start("blend_pair", renderer)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM)


class KWinDesktop(WaylandDesktop):
    """KWin's virtual back end with OpenGL compositing (on llvmpipe)."""
    server = "kwin_wayland"

    @classmethod
    def session(cls):
        return KWinSession()

    def test_letterboxed_away_and_back_sigterm(self):
        for program, renderer in (("keyed_mono", "gl"), ("blend_pair", "cpu")):
            with self.subTest(renderer=renderer):
                demo = self.start(program, renderer)
                # Away to a new window, which KWin puts in front, and back as that window closes.
                other = self.x.spawn(["weston-terminal"])
                allowed, _ = PROGRAMS[program]
                wait_for(lambda: not all(map(allowed, self.x.screenshot().colours())), "the other window in front")
                end(other)
                self.assert_full_screen(program)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM)


if __name__ == "__main__":
    harness.main()
