#!/usr/bin/env python3
"""The demos on Wayland compositors in the set-ups that users meet beyond one plain output: a
compositor with no seat, scaled outputs (integer and fractional), two outputs, a seat whose
keyboard comes and goes, a session bus of their own, and a compositor that dies under them; both
renderers on each.

  wayland_compositors_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. WestonHeadless]

Each class starts its own compositor: weston's headless back end (no wl_seat) at scale 1 and 2,
KWin's virtual back end at scale 2 and 1.5, sway's headless back end (as the user nobody) at
2560 x 1440 and scale 2, with two outputs, and with no keyboard on its seat. The picture must be
exact at the largest whole-number scale that fits the output's device pixels: centred on black,
every block of one colour, and, sampled a pixel a block, one of moire-capture's frames. Where a
compositor cannot be started the suite skips, except under CI=true, where it fails.
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile

import harness
from harness import MODE, PROGRAMS, RENDERERS, TITLE, Desktop
from kiosk_test import Frames
from session import (DESKTOP, OUTPUT, SLOW_SECONDS, TERMINAL_APP_ID, KWinSession, SwaySession, WaylandSession,
                     assert_alive, assert_listens, end, start_or_skip, wait_for, weston_screenshot)

# A demo for each renderer, so that both draw at every scale.
PROGRAM_ON = {"gl": "keyed_pair", "cpu": "blend_trio"}
# moire-capture's frames of each demo, rendered once for the whole run and found by their pixels.
FRAMES_FOLDER = tempfile.TemporaryDirectory(prefix="moire-wayland-frames-")
FRAMES = {}


def whole_scale(device):
    """The largest whole number of device pixels a picture pixel that fits the output."""
    return min(device[0] // MODE[0], device[1] // MODE[1])


class WestonHeadlessSession(WaylandSession):
    """weston's headless back end, which has no wl_seat at all, with an output of `logical`
    pixels at `scale`, its pixman renderer, and --debug for its screenshooter."""

    def __init__(self, logical=DESKTOP, scale=1):
        super().__init__()
        self.logical, self.scale = logical, scale
        self.log = os.path.join(self.dir, "weston.log")
        self.compositor = None

    def start(self):
        for tool in ("weston", "weston-screenshooter", "pngtopnm"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        os.mkdir(self.runtime, 0o700)
        self.compositor = self.spawn(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--no-config", "--idle-time=0",
             "--width=%d" % self.logical[0], "--height=%d" % self.logical[1], f"--scale={self.scale}",
             f"--log={self.log}"])
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("weston", self.log)
        assert_listens(self.compositor, os.path.join(self.runtime, self.env["WAYLAND_DISPLAY"]), "weston's socket")
        wait_for(self.take_screenshot, "weston's first screenshot", 10)

    def take_screenshot(self):
        assert_alive(self.compositor, "weston", self.log)
        return weston_screenshot(self.env, self.dir)

    def screenshot(self):
        return wait_for(self.take_screenshot, "a screenshot from weston")


class CompositorDesktop(Desktop):
    """A compositor whose output the demo fills: `output` device pixels, where the picture shows
    at the largest whole-number scale that fits."""
    output = OUTPUT
    shows_within = SLOW_SECONDS

    def __init_subclass__(cls, **options):
        super().__init_subclass__(**options)
        cls.scale = whole_scale(cls.output)
        cls.picture = (MODE[0] * cls.scale, MODE[1] * cls.scale)

    def assert_exact(self, program, demo):
        """The picture centred on black at the scale, each block one colour (assert_shows), the
        screenshot the output's device size, and the picture, a pixel a block, a frame of the
        demo's as moire-capture renders it."""
        try:
            shot = self.assert_shows(program)
        except AssertionError as error:
            if demo.poll() is None:
                raise
            raise AssertionError(f"{error}; {program} exited with status {demo.returncode}: "
                                 f"{demo.stderr.read().decode()[-2000:]}") from None
        self.assertEqual((shot.width, shot.height), self.output, "the screenshot is not the output's device size")
        left, top, right, bottom = self.picture_area(shot)
        pixels = bytes(channel for row in shot.rows[top:bottom:self.scale]
                       for pixel in row[left:right:self.scale] for channel in pixel)
        frames = FRAMES.setdefault(program, Frames(program, FRAMES_FOLDER.name))
        self.assertIsNotNone(frames.number_of(pixels), f"the picture on the output is none of {program}'s frames")
        return shot


