#!/usr/bin/env python3
"""Returns to the demos where nothing gives the full screen back by itself: tiling window
managers on a server that cannot switch modes, and a demo left behind by another that ended.

  tiling_test.py --bin BUILD/bin [unittest arguments, e.g. DwmOnXvfb]

I3OnXvfb, DwmOnXvfb and BspwmOnXvfb run Xvfb at 1920 x 1080, its one mode, where the picture
shows at scale 2 in the middle, with the window manager and an xterm to switch to; TwoDemos
and TwoDemosOnI3 run Xorg's dummy driver with openbox or i3 and two demos at once; I3BarOnXorg
runs it with i3 as it comes, its bar and all. Where a desktop cannot be started
the suite skips, except under CI=true, where it fails.
"""
import array
import itertools
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

import harness
import session
from e2e_test import FLOATING_WINDOW_SPOT
from session import wait_for

SCREEN = (1920, 1080)
SCALE = 2
PICTURE = (harness.MODE[0] * SCALE, harness.MODE[1] * SCALE)
RETURNS = 3
BOUNCE_TRIES = 3
# Where the pointer rests while the user switches: where no window manager here puts anything
# that takes the focus from under it (dwm's bar; the corner the floating window never reaches).
POINTER_SPOTS = {"i3": (1900, 1060), "dwm": (1900, 2), "bspwm": (1900, 1060)}


