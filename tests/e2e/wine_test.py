#!/usr/bin/env python3
"""The Windows demos under wine as a user meets them: on Xorg's dummy driver, which switches modes,
with openbox and an xterm to switch to, started here on a display that the server picks itself,
with a wine prefix of their own; driven from outside and checked by the display mode, the screen
and the exit status.

  wine_test.py --build BUILD-WINDOWS [unittest arguments]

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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
import desktop  # noqa: E402

from e2e_test import (BLUE, DESKTOP, HOLD_SECONDS, MODE, OTHER_APP, POINTER_SPOT, PROGRAMS, RED, TITLE,  # noqa: E402
                      Screenshot, XSession, cpu_seconds, pointer_visible, wait_for)
import suite  # noqa: E402  (tests/, which e2e_test puts on the path)

BUILD = ""


class WineDesktop(unittest.TestCase):
    """The desktop and its prefix, shared by a class's tests."""

    server = None

    @classmethod
    def setUpClass(cls):
        try:
            cls.session = cls.make_session()
            cls.session.start()
        except (OSError, RuntimeError) as error:
            if os.environ.get("CI") == "true":
                raise
            raise unittest.SkipTest(f"no {cls.server} desktop here: {error}")
        prefix = cls.prefix()
        cls.env = desktop.wine_env(BUILD, cls.session.display, prefix)
        desktop.prepare_prefix(BUILD, cls.session.display, prefix)
        cls.session.processes.append(desktop.keep_desktop(BUILD, cls.session.display, prefix))
        if not cls.windows(OTHER_APP):
            cls.session.spawn(["xterm", "-geometry", "40x10+20+20", "-title", OTHER_APP, "-e", "sleep", "100000"],
                              False)
        wait_for(lambda: cls.windows(OTHER_APP), OTHER_APP)

    @classmethod
    def make_session(cls):
        return desktop.Session(cls.server)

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
        if self.demo and self.demo.poll() is None:
            self.demo.kill()
            self.demo.wait()
        self.errors.close()
        if self.mode() != DESKTOP:
            self.x("xrandr", "-s", "%dx%d" % DESKTOP)

    @classmethod
    def x(cls, *command):
        return subprocess.run(command, env=cls.session.env(), capture_output=True, text=True, timeout=20)

    @classmethod
    def windows(cls, name):
        found = cls.x("xdotool", "search", "--onlyvisible", "--name", name)
        return found.stdout.split() if found.returncode == 0 else []

    def mode(self):
        for line in self.x("xrandr", "--current").stdout.splitlines():
            if line.startswith("Screen 0:"):
                width, height = line.split("current")[1].split(",")[0].split("x")
                return int(width), int(height)
        return None

    def screenshot(self):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.session.env(), capture_output=True,
                              timeout=20, check=True).stdout
        return Screenshot.from_xwd(data)

    def hold(self, key):
        self.x("xdotool", "keydown", key)
        time.sleep(HOLD_SECONDS)
        self.x("xdotool", "keyup", key)

    def launch(self, program, renderer=None, exe=None):
        env = dict(self.env)
        if renderer:
            env["MOIRE_RENDERER"] = renderer
        self.demo = subprocess.Popen(["wine", os.path.join(BUILD, "bin", exe or program + ".exe")], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)

    def start(self, program, renderer=None, exe=None):
        self.launch(program, renderer, exe)
        wait_for(lambda: self.windows(TITLE) or self.demo.poll() is not None, "the demo's window", 20)
        self.assertIsNone(self.demo.poll(), self.stderr())

    def pointer_visible(self):
        return pointer_visible(self.session.display)

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def shows(self, program):
        """The demo's picture on the whole screen, which is the mode's size; returns the screenshot."""
        allowed, signature = PROGRAMS[program]
        shot = wait_for(lambda: (lambda s: s if signature <= s.colours() else None)(self.screenshot()),
                        f"{program}'s colours on the screen")
        stray = {c for c in shot.colours() if not allowed(c)}
        self.assertFalse(stray, f"{program} shows colours that are not its own: {sorted(stray)[:5]}")
        return shot

    def ends_with(self, status):
        """The demo's exit status, with nothing on stderr and the desktop's mode back."""
        self.assertEqual(self.demo.wait(20), status, self.stderr())
        self.assertEqual(self.stderr(), "")
        wait_for(lambda: self.mode() == DESKTOP, "the desktop's own mode")



