#!/usr/bin/env python3
"""Returns to the demos where nothing gives the full screen back by itself: tiling window
managers on a server that cannot switch modes, and a demo left behind by another that ended.

  tiling_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. DwmOnXvfb]

I3OnXvfb, DwmOnXvfb and BspwmOnXvfb run Xvfb at 1920 x 1080, its one mode, where the picture
shows at scale 2 in the middle, with the window manager and an xterm to switch to; TwoDemos
and TwoDemosOnI3 run Xorg's dummy driver with openbox or i3 and two demos at once; I3BarOnXorg
runs it with i3 as it comes, its bar and all. Where a desktop cannot be started
the suite skips, except under CI=true, where it fails.
"""
import itertools
import signal
import time

import harness
import session
from e2e_test import FLOATING_WINDOW_SPOT
from harness import title_pattern
from session import wait_for

SCREEN = (1920, 1080)
SCALE = 2
RETURNS = 3
BOUNCE_TRIES = 3
# Where the pointer rests while the user switches: where no window manager here puts anything
# that takes the focus from under it (dwm's bar; the corner the floating window never reaches).
POINTER_SPOTS = {"i3": (1900, 1060), "dwm": (1900, 2), "bspwm": (1900, 1060)}


class TilingDesktop(harness.Desktop):
    """Xvfb at SCREEN, switched away and back by the window manager's own commands, with the
    pointer resting where nothing takes the focus from under it."""
    server = "xvfb"
    screen = SCREEN
    picture = (harness.MODE[0] * SCALE, harness.MODE[1] * SCALE)
    scale = SCALE

    def expected_mode(self):
        return SCREEN

    def full_screen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in self.x.call("xprop", "-id", window, "_NET_WM_STATE").stdout

    def assert_full_screen(self, program, window):
        """The demo in front, its window full screen over the whole screen, and its picture whole
        at scale 2 in the middle of black (the frames shown while the window grows may still be
        placed for its smaller size: assert_shows waits them out)."""
        wait_for(lambda: self.x.active_window_name() == harness.TITLE, "the demo in front")
        wait_for(lambda: self.full_screen(window), "the window full screen")
        wait_for(lambda: self.x.geometry(window) == ((0, 0), SCREEN), "the window over the whole screen")
        shot = self.assert_shows(program)
        self.assertEqual((shot.width, shot.height), SCREEN)

    def test_every_return_gives_the_full_screen_back(self):
        pointer = POINTER_SPOTS[self.window_manager]
        for program, renderer in zip(("keyed_pair", "blend_trio"), harness.RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                self.x.call("xdotool", "mousemove", *map(str, pointer))
                demo, window = self.start(program, renderer)
                self.assert_full_screen(program, window)
                self.let_the_focus_settle()
                for turn in range(RETURNS):
                    self.x.switch(self.x.other, 2)
                    wait_for(lambda: self.x.active_window_name() != harness.TITLE, f"the demo away ({turn})")
                    wait_for(lambda: not self.full_screen(window), f"the full screen given up ({turn})")
                    time.sleep(harness.FOCUS_SETTLE_SECONDS)
                    self.assertNotEqual(self.x.active_window_name(), harness.TITLE, "the focus came back by itself")
                    self.x.switch(window, 1)
                    self.assert_full_screen(program, window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                wait_for(lambda: not self.x.windows(title_pattern()), "the demo's window to go")


class I3OnXvfb(TilingDesktop):
    window_manager = "i3"


class DwmOnXvfb(TilingDesktop):
    window_manager = "dwm"


class BspwmOnXvfb(TilingDesktop):
    window_manager = "bspwm"


class TwoDemos(harness.Desktop):
    """Two demos on the mode-switching server: one takes the front, and the other, full screen
    behind it, gets the focus when the first ends and must take the mode and the full screen
    again; whichever ends last, the desktop's own mode comes back. The one behind has never had
    the front: SDL minimises a full-screen window that loses it, and openbox gives the focus to
    no minimised window. Here with openbox, the two started at once."""
    server = "xorg"

    def expected_mode(self):
        return harness.MODE

    def start_two(self, renderer):
        """The two demos, by program, once both windows are there and one is in front."""
        demos = {self.spawn_demo(program, renderer): program for program in ("keyed_mono", "keyed_pair")}
        self.wait_for_both()
        wait_for(lambda: self.x.mode() == harness.MODE, "the demos' mode")
        wait_for(lambda: self.x.active_window_name() == harness.TITLE, "a demo in front")
        return demos

    def wait_for_both(self):
        # Named as they are shown; the one behind may count as not visible.
        wait_for(lambda: len(self.x.call("xdotool", "search", "--name", title_pattern()).stdout.split()) == 2,
                 "both demos' windows")

    def test_the_one_left_takes_the_mode_when_it_gets_the_focus(self):
        for renderer in harness.RENDERERS:
            with self.subTest(renderer=renderer):
                demos = self.start_two(renderer)
                time.sleep(harness.FOCUS_SETTLE_SECONDS)
                front = self.x.call("xdotool", "getactivewindow", "getwindowpid").stdout.strip()
                ended = next(demo for demo in demos if str(demo.pid) == front)
                left = next(demo for demo in demos if demo is not ended)
                # Not by Escape: the other one, given the focus while the key is still down,
                # would take the press as its own.
                ended.terminate()
                self.exited(ended, 128 + signal.SIGTERM)
                wait_for(lambda: self.x.call("xdotool", "getactivewindow", "getwindowpid").stdout.strip() ==
                         str(left.pid), f"{demos[left]} in front")
                window = self.x.windows(title_pattern())[0]
                self.assert_full_screen_again(demos[left], window)
                self.x.hold("Escape")
                self.exited(left, 0)
                self.assert_desktop_back()


class TwoDemosOnI3(TwoDemos):
    """On i3 two full-screen requests at once are a race that may leave neither window full
    screen. The second starts once the first is full screen, and its SDL takes the first one's
    mode for the desktop's; i3 keeps the first in front and leaves the second a 640 x 480 window
    behind it."""
    window_manager = "i3"

    def start_two(self, renderer):
        first, window = self.start("keyed_mono", renderer)
        wait_for(lambda: self.x.geometry(window) == ((0, 0), harness.MODE), "the first demo full screen")
        second = self.spawn_demo("keyed_pair", renderer)
        self.wait_for_both()
        return {first: "keyed_mono", second: "keyed_pair"}


class I3BarOnXorg(harness.Desktop):
    """i3 as it comes, with its bar: leaving the full screen, i3 first shrinks the window in the
    program's mode, where it covers the pointer resting in a corner, and places it anew in the
    middle once the desktop's mode is back. Focus-follows-mouse has handed it the focus by then."""
    server = "xorg"
    window_manager = "i3"
    i3_config = "i3-bar.conf"

    def expected_mode(self):
        return harness.MODE

    def test_the_focus_handed_back_as_the_window_shrinks_is_no_return(self):
        # Whether i3 hands the focus back depends on how soon it sees the mode change: a few
        # tries on each renderer, each of which must leave the demo away.
        for renderer, turn in itertools.product(harness.RENDERERS, range(BOUNCE_TRIES)):
            with self.subTest(renderer=renderer, turn=turn):
                self.x.call("xdotool", "mousemove", *map(str, harness.POINTER_SPOT))
                demo, window = self.start("keyed_mono", renderer)
                self.let_the_focus_settle()
                self.x.i3(f"[id={int(self.x.other)}] focus")
                wait_for(lambda: self.x.mode() == session.DESKTOP, "the desktop's mode while away")
                time.sleep(1.0)  # well past the time the window manager takes to hand the focus back
                self.assertEqual(self.x.mode(), session.DESKTOP, "the demo took the screen back by itself")
                self.assertEqual(self.x.pointer(), harness.POINTER_SPOT, "leaving the mode moved the pointer")
                # Back by a click on the window, which floats in the middle.
                self.x.call("xdotool", "mousemove", *map(str, FLOATING_WINDOW_SPOT), "click", "1")
                self.assert_full_screen_again("keyed_mono", window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()


# The tiling tests are the window managers'; the class that holds them runs none of its own.
del TilingDesktop


if __name__ == "__main__":
    harness.main()