class Pixels:
    """A screenshot as rows of 32-bit pixels, blue in the low byte, read from xwd's output."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bytes_per_line, colours = fields[7], fields[12], fields[19]
        # xwd may say 24 bits per pixel where each pixel takes 32: the row length tells.
        if bytes_per_line < self.width * 4 or byte_order != 0 or fields[14:17] != (0xFF0000, 0xFF00, 0xFF):
            raise ValueError(f"unexpected screenshot format: {fields[7:17]}")
        start = header_size + 12 * colours
        self.rows = []
        for y in range(self.height):
            row = array.array("I", data[start + y * bytes_per_line : start + y * bytes_per_line + self.width * 4])
            if sys.byteorder != "little":
                row.byteswap()
            self.rows.append(row)

    def colours(self, left, top, right, bottom):
        return {((p >> 16) & 255, (p >> 8) & 255, p & 255) for row in self.rows[top:bottom] for p in row[left:right]}


class TilingSession(session.XSession):
    """Xvfb at SCREEN, or Xorg's dummy driver, with a tiling window manager (i3 with the config
    named) and an xterm to switch to."""

    def __init__(self, window_manager, server="xvfb", i3_config="i3.conf"):
        super().__init__(server, window_manager)
        self.i3_config = i3_config

    def start(self):
        if self.server == "xorg":
            command = ["Xorg", "-noreset", "-nolisten", "tcp", "-config", os.path.join(session.HERE, "xorg-dummy.conf"),
                       "-logfile", os.path.join(self.dir, "xorg.log")]
        else:
            command = ["Xvfb", "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"]
        for program in (command[0], self.window_manager):
            if not shutil.which(program):
                raise RuntimeError(f"{program} is not installed")
        reader, writer = os.pipe()
        try:
            self.x_server = self.spawn(command + ["-displayfd", str(writer)], pass_fds=(writer,))
            os.close(writer)
            self.number = session.read_display_number(reader, self.x_server)
        finally:
            os.close(reader)
        self.env["DISPLAY"] = f":{self.number}"
        for address in (f"\0/tmp/.X11-unix/X{self.number}", f"/tmp/.X11-unix/X{self.number}"):
            session.assert_listens(self.x_server, address, f"the X server :{self.number}")
        self.call("xset", "r", "off")
        ready = os.path.join(self.dir, "window-manager-ready")
        if self.window_manager == "i3":
            runtime = os.path.join(self.dir, "i3-runtime")
            os.mkdir(runtime, 0o700)
            i3 = self.spawn(["i3", "-c", os.path.join(session.HERE, self.i3_config)],
                            env=dict(self.env, MOIRE_E2E_READY=ready, XDG_RUNTIME_DIR=runtime))
            wait_for(lambda: os.path.exists(ready), "i3")
            self.i3_socket = os.path.join(runtime, "i3", f"ipc-socket.{i3.pid}")
            session.assert_listens(i3, self.i3_socket, "i3's IPC socket")
        elif self.window_manager == "bspwm":
            # bspwm runs its configuration, a script, once it manages windows; bspc finds it by
            # the socket named in the environment.
            self.env["BSPWM_SOCKET"] = os.path.join(self.dir, "bspwm-socket")
            config = os.path.join(self.dir, "bspwmrc")
            with open(config, "w") as rc:
                rc.write(f'#!/bin/sh\nbspc monitor -d one two\ntouch "{ready}"\n')
            os.chmod(config, 0o755)
            self.spawn(["bspwm", "-c", config])
            wait_for(lambda: os.path.exists(ready), "bspwm")
        else:
            # dwm has no configuration outside its build; it names itself on the root window
            # once it manages windows.
            self.spawn(["dwm"])
            wait_for(lambda: "window id" in self.call("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, "dwm")
        self.spawn(["xterm", "-geometry", "40x10+20+20", "-title", session.OTHER_APP, "-e", "sleep", "100000"])
        # Known from now on: a window manager may unmap it while the demo has the screen.
        self.other = wait_for(lambda: self.windows(session.OTHER_APP), session.OTHER_APP)[0]

    def switch(self, window, tag):
        """Gives the focus to a window as the window manager's key bindings do; on dwm, to the
        tag that holds it."""
        if self.window_manager == "i3":
            self.i3(f"[id={int(window)}] focus")
        elif self.window_manager == "bspwm":
            self.call("bspc", "node", hex(int(window)), "-f")
        else:
            # dwm keeps the focus on a full-screen window: the other window is on another tag,
            # and dwm's tags go by Alt and the tag's number.
            self.call("xdotool", "key", "alt+%d" % tag)

    def pixels(self):
        self.assert_alive()
        return Pixels(subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                                     timeout=20, check=True).stdout)


class TilingDesktop(harness.Desktop):
    """Switched away and back by the window manager's own commands, with the pointer resting
    where nothing takes the focus from under it."""
    server = "xvfb"

    @classmethod
    def session(cls):
        return TilingSession(cls.window_manager)

    def expected_mode(self):
        return SCREEN

    def assert_full_screen(self, program, window):
        """The demo in front, its window full screen, and its picture whole at scale 2 in the
        middle of black: every 2 x 2 block one pixel of the picture, the borders black to the
        picture's edge, and every edge of the picture showing some of its rings."""
        wait_for(lambda: self.x.active_window_name() == harness.TITLE, "the demo in front")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in self.x.call("xprop", "-id", window, "_NET_WM_STATE").stdout,
                 "the window full screen")
        wait_for(lambda: self.x.geometry(window) == ((0, 0), SCREEN), "the window over the whole screen")
        allowed, wanted = harness.PROGRAMS[program]
        left, top = (SCREEN[0] - PICTURE[0]) // 2, (SCREEN[1] - PICTURE[1]) // 2
        right, bottom = left + PICTURE[0], top + PICTURE[1]

        edges = ((left, top, right, top + SCALE), (left, bottom - SCALE, right, bottom),
                 (left, top, left + SCALE, bottom), (right - SCALE, top, right, bottom))
        borders = ((0, 0, SCREEN[0], top), (0, bottom, SCREEN[0], SCREEN[1]),
                   (0, top, left, bottom), (right, top, SCREEN[0], bottom))

        # The frames shown while the window grows may still be placed for its smaller size.
        def placed():
            shot = self.x.pixels()
            if (wanted <= shot.colours(left, top, right, bottom) and
                    all(shot.colours(*edge) - {session.BLACK} for edge in edges) and
                    all(shot.colours(*border) == {session.BLACK} for border in borders)):
                return shot
            return None

        shot = wait_for(placed, f"{program}'s picture in the middle, up to its edges, black around it")
        self.assertEqual((shot.width, shot.height), SCREEN)
        strange = [c for c in shot.colours(left, top, right, bottom) if not allowed(c)]
        self.assertFalse(strange, f"{program} shows colours it cannot make: {strange[:5]}")
        for y in range(top, bottom, SCALE):
            pair = shot.rows[y][left:right]
            self.assertEqual(pair, shot.rows[y + 1][left:right], f"{program}: rows {y} and {y + 1} differ")
            self.assertEqual(pair[0::2], pair[1::2], f"{program}: a 2 x 2 block of row {y} is not one pixel")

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
                    wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.x.call(
                        "xprop", "-id", window, "_NET_WM_STATE").stdout, f"the full screen given up ({turn})")
                    time.sleep(harness.FOCUS_SETTLE_SECONDS)
                    self.assertNotEqual(self.x.active_window_name(), harness.TITLE, "the focus came back by itself")
                    self.x.switch(window, 1)
                    self.assert_full_screen(program, window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                wait_for(lambda: not self.x.windows("^Exampe by"), "the demo's window to go")


class I3OnXvfb(TilingDesktop):
    window_manager = "i3"


class DwmOnXvfb(TilingDesktop):
    window_manager = "dwm"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The other window, focused as it came, on a tag of its own (Alt+Shift+2 sends the
        # focused window there).
        cls.x.call("xdotool", "key", "alt+shift+2")


class BspwmOnXvfb(TilingDesktop):
    window_manager = "bspwm"


class TwoDemos(harness.Desktop):
    """Two demos started at once on the mode-switching server: one takes the front, and the
    other, full screen behind it, gets the focus when the first ends. By then the one that ended
    has given the desktop its mode back: openbox sizes the other's window to it, i3 leaves it a
    640 x 480 window in the corner of the desktop."""
    server = "xorg"

    def expected_mode(self):
        return harness.MODE

    def test_the_one_left_takes_the_mode_when_it_gets_the_focus(self):
        for renderer in harness.RENDERERS:
            with self.subTest(renderer=renderer):
                demos = {self.spawn_demo(program, renderer): program for program in ("keyed_mono", "keyed_pair")}
                # Named as they are shown; the one behind may count as not visible.
                wait_for(lambda: len(self.x.call("xdotool", "search", "--name", "^Exampe by").stdout.split()) == 2,
                         "both demos' windows")
                wait_for(lambda: self.x.mode() == harness.MODE, "the demos' mode")
                wait_for(lambda: self.x.active_window_name() == harness.TITLE, "a demo in front")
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
                window = self.x.windows("^Exampe by")[0]
                self.assert_full_screen_again(demos[left], window)
                self.x.hold("Escape")
                self.exited(left, 0)
                self.assert_desktop_back()


class TwoDemosOnI3(TwoDemos):
    window_manager = "i3"


class I3BarOnXorg(harness.Desktop):
    """i3 as it comes, with its bar: leaving the full screen, i3 first shrinks the window in the
    program's mode, where it covers the pointer resting in a corner, and places it anew in the
    middle once the desktop's mode is back. Focus-follows-mouse has handed it the focus by then."""
    server = "xorg"
    window_manager = "i3"

    @classmethod
    def session(cls):
        return TilingSession("i3", "xorg", "i3-bar.conf")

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