class ModeSwitching:
    """On Xorg's dummy driver the demo takes its mode, and shows its picture on all of it."""

    server = "xorg"

    def start(self, program, renderer=None, exe=None):
        super().start(program, renderer, exe)
        wait_for(lambda: self.mode() == MODE, "the mode 640 x 480")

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
                self.assertFalse(self.pointer_visible(), "the pointer shows over the demo")
                self.hold("Escape")
                self.ends_with(0)
                self.assertTrue(self.pointer_visible(), "the pointer stays hidden after the demo")

    def test_escape_held_at_the_start_ends_the_demo(self):
        self.x("xdotool", "keydown", "Escape")
        try:
            self.launch("keyed_mono")
            self.ends_with(0)
        finally:
            self.x("xdotool", "keyup", "Escape")

    def test_switching_away_and_back(self):
        self.start("keyed_pair")
        self.shows("keyed_pair")
        demo_window = self.windows(TITLE)[0]
        self.x("xdotool", "search", "--name", OTHER_APP, "windowactivate")
        wait_for(lambda: self.mode() == DESKTOP, "the desktop's mode while the demo is away")
        first = wait_for(lambda: (lambda s: None if {RED, BLUE} & s.colours() else s)(self.screenshot()),
                         "the demo's window gone while it is away")
        cpu_before = cpu_seconds(self.demo.pid)
        time.sleep(1.0)
        self.assertLess(cpu_seconds(self.demo.pid) - cpu_before, 0.3, "the demo spins while away")
        self.assertEqual(first.rows, self.screenshot().rows, "the screen changes while the demo is away")
        self.hold("Escape")
        time.sleep(0.3)
        self.assertIsNone(self.demo.poll(), "Escape ended the demo from another application")
        self.x("xdotool", "windowactivate", demo_window)
        wait_for(lambda: self.mode() == MODE, "the mode on return")
        self.shows("keyed_pair")
        self.hold("Escape")
        self.ends_with(0)

    def test_alt_f4_is_ignored(self):
        self.start("blend_pair")
        self.x("xdotool", "key", "alt+F4")
        time.sleep(1)
        self.assertIsNone(self.demo.poll(), "Alt+F4 ended the demo")
        self.shows("blend_pair")
        self.hold("Escape")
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
        self.assertEqual(self.mode(), DESKTOP)
        left, top = (DESKTOP[0] - MODE[0]) // 2, (DESKTOP[1] - MODE[1]) // 2
        inside = shot.colours(left, top, left + MODE[0], top + MODE[1])
        border = {c for y, row in enumerate(shot.rows) for x, c in enumerate(row)
                  if not (left <= x < left + MODE[0] and top <= y < top + MODE[1])}
        self.assertEqual(border, {(0, 0, 0)})
        self.assertLessEqual(PROGRAMS["keyed_pair"][1], inside)
        self.hold("Escape")
        self.ends_with(0)


    def test_double_clicked_a_failure_shows_its_line_in_a_message_box(self):
        # wine traces the text of every message box it shows; its own debug output goes to the
        # Linux stderr, which the demo started with no standard handles never sees.
        env = dict(self.env, MOIRE_RENDERER="vulkan", WINEDEBUG="trace+msgbox")
        demo = os.path.join(BUILD, "bin", "keyed_mono.exe")
        self.demo = subprocess.Popen(["wine", os.path.join(BUILD, "bin", "without_handles.exe"),
                                      desktop.windows_path(demo)],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)
        box = wait_for(lambda: self.windows("keyed_mono.exe"), "the message box", 20)[0]
        self.assertIsNone(self.demo.poll(), "the demo ended before its message box was closed")
        self.x("xdotool", "windowactivate", "--sync", box, "key", "Return")
        self.assertEqual(self.demo.wait(20), 2)
        shown = [line.split("MSGBOX_OnInit ", 1)[1] for line in self.stderr().splitlines() if "MSGBOX_OnInit" in line]
        self.assertEqual(shown, ['L"MOIRE_RENDERER is \'vulkan\': it must be \'gl\' or \'cpu\', '
                                 'or unset to let the machine decide\\n"'])


class I3Session:
    """The e2e suite's X session on Xorg's dummy driver with i3 (focus follows the mouse) and its
    xterm, as the wine desktop's harness uses a session."""

    def __init__(self):
        self.x = XSession("xorg", "i3")
        self.display = None
        self.processes = []

    def start(self):
        self.x.start()
        self.display = self.x.number
        self.processes = self.x.processes

    def env(self):
        return dict(self.x.env)

    def i3(self, command):
        self.x.i3(command)

    def stop(self):
        self.x.stop()


class WineI3Desktop(ModeSwitching, WineDesktop):
    """i3 never minimises a window: the demo's window stays where it was when the demo minimises
    it, under the pointer, and focus-follows-mouse may hand it the focus straight back."""

    @classmethod
    def make_session(cls):
        return I3Session()

    @classmethod
    def prefix(cls):
        return "e2e-i3"

    def test_switched_away_the_demo_stays_away_until_it_is_clicked_or_focused(self):
        self.start("keyed_pair")
        self.shows("keyed_pair")
        self.x("xdotool", "mousemove", *map(str, POINTER_SPOT))
        self.session.i3(f'[title="^{OTHER_APP}$"] focus')
        wait_for(lambda: self.mode() == DESKTOP, "the desktop's mode while the demo is away")
        time.sleep(1.0)  # well past the moment that i3 hands the focus back, if it does
        self.assertEqual(self.mode(), DESKTOP, "the demo took the mode back by itself")
        cpu_before = cpu_seconds(self.demo.pid)
        time.sleep(0.5)
        self.assertLess(cpu_seconds(self.demo.pid) - cpu_before, 0.15, "the demo draws while away")
        # Back by i3's focus where the demo lost it, or else by a click on the window that has it.
        self.session.i3(f'[title="^{TITLE}"] focus')
        self.x("xdotool", "click", "1")
        wait_for(lambda: self.mode() == MODE, "the mode on return")
        # i3 shows its border around the window for a moment as it takes the full screen again.
        allowed, signature = PROGRAMS["keyed_pair"]
        wait_for(lambda: (lambda colours: signature <= colours and all(map(allowed, colours)))(
            self.screenshot().colours()), "the demo's picture alone on the screen")
        self.shows("keyed_pair")
        self.hold("Escape")
        self.ends_with(0)


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    suite.main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