class ExactThenSigterm:
    """Both renderers exact on the output, animating, and ended by SIGTERM."""

    def test_exact_then_sigterm(self):
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                demo = self.spawn_demo(program, renderer)
                self.assert_exact(program, demo)
                self.assert_animates(program)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM, within=SLOW_SECONDS)


class WestonHeadless(ExactThenSigterm, CompositorDesktop):
    """weston with no seat: the picture at scale 1 on its 1024 x 768 output."""
    server = "weston"
    output = DESKTOP

    @classmethod
    def session(cls):
        return WestonHeadlessSession()


class WestonScale2(ExactThenSigterm, CompositorDesktop):
    """weston --scale=2 on 960 x 540 logical pixels: 1920 x 1080 device pixels, the picture at 2."""
    server = "weston"

    @classmethod
    def session(cls):
        return WestonHeadlessSession((OUTPUT[0] // 2, OUTPUT[1] // 2), 2)


class KWinScale2(ExactThenSigterm, CompositorDesktop):
    server = "kwin_wayland"

    @classmethod
    def session(cls):
        return KWinSession(2)


class KWinScale15(ExactThenSigterm, CompositorDesktop):
    """1920 x 1080 device pixels at scale 1.5: the picture at 2 in device pixels."""
    server = "kwin_wayland"

    @classmethod
    def session(cls):
        return KWinSession(1.5)

    def test_away_and_back_exact(self):
        """Away to a new window, which KWin puts in front, and back as that window closes: the
        letterbox exact again at the fractional scale."""
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                demo = self.spawn_demo(program, renderer)
                self.assert_exact(program, demo)
                other = self.x.spawn(["weston-terminal"])
                allowed, _ = PROGRAMS[program]
                wait_for(lambda: not all(map(allowed, self.x.screenshot().colours())), "the other window in front",
                         SLOW_SECONDS)
                end(other)
                self.assert_exact(program, demo)
                self.assert_animates(program)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM, within=SLOW_SECONDS)


class SwayScale2At1440(ExactThenSigterm, CompositorDesktop):
    """2560 x 1440 at scale 2: 1280 x 720 logical pixels, where the picture fits only at 1, but
    it fits at 3 in device pixels."""
    server = "sway"
    output = (2560, 1440)

    @classmethod
    def session(cls):
        return SwaySession(outputs={"HEADLESS-1": "resolution %dx%d scale 2" % cls.output})


def sway_outputs(session):
    """sway's outputs, each with the app_ids of the windows on it."""
    tree = json.loads(session.call("swaymsg", "-t", "get_tree").stdout)
    found = {}
    for output in tree["nodes"]:
        nodes, found[output["name"]] = [output], []
        while nodes:
            node = nodes.pop()
            if node.get("app_id"):
                found[output["name"]].append(node["app_id"])
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
    return found


class SwayDesktopBase(CompositorDesktop):
    server = "sway"

    def assert_in_front(self, program):
        """The demo's window in sway's tree, named, full screen and focused."""
        window = wait_for(lambda: self.x.window(program), f"{program}'s window", SLOW_SECONDS)
        self.assertEqual(window["name"], TITLE)
        wait_for(lambda: (self.x.window(program) or {}).get("fullscreen_mode") == 1, f"{program} full screen",
                 SLOW_SECONDS)
        wait_for(lambda: self.x.window(program)["focused"], f"{program} in front", SLOW_SECONDS)

    def hold_until_ended(self, demo, key="Escape"):
        """The key held again until the demo ends: a keyboard just plugged in reaches the demo
        only once the compositor has told it of the keyboard and entered its surface."""
        wait_for(lambda: self.x.hold(key) or demo.poll() is not None, f"{key} to end the demo", SLOW_SECONDS)
        self.exited(demo, 0)

    def unplug_keyboards(self):
        """Ends every virtual keyboard of the session: the seat has none left."""
        for process in self.x.processes:
            if "wtype" in process.args and process.poll() is None:
                end(process)
        wait_for(lambda: not self.x.has_keyboard(), "the seat without a keyboard")


class SwayOnSecondOutput(SwaySession):
    """Two outputs side by side; screenshots are of the second."""

    def screenshot(self, output="HEADLESS-2"):
        return super().screenshot(output)


class SwayTwoOutputs(SwayDesktopBase):
    @classmethod
    def session(cls):
        return SwayOnSecondOutput(outputs={name: "resolution %dx%d" % OUTPUT for name in ("HEADLESS-1", "HEADLESS-2")})

    def test_full_screen_on_the_focused_output(self):
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                self.x.swaymsg("focus output HEADLESS-2")
                demo = self.spawn_demo(program, renderer)
                self.assert_in_front(program)
                self.assertIn(program, sway_outputs(self.x)["HEADLESS-2"], "the demo is not on the focused output")
                self.assert_exact(program, demo)
                self.x.hold("Escape")
                self.exited(demo, 0)


def idle_inhibitor(window):
    """What sway says of the application's idle inhibitor on a window: 'enabled' or 'none'."""
    return window["idle_inhibitors"]["application"]


class SwayIdle(SwayDesktopBase):
    """The demo on a session bus of its own, away by the focus on the other window, which
    leaves it on the screen, where sway would honour an inhibitor it held."""

    @classmethod
    def session(cls):
        return SwaySession()

    def private_bus(self):
        bus = self.x.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.terminate)
        return bus.stdout.readline().decode().strip()

    def test_no_idle_inhibitor_while_away(self):
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                address = self.private_bus()
                self.assertTrue(address, "dbus-daemon gave no address")
                demo = self.spawn_demo(program, renderer, launcher=("env", f"DBUS_SESSION_BUS_ADDRESS={address}"))
                self.assert_in_front(program)
                wait_for(lambda: idle_inhibitor(self.x.window(program)) == "enabled",
                         f"{program}'s idle inhibitor while in front", SLOW_SECONDS)
                self.x.swaymsg(f'[app_id="{TERMINAL_APP_ID}"] focus')
                wait_for(lambda: not self.x.window(program)["focused"], f"{program} in the background")
                wait_for(lambda: idle_inhibitor(self.x.window(program)) == "none",
                         f"{program} to drop its idle inhibitor while away")
                self.x.swaymsg(f'[app_id="{program}"] focus')
                self.assert_in_front(program)
                wait_for(lambda: idle_inhibitor(self.x.window(program)) == "enabled",
                         f"{program}'s idle inhibitor back in front")
                self.x.hold("Escape")
                self.exited(demo, 0)


