#!/usr/bin/env python3
"""The Windows demos under wine as a user meets them: on Xorg's dummy driver, which switches modes,
with openbox and an xterm to switch to, started here on a display that the server picks itself,
with a wine prefix of their own; driven from outside and checked by the display mode, the screen
and the exit status.

  wine_test.py --build BUILD-WINDOWS --demos BUILD-WINDOWS/demos.json [unittest arguments]

wine never gives the desktop its mode back when a program that switched it dies (Windows does),
so every test puts the desktop's mode back itself after a failure.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import MODE, POINTER_SPOT, PROGRAMS, TITLE, cpu_seconds, title_pattern
from session import BLUE, DESKTOP, OTHER_APP, RED, SLOW_SECONDS, XSession, end, start_or_skip, wait_for, wait_for_frames

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import desktop  # noqa: E402
import suite  # noqa: E402  (tests/, which harness puts on the path)

BUILD = ""


class WineDesktop(unittest.TestCase):
    """The desktop and its prefix, shared by a class's tests."""

    server = None

    @classmethod
    def setUpClass(cls):
        cls.session = cls.make_session()
        start_or_skip(cls.session, f"no {cls.server} desktop here")
        prefix = cls.prefix()
        cls.env = desktop.wine_env(BUILD, cls.session.number, prefix)
        desktop.prepare_prefix(BUILD, cls.session.number, prefix)
        cls.session.processes.append(desktop.keep_desktop(BUILD, cls.session.number, prefix))

    @classmethod
    def make_session(cls):
        return XSession(cls.server)

    @classmethod
    def prefix(cls):
        """Each X server has a prefix of its own."""
        return "e2e-" + cls.server

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, timeout=60, **desktop.QUIET)
        cls.session.stop()

    def setUp(self):
        self.demo = None
        self.errors = tempfile.TemporaryFile()

    def tearDown(self):
        if self.demo:
            end(self.demo)
        self.errors.close()
        if self.session.mode() != DESKTOP:
            self.session.call("xrandr", "-s", "%dx%d" % DESKTOP)

    def launch(self, program, renderer=None, exe=None):
        env = dict(self.env)
        if renderer:
            env["MOIRE_RENDERER"] = renderer
        self.demo = subprocess.Popen(["wine", os.path.join(BUILD, "bin", exe or program + ".exe")], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)

    def start(self, program, renderer=None, exe=None):
        self.launch(program, renderer, exe)
        wait_for(lambda: self.session.windows(TITLE) or self.demo.poll() is not None, "the demo's window", 20)
        self.assertIsNone(self.demo.poll(), self.stderr())

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def shows(self, program):
        """The demo's picture in the middle of the screen at scale 1, black all around, and only
        its colours there; returns the screenshot."""
        allowed, signature = PROGRAMS[program]
        last = []

        def showing():
            shot = self.session.screenshot()
            last[:] = shot.placement_faults(shot.centre(MODE))
            return shot if signature <= shot.colours() and not last else None

        try:
            shot = wait_for(showing, f"{program}'s picture on the screen")
        except AssertionError as error:
            raise AssertionError(f"{error}: {'; '.join(last) or 'its colours are not all there'}") from None
        stray = {c for c in shot.colours() if not allowed(c)}
        self.assertFalse(stray, f"{program} shows colours that are not its own: {sorted(stray)[:5]}")
        return shot

    def ends_with(self, status):
        """The demo's exit status, with nothing on stderr and the desktop's mode back."""
        self.assertEqual(self.demo.wait(20), status, self.stderr())
        self.assertEqual(self.stderr(), "")
        # Wine's own process puts the mode back after the demo's has gone: slowly under load.
        wait_for(lambda: self.session.mode() == DESKTOP, "the desktop's own mode", SLOW_SECONDS)



class ModeSwitching:
    """On Xorg's dummy driver the demo takes its mode, and shows its picture on all of it."""

    server = "xorg"

    def start(self, program, renderer=None, exe=None):
        super().start(program, renderer, exe)
        wait_for(lambda: self.session.mode() == MODE, "the mode 640 x 480", SLOW_SECONDS)

    def shows(self, program):
        shot = super().shows(program)
        self.assertEqual((shot.width, shot.height), MODE)
        return shot


