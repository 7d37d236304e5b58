#!/usr/bin/env python3
"""The demos on an X server with no window manager at all, as a kiosk runs them: nothing answers
the request for the full screen, nothing moves or stacks the windows, and the focus goes where a
client sets it.

  kiosk_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. BareXvfbDesktop]

BareXvfbDesktop runs Xvfb, whose single mode (1024 x 768) makes the demos letterbox; BareXorgDesktop
runs Xorg's dummy driver, which switches to 640 x 480 for them. Where a server cannot be started
the suite skips, except under CI=true, where it fails.
"""
import os
import re
import subprocess
import tempfile
import time

import harness
from harness import BIN, FOCUS_SETTLE_SECONDS, MODE, RENDERERS, TITLE, Desktop
from session import BLACK, DESKTOP, OTHER_APP, XSession, end, wait_for

# moire-capture's frames are rendered this many at a time, from the first, until one is the
# picture on the screen; a screenshot taken as the rings first show is well inside the first lot.
FRAMES_AT_A_TIME = 120
LAST_FRAME_SEARCHED = 1800  # half a minute of frames: a picture not among them is not the demo's


class BareSession(XSession):
    """An X server and nothing else: the focus is where a client put it, and no window manager
    names an active window."""

    def __init__(self, server):
        super().__init__(server, window_manager=None)

    def active_window_name(self):
        return self.call("xdotool", "getwindowfocus", "getwindowname").stdout.strip()

    def outer_rectangle(self, window):
        """The window's area on the screen with its border, as (left, top, right, bottom)."""
        info = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)$", self.call("xwininfo", "-id", window).stdout,
                               re.MULTILINE))
        border = int(info["Border width"])
        left, top = int(info["Absolute upper-left X"]) - border, int(info["Absolute upper-left Y"]) - border
        return left, top, left + int(info["Width"]) + 2 * border, top + int(info["Height"]) + 2 * border


class Frames:
    """One program's frames as moire-capture renders them, found by their pixels."""

    def __init__(self, program, folder):
        self.program, self.folder = program, folder
        self.numbers = {}  # raw RGB of a frame -> the first frame that shows it
        self.rendered = 0

    def number_of(self, pixels):
        """The first frame whose picture is `pixels` (raw RGB, row by row), or None."""
        while pixels not in self.numbers and self.rendered < LAST_FRAME_SEARCHED:
            self.render(self.rendered + 1, self.rendered + FRAMES_AT_A_TIME)
        return self.numbers.get(pixels)

    def render(self, first, last):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        outdir = os.path.join(self.folder, f"{first}")
        subprocess.run([os.path.join(BIN, "moire-capture"), self.program, str(first), str(last), outdir],
                       env=env, capture_output=True, timeout=120, check=True)
        for frame in range(first, last + 1):
            picture = subprocess.run(["pngtopnm", os.path.join(outdir, f"{self.program}-{frame:06d}.png")],
                                     capture_output=True, timeout=20, check=True).stdout
            header = re.match(rb"P6\s+\d+\s+\d+\s+255\s", picture)
            self.numbers.setdefault(picture[header.end():], frame)
        self.rendered = last


def raw_rgb(shot, left, top, right, bottom):
    return bytes(channel for row in shot.rows[top:bottom] for pixel in row[left:right] for channel in pixel)


class BareDesktop(Desktop):
    server = None
    shown = DESKTOP  # what the screen shows of the root window once the demo runs, from its origin

    @classmethod
    def session(cls):
        return BareSession(cls.server)

    def picture_area(self, shot):
        left, top = (self.shown[0] - MODE[0]) // 2, (self.shown[1] - MODE[1]) // 2
        return left, top, left + MODE[0], top + MODE[1]

    def assert_black_around_the_picture(self, shot):
        left, top, right, bottom = self.picture_area(shot)
        lit = [(x, y) for y, row in enumerate(shot.rows[:self.shown[1]]) for x, pixel in enumerate(row[:self.shown[0]])
               if pixel != BLACK and not (left <= x < right and top <= y < bottom)]
        self.assertEqual(lit[:5], [], f"{len(lit)} pixels lit around the picture")

    def test_the_whole_picture_in_the_middle_on_every_renderer(self):
        program = "blend_trio"
        with tempfile.TemporaryDirectory(prefix="moire-kiosk-") as folder:
            frames = Frames(program, folder)
            for renderer in RENDERERS:
                with self.subTest(renderer=renderer):
                    demo, _ = self.start(program, renderer)
                    shot = self.assert_shows(program)
                    self.assert_black_around_the_picture(shot)
                    frame = frames.number_of(raw_rgb(shot, *self.picture_area(shot)))
                    self.assertIsNotNone(frame, f"the middle of the screen is none of {program}'s first "
                                                f"{LAST_FRAME_SEARCHED} frames")
                    self.x.hold("Escape")
                    self.exited(demo, 0)
                    self.assert_desktop_back()

    def test_black_while_another_window_has_the_focus(self):
        """Nothing hides or moves the demo's window: the other window maps over it and takes the
        focus, and what shows of the demo is black; raised and given the focus again, as a kiosk's
        launcher would, the demo shows its whole picture again."""
        for program, renderer in zip(("keyed_mono", "blend_trio"), RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                demo, demo_window = self.start(program, renderer)
                self.assert_shows(program)
                other = self.x.spawn(["xterm", "-geometry", "40x10+20+20", "-title", OTHER_APP,
                                      "-e", "sleep", "100000"])
                self.addCleanup(other.kill)
                window = wait_for(lambda: self.x.windows(OTHER_APP), OTHER_APP)[0]
                self.let_the_focus_settle()
                self.x.call("xdotool", "windowfocus", "--sync", window)
                wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other window with the focus")
                wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                left, top, right, bottom = self.x.outer_rectangle(window)

                def all_black_but_the_other_window():
                    shot = self.x.screenshot()
                    return all(pixel == BLACK for y, row in enumerate(shot.rows) for x, pixel in enumerate(row)
                               if not (left <= x < right and top <= y < bottom))

                wait_for(all_black_but_the_other_window, f"{program}'s window black while away")
                time.sleep(FOCUS_SETTLE_SECONDS)

                self.x.call("xdotool", "windowraise", demo_window)
                self.x.call("xdotool", "windowfocus", "--sync", demo_window)
                wait_for(lambda: self.x.active_window_name() == TITLE, f"{program} with the focus again")
                wait_for(lambda: self.x.mode() == self.expected_mode(), f"{program}'s display mode again")
                shot = self.assert_shows(program)
                self.assert_black_around_the_picture(shot)
                self.assert_rings_everywhere(program, shot)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()
                end(other)


class BareXvfbDesktop(BareDesktop):
    server = "xvfb"


class BareXorgDesktop(BareDesktop):
    server = "xorg"
    shown = MODE

    def expected_mode(self):
        return MODE


del BareDesktop  # a base, not a desktop of its own


if __name__ == "__main__":
    harness.main()