class SwayKeyboardComesAndGoes(SwayDesktopBase):
    """A seat with no keyboard at the start; keyboards plugged in and out under the demo."""

    @classmethod
    def session(cls):
        return SwaySession(keyboard=False)

    def test_keyboard_plugged_in_later_ends_it(self):
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                self.addCleanup(self.unplug_keyboards)
                demo = self.spawn_demo(program, renderer)
                self.assert_in_front(program)
                self.assert_exact(program, demo)
                self.x.plug_in_keyboard()
                self.hold_until_ended(demo)
                self.unplug_keyboards()

    def test_keyboard_unplugged_in_front(self):
        for renderer in RENDERERS:
            program = PROGRAM_ON[renderer]
            with self.subTest(renderer=renderer):
                self.addCleanup(self.unplug_keyboards)
                self.x.plug_in_keyboard()
                demo = self.spawn_demo(program, renderer)
                self.assert_in_front(program)
                self.assert_exact(program, demo)
                self.unplug_keyboards()
                # Still in front, so still drawing: the keyboard's leave is not a switch away.
                self.assert_animates(program)
                self.assertIsNone(demo.poll(), f"{program} ended as its keyboard went")
                self.assertTrue(self.x.window(program)["focused"])
                self.x.plug_in_keyboard()
                self.hold_until_ended(demo)


# The compositors to kill under a demo, by the sessions that start them.
KILLED = {"sway": SwaySession, "weston": WestonHeadlessSession}


class CompositorKilled(CompositorDesktop):
    """A compositor of its own for each case, killed while the demo draws on it."""

    @classmethod
    def setUpClass(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        pass

    def test_exit_1_with_one_line(self):
        for (name, session), renderer in ((k, r) for k in KILLED.items() for r in RENDERERS):
            program = PROGRAM_ON[renderer]
            with self.subTest(compositor=name, renderer=renderer):
                self.x = session()
                start_or_skip(self.x, f"cannot start {name}")
                self.addCleanup(self.x.stop)
                demo = self.spawn_demo(program, renderer)
                wait_for(lambda: PROGRAMS[program][1] <= self.x.screenshot().colours(), f"{program}'s rings",
                         SLOW_SECONDS)
                self.x.compositor.kill()
                wait_for(lambda: demo.poll() is not None, f"{program} to exit once {name} has gone", 1.0)
                errors = demo.stderr.read().decode()
                self.assertEqual(demo.returncode, 1, errors)
                self.assertEqual(len(errors.splitlines()), 1, errors)


if __name__ == "__main__":
    harness.main()