class WineXorgDesktop(ModeSwitching, WineDesktop):
    """Xorg's dummy driver, which switches modes, with openbox."""

    def test_every_demo_takes_the_mode_shows_its_colours_and_ends_on_escape(self):
        cases = [(program, None) for program in PROGRAMS] + [("keyed_pair", "gl")]
        for program, renderer in cases:
            with self.subTest(program=program, renderer=renderer or "chosen"):
                self.start(program, renderer)
                self.shows(program)
                self.assertFalse(self.session.pointer_visible(), "the pointer shows over the demo")
                self.session.hold("Escape")
                self.ends_with(0)
                self.assertTrue(self.session.pointer_visible(), "the pointer stays hidden after the demo")

    def test_escape_held_at_the_start_ends_the_demo(self):
        self.session.call("xdotool", "keydown", "Escape")
        try:
            self.launch("keyed_mono")
            self.ends_with(0)
        finally:
            self.session.call("xdotool", "keyup", "Escape")

    def test_switching_away_and_back(self):
        self.start("keyed_pair")
        self.shows("keyed_pair")
        demo_window = self.session.windows(TITLE)[0]
        self.session.call("xdotool", "search", "--name", OTHER_APP, "windowactivate")
        wait_for(lambda: self.session.mode() == DESKTOP, "the desktop's mode while the demo is away", SLOW_SECONDS)
        first = wait_for(lambda: (lambda s: None if {RED, BLUE} & s.colours() else s)(self.session.screenshot()),
                         "the demo's window gone while it is away")
        cpu_before = cpu_seconds(self.demo.pid)
        time.sleep(1.0)
        self.assertLess(cpu_seconds(self.demo.pid) - cpu_before, 0.3, "the demo spins while away")
        self.assertEqual(first.rows, self.session.screenshot().rows, "the screen changes while the demo is away")
        self.session.hold("Escape")
        time.sleep(0.3)
        self.assertIsNone(self.demo.poll(), "Escape ended the demo from another application")
        self.session.call("xdotool", "windowactivate", demo_window)
        wait_for(lambda: self.session.mode() == MODE, "the mode on return", SLOW_SECONDS)
        self.shows("keyed_pair")
        self.session.hold("Escape")
        self.ends_with(0)

    def test_alt_f4_is_ignored(self):
        self.start("blend_pair")
        self.session.call("xdotool", "key", "alt+F4")
        self.session.window_manager_round_trip()  # openbox has asked the window to close
        wait_for_frames(self.session.screenshot, "the demo to go on")  # and wine has handed it on
        self.assertIsNone(self.demo.poll(), "Alt+F4 ended the demo")
        self.shows("blend_pair")
        self.session.hold("Escape")
        self.ends_with(0)

    # wine hands Ctrl+C (SIGINT from its terminal) to console programs only: keyed_mono built as
    # one shows the console control handler's way out, which the windowed demos share.
    def test_ctrl_c_ends_after_the_frame_with_130(self):
        self.start("keyed_mono", exe="keyed_mono_console.exe")
        self.shows("keyed_mono")
        self.demo.send_signal(signal.SIGINT)
        self.ends_with(130)

    def test_without_a_display_one_line_and_status_1(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        done = subprocess.run(["wine", os.path.join(BUILD, "bin", "keyed_mono.exe")], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(lines, ["cannot make the program's window: no display answers"])


class WineXvfbDesktop(WineDesktop):
    """Xvfb, whose one mode is the desktop's: the mode is refused, and the picture letterboxed."""

    server = "xvfb"

    def test_the_refused_mode_leaves_the_desktop_mode_with_the_picture_centred(self):
        self.start("keyed_pair")
        shot = self.shows("keyed_pair")
        self.assertEqual(self.session.mode(), DESKTOP)
        self.assertEqual((shot.width, shot.height), DESKTOP)
        self.session.hold("Escape")
        self.ends_with(0)


    def test_double_clicked_a_failure_shows_its_line_in_a_message_box(self):
        # wine traces the text of every message box it shows; its own debug output goes to the
        # Linux stderr, which the demo started with no standard handles never sees.
        env = dict(self.env, MOIRE_RENDERER="vulkan", WINEDEBUG="trace+msgbox")
        demo = os.path.join(BUILD, "bin", "keyed_mono.exe")
        self.demo = subprocess.Popen(["wine", os.path.join(BUILD, "bin", "without_handles.exe"),
                                      desktop.windows_path(demo)],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)
        box = wait_for(lambda: self.session.windows("keyed_mono.exe"), "the message box", 20)[0]
        self.assertIsNone(self.demo.poll(), "the demo ended before its message box was closed")
        self.session.call("xdotool", "windowactivate", "--sync", box, "key", "Return")
        self.assertEqual(self.demo.wait(20), 2)
        shown = [line.split("MSGBOX_OnInit ", 1)[1] for line in self.stderr().splitlines() if "MSGBOX_OnInit" in line]
        self.assertEqual(shown, ['L"MOIRE_RENDERER is \'vulkan\': it must be \'gl\' or \'cpu\', '
                                 'or unset to let the machine decide\\n"'])


class WineI3Desktop(ModeSwitching, WineDesktop):
    """i3 never minimises a window: the demo's window stays where it was when the demo minimises
    it, under the pointer, and focus-follows-mouse may hand it the focus straight back."""

    @classmethod
    def make_session(cls):
        return XSession("xorg", "i3")

    @classmethod
    def prefix(cls):
        return "e2e-i3"

    def test_switched_away_the_demo_stays_away_until_it_is_clicked_or_focused(self):
        self.start("keyed_pair")
        self.shows("keyed_pair")
        self.session.call("xdotool", "mousemove", *map(str, POINTER_SPOT))
        self.session.i3(f'[title="^{OTHER_APP}$"] focus')
        wait_for(lambda: self.session.mode() == DESKTOP, "the desktop's mode while the demo is away", SLOW_SECONDS)
        time.sleep(1.0)  # well past the moment that i3 hands the focus back, if it does
        self.assertEqual(self.session.mode(), DESKTOP, "the demo took the mode back by itself")
        cpu_before = cpu_seconds(self.demo.pid)
        time.sleep(0.5)
        self.assertLess(cpu_seconds(self.demo.pid) - cpu_before, 0.15, "the demo draws while away")
        # Back by i3's focus where the demo lost it, or else by a click on the window that has it.
        self.session.i3(f'[title="{title_pattern()}"] focus')
        self.session.call("xdotool", "click", "1")
        wait_for(lambda: self.session.mode() == MODE, "the mode on return", SLOW_SECONDS)
        # i3 shows its border around the window for a moment as it takes the full screen again.
        allowed, signature = PROGRAMS["keyed_pair"]
        wait_for(lambda: (lambda colours: signature <= colours and all(map(allowed, colours)))(
            self.session.screenshot().colours()), "the demo's picture alone on the screen")
        self.shows("keyed_pair")
        self.session.hold("Escape")
        self.ends_with(0)


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args(harness.UNITTEST_ARGUMENTS)
    BUILD = os.path.abspath(args.build)
    suite.main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
