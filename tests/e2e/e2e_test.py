#!/usr/bin/env python3
"""The demos as a user meets them: the real binaries on X servers that this suite starts itself,
driven from outside through the window manager, the keyboard and signals, and checked by what
the screen, the display mode and the exit status show.

  e2e_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. XorgDesktop or XvfbDesktop.test_...]

XorgDesktop runs Xorg's dummy driver, which switches modes (1024 x 768 desktop, 640 x 480 for
the demos), with openbox and an xterm to switch to; I3Desktop runs the same with i3, a tiling
window manager that never minimises a window; XmonadDesktop runs the same with xmonad, which
tiles the demo's window beside the xterm; XvfbDesktop runs Xvfb, whose single mode makes the
demos letterbox; WestonDesktop runs them on native Wayland, in weston nested in Xvfb; NoDisplay
runs with no display at all, and with one named where none can be. Where a desktop cannot be
started the suite skips (which test.sh counts as a failure unless MOIRE_MAY_SKIP names it),
except under CI=true, where it fails. The desktops come from session.py, the demos' facts and the
test case that runs them from harness.py.
"""
import itertools
import os
import signal
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import harness
from harness import (BIN, MODE, POINTER_SPOT, PROGRAMS, RENDERERS, TITLE, Desktop,
                     built_with_address_sanitizer, cpu_seconds, default_signals, mode_guards, resident_bytes,
                     title_pattern)
from session import DESKTOP, OTHER_APP, WestonSession, wait_for

SWITCHES = 50
SWITCHES_TO_SETTLE = 5  # the first returns may still grow the driver's pools
# Under AddressSanitizer resident memory is not watched (see below), so the many returns that
# the watch needs would only test again what the first few have.
SWITCHES_UNDER_ADDRESS_SANITIZER = 10
RESIDENT_GROWTH_ALLOWED = 8 << 20


# How a demo can end other than by Escape, and the exit status that shows it: death by the
# signal (-N, as subprocess gives it), or the normal shutdown's 128 + N. Each demo has its own
# process group, as a shell's job does.
ENDINGS = {
    "killed (SIGKILL)": (lambda demo: demo.send_signal(signal.SIGKILL), -signal.SIGKILL),
    "a crash (SIGSEGV)": (lambda demo: demo.send_signal(signal.SIGSEGV), -signal.SIGSEGV),
    "a failed assertion (SIGABRT)": (lambda demo: demo.send_signal(signal.SIGABRT), -signal.SIGABRT),
    "its process group killed": (lambda demo: os.killpg(demo.pid, signal.SIGKILL), -signal.SIGKILL),
    "a hang-up (SIGHUP)": (lambda demo: demo.send_signal(signal.SIGHUP), 128 + signal.SIGHUP),
    "a quit (SIGQUIT)": (lambda demo: demo.send_signal(signal.SIGQUIT), 128 + signal.SIGQUIT),
}


class XorgDesktop(Desktop):
    server = "xorg"

    def expected_mode(self):
        return MODE

    def test_runs_full_screen_and_escape_ends_it(self):
        for program, renderer in ((p, r) for p in PROGRAMS for r in RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                demo, window = self.start(program, renderer)
                for prop in ("WM_NAME", "_NET_WM_NAME"):
                    value = self.x.call("xprop", "-id", window, prop).stdout
                    self.assertEqual(value.split(" = ", 1)[1].strip(), '"%s"' % TITLE.replace('"', '\\"'))
                geometry = self.x.call("xdotool", "getwindowgeometry", window).stdout
                self.assertIn("Position: 0,0", geometry)
                self.assertIn("Geometry: 640x480", geometry)
                self.assertFalse(self.x.pointer_visible())
                self.assert_shows(program)
                self.assert_animates(program)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_close_requests_are_ignored(self):
        demo, window = self.start("keyed_mono")
        self.x.call("xdotool", "key", "alt+F4")
        self.x.call("wmctrl", "-c", TITLE)
        self.x.window_manager_round_trip()  # openbox has handed the demo both requests
        self.assert_animates("keyed_mono")  # and the demo has read them, in a frame's events
        self.assertIsNone(demo.poll(), "a close request ended the demo")
        self.assertEqual(self.x.windows(title_pattern()), [window])
        self.x.hold("Escape")
        self.exited(demo, 0)

    # Every demo once, the renderers taking turns: the way away and back is the platform's, the
    # same for every demo, and both renderers go it with a demo of layers and one without.
    def test_switching_away_and_back(self):
        for program, renderer in zip(PROGRAMS, itertools.cycle(RENDERERS)):
            with self.subTest(program=program, renderer=renderer):
                demo, window = self.start(program, renderer)
                self.let_the_focus_settle()
                self.x.alt_tab()
                wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other application in front")
                wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                self.x.hold("Escape")  # not the demo's key press: it is in the background
                before = self.x.screenshot()
                cpu_before = cpu_seconds(demo.pid)
                time.sleep(1.0)
                self.assertLess(cpu_seconds(demo.pid) - cpu_before, 0.3, "the demo spins while away")
                self.assertIsNone(demo.poll(), "Escape pressed in another application ended the demo")
                self.assertEqual(self.x.screenshot().rows, before.rows, "the demo still presents while away")

                self.x.call("xdotool", "windowactivate", window)
                self.assert_full_screen_again(program, window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_signals_end_it_in_order(self):
        for program, sent in (("keyed_pair", signal.SIGINT), ("blend_pair", signal.SIGTERM)):
            with self.subTest(program=program, signal=sent.name):
                demo, _ = self.start(program)
                demo.send_signal(sent)
                self.exited(demo, 128 + sent)
                self.assert_desktop_back()

    def test_escape_held_from_the_start(self):
        self.x.call("xdotool", "keydown", "Escape")
        try:
            demo = self.x.spawn([os.path.join(BIN, "keyed_mono")], preexec_fn=default_signals,
                                stderr=subprocess.PIPE)
            self.addCleanup(self.kill, demo)
            self.exited(demo, 0)
        finally:
            self.x.call("xdotool", "keyup", "Escape")
        self.assert_desktop_back()

    # The renderers take turns: what puts the mode back after a death is the mode guard, which
    # knows nothing of them, and each renderer's own shutdown runs on a signal of its turns.
    def test_every_end_gives_the_desktop_its_mode_back(self):
        for (ending, (end, status)), renderer in zip(ENDINGS.items(), itertools.cycle(RENDERERS)):
            with self.subTest(ending=ending, renderer=renderer):
                demo, _ = self.start("keyed_mono", renderer, process_group=0)
                guards = mode_guards(self.x.env["DISPLAY"])
                self.assertEqual(len(guards), 1, "one mode guard for the demo")
                self.assertEqual(os.getsid(guards[0]), guards[0], "the guard has no session of its own")
                end(demo)
                if status == -signal.SIGSEGV and built_with_address_sanitizer("keyed_mono"):
                    status = 1  # AddressSanitizer reports the crash and exits
                self.exited(demo, status)
                self.assert_desktop_back(within=1.0)

    def test_a_hang_up_under_nohup_is_ignored(self):
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo, _ = self.start("keyed_mono", renderer, launcher=["nohup"])
                demo.send_signal(signal.SIGHUP)
                # Frames after the signal: a demo that heeded it would have ended after the first.
                self.assert_animates("keyed_mono")
                self.assertIsNone(demo.poll(), "a hang-up ended the demo under nohup")
                self.assertEqual(self.x.mode(), MODE)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_a_desktop_changed_while_the_demo_was_away_is_left_alone(self):
        changed = (800, 600)
        self.addCleanup(self.x.call, "xrandr", "-s", "%dx%d" % DESKTOP)
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo, _ = self.start("keyed_mono", renderer)
                self.let_the_focus_settle()
                self.x.alt_tab()
                wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other application in front")
                wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                self.x.call("xrandr", "-s", "%dx%d" % changed)
                wait_for(lambda: self.x.mode() == changed, "the desktop changed by hand")
                demo.kill()
                self.exited(demo, -signal.SIGKILL)
                wait_for(lambda: not mode_guards(self.x.env["DISPLAY"]), "the mode guard to go", 1.0)
                self.assertEqual(self.x.mode(), changed, "the guard undid a change that was not the demo's")
                self.x.call("xrandr", "-s", "%dx%d" % DESKTOP)

    def test_switching_away_and_back_fifty_times(self):
        program = "blend_trio"
        sanitized = built_with_address_sanitizer(program)
        demo, _ = self.start(program)
        self.let_the_focus_settle()
        resident = []
        for switch in range(1, (SWITCHES_UNDER_ADDRESS_SANITIZER if sanitized else SWITCHES) + 1):
            self.x.alt_tab()
            away = time.monotonic()
            wait_for(lambda: self.x.active_window_name() == OTHER_APP, f"the other application in front ({switch})")
            wait_for(lambda: self.x.mode() == DESKTOP, f"the desktop's mode while away ({switch})")
            self.let_the_focus_settle(since=away)
            self.x.alt_tab()
            wait_for(lambda: self.x.mode() == MODE, f"the demo's mode again ({switch})")
            wait_for(lambda: self.x.active_window_name() == TITLE, f"the demo in front again ({switch})")
            self.assert_animates(program)  # the return passed on: the next loss is not dropped
            self.assert_rings_everywhere(program, self.assert_shows(program))
            resident.append(resident_bytes(demo.pid))
        # Under AddressSanitizer resident memory also holds its quarantine of freed memory, which
        # grows by what every switch frees; there its leak check at exit stands in for this one.
        if not sanitized:
            settled = resident[SWITCHES_TO_SETTLE - 1]
            self.assertLess(max(resident[SWITCHES_TO_SETTLE:]) - settled, RESIDENT_GROWTH_ALLOWED,
                            f"resident memory after each return: {resident}")
        self.x.hold("Escape")
        self.exited(demo, 0)
        self.assert_desktop_back()


# The two ways an i3 user switches away from a full-screen window and back: the i3 commands that
# their key bindings run, away and back, and what has the focus while away.
I3_SWITCHES = {
    "another window on the workspace":
        (f'[title="^{OTHER_APP}$"] focus', f'[title="{title_pattern()}"] focus', OTHER_APP),
    "another workspace": ("workspace 2", "workspace 1", "2"),
}
# How long after the desktop's mode is back a quick return comes: within half a second of the
# loss, as a user's quick switch back and forth takes.
QUICK_RETURN_SECONDS = 0.2
# A spot in the middle, where the window floats once it has left the full screen.
FLOATING_WINDOW_SPOT = (320, 240)


class I3Desktop(Desktop):
    """i3 never minimises a window: the demo's window floats in the middle of the screen while
    away, and with focus-follows-mouse the pointer over it hands it the focus."""
    server = "xorg"
    window_manager = "i3"

    def expected_mode(self):
        return MODE

    def switch_away(self, away, elsewhere, pointer=POINTER_SPOT):
        self.let_the_focus_settle()
        self.x.call("xdotool", "mousemove", *map(str, pointer))
        self.x.i3(away)
        wait_for(lambda: self.x.i3_focused() == elsewhere, f"{elsewhere} in front")
        wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")

    def test_switching_away_and_back(self):
        # One way on each renderer: they present differently as the window leaves and enters
        # the full screen.
        for (way, (away, back, elsewhere)), program, renderer in zip(
                I3_SWITCHES.items(), ("keyed_pair", "blend_trio"), RENDERERS):
            with self.subTest(way=way, renderer=renderer):
                demo, window = self.start(program, renderer)
                self.switch_away(away, elsewhere)
                self.x.hold("Escape")  # not the demo's key press: it is in the background
                time.sleep(1.0)  # well past the time the window manager takes to hand the focus back
                self.assertIsNone(demo.poll(), "Escape pressed in another application ended the demo")
                self.assertEqual(self.x.mode(), DESKTOP, "the demo took the screen back by itself")
                self.assertEqual(self.x.i3_focused(), elsewhere, "the focus went back to the demo by itself")
                self.assertEqual(self.x.pointer(), POINTER_SPOT, "leaving the mode moved the pointer")

                self.x.i3(back)
                self.assert_full_screen_again(program, window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_quick_returns_take_the_screen_back(self):
        """Back by keys within half a second of the loss, the pointer away from where the window
        floats."""
        for (way, (away, back, elsewhere)), renderer in zip(I3_SWITCHES.items(), RENDERERS):
            with self.subTest(way=way, renderer=renderer):
                demo, window = self.start("keyed_pair", renderer)
                self.switch_away(away, elsewhere)
                time.sleep(QUICK_RETURN_SECONDS)
                self.x.i3(back)
                self.assert_full_screen_again("keyed_pair", window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_a_window_that_shrinks_under_the_pointer_stays_away_until_clicked(self):
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo, window = self.start("keyed_mono", renderer)
                away, _, elsewhere = I3_SWITCHES["another window on the workspace"]
                self.switch_away(away, elsewhere, FLOATING_WINDOW_SPOT)
                time.sleep(1.0)  # well past the time the window manager takes to hand the focus back
                self.assertEqual(self.x.mode(), DESKTOP, "the window floating under the pointer took the screen back")
                self.x.call("xdotool", "click", "1")
                self.assert_full_screen_again("keyed_mono", window)
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()


class XmonadDesktop(Desktop):
    """xmonad, as it comes, ignores the full-screen request and tiles the demo's window with the
    other one, in the program's mode, a little smaller than the picture and beside the xterm."""
    server = "xorg"
    window_manager = "xmonad"

    def expected_mode(self):
        return MODE

    def test_switching_away_and_back(self):
        for program, renderer in zip(("keyed_mono", "blend_trio"), RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                demo, window = self.start(program, renderer)
                self.let_the_focus_settle()
                for _ in range(2):
                    self.x.key_binding("alt", "j")
                    away = time.monotonic()
                    wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other application in front")
                    wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                    self.let_the_focus_settle(since=away)
                    self.x.key_binding("alt", "k")
                    wait_for(lambda: self.x.mode() == MODE, "the demo's mode again")
                    wait_for(lambda: self.x.active_window_name() == TITLE, "the demo in front again")
                    self.assert_animates(program)  # and of the return
                self.assertIsNone(demo.poll(), demo.stderr.read1().decode() if demo.poll() is not None else "")
                # The tile, less the line of xmonad's border that lies over its edge.
                (left, top), (width, height) = self.x.geometry(window)
                tile = (left + 1, top + 1, left + width - 1, top + height - 1)
                allowed, wanted = PROGRAMS[program]
                shot = wait_for(lambda: (lambda shot: shot if wanted <= shot.colours(*tile) else None)(
                    self.x.screenshot()), f"{program}'s rings in its tile")
                strange = [c for c in shot.colours(*tile) if not allowed(c)]
                self.assertFalse(strange, f"{program} shows colours it cannot make: {strange[:5]}")
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()


class XvfbDesktop(Desktop):
    server = "xvfb"

    def test_letterboxed_picture(self):
        for program in PROGRAMS:
            with self.subTest(program):
                demo, _ = self.start(program)
                self.assert_letterboxed(program, self.assert_shows(program))
                self.assert_animates(program)
                self.x.hold("Escape")
                self.exited(demo, 0)

    def test_a_wayland_display_that_no_compositor_answers_leaves_it_on_x(self):
        with tempfile.TemporaryDirectory() as runtime, \
                mock.patch.dict(self.x.env, {"WAYLAND_DISPLAY": "wayland-gone", "XDG_RUNTIME_DIR": runtime}):
            demo, _ = self.start("keyed_mono", "cpu")
            self.assert_letterboxed("keyed_mono", self.assert_shows("keyed_mono"))
            self.x.hold("Escape")
            self.exited(demo, 0)


class WestonDesktop(Desktop):
    """Native Wayland: no mode switch, so the demos take the full screen at the desktop's size,
    with the picture at the largest whole-number scale that fits (1 here), not stretched."""
    server = "weston"

    @classmethod
    def session(cls):
        return WestonSession()

    def start(self, program, renderer=None):
        self.earlier_requests = len(self.x.requests())
        demo = self.spawn_demo(program, renderer)
        wait_for(lambda: self.demo_requests("set_fullscreen"), f"{program}'s window")
        # weston's panel along the top goes once the demo's surface covers the output.
        allowed, _ = PROGRAMS[program]
        wait_for(lambda: all(map(allowed, self.x.screenshot().colours(0, 0, DESKTOP[0], 40))),
                 f"{program} in front")
        return demo

    def demo_requests(self, *names):
        """The running demo's window requests of these names, as (name, arguments)."""
        return [(name, arguments) for name, arguments in self.x.requests()[self.earlier_requests:]
                if name in names]

    def test_letterboxed_full_screen_and_escape_ends_it(self):
        for program, renderer in ((p, r) for p in PROGRAMS for r in RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                demo = self.start(program, renderer)
                self.assertEqual(self.demo_requests("set_title")[-1][1], '"%s"' % TITLE)
                shot = self.assert_shows(program)
                fullscreen = self.demo_requests("set_fullscreen", "unset_fullscreen")
                self.assertEqual(fullscreen[-1][0], "set_fullscreen", fullscreen)
                self.assert_letterboxed(program, shot)  # and nothing of weston's desktop to be seen
                self.assert_animates(program)
                self.x.hold("Escape")
                self.exited(demo, 0)

    def test_sigterm_ends_it(self):
        # On the renderer the demo picks itself: with GL in software, GL is tried and given up.
        demo = self.start("blend_pair")
        self.assert_shows("blend_pair")
        demo.send_signal(signal.SIGTERM)
        self.exited(demo, 128 + signal.SIGTERM)


class NoDisplay(unittest.TestCase):
    """Started with no display, or with a DISPLAY that no server answers (and no Wayland
    display): one line on stderr, naming the display where one was named, and status 1, from the
    demos and from moire-capture alike; nothing from a video driver's probe before it."""

    def test_says_so_and_exits(self):
        # A display named where none can be: in a folder of the test's own, kept empty.
        empty = tempfile.mkdtemp(prefix="moire-no-display-")
        self.addCleanup(os.rmdir, empty)
        with tempfile.TemporaryDirectory() as outdir:
            capture = [os.path.join(BIN, "moire-capture"), "keyed_mono", "1", "1", outdir]
            for display in (None, os.path.join(empty, "X0")):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
                if display:
                    env["DISPLAY"] = display
                commands = [[os.path.join(BIN, program)] for program in PROGRAMS]
                if display:  # with none, moire-capture draws unseen, as it should
                    commands.append(capture)
                for command in commands:
                    with self.subTest(program=os.path.basename(command[0]), display=display):
                        started = time.monotonic()
                        result = subprocess.run(command, env=env, capture_output=True, text=True,
                                                timeout=10, stdin=subprocess.DEVNULL)
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertLess(time.monotonic() - started, 1.0)
                        lines = result.stderr.splitlines()
                        self.assertEqual(len(lines), 1, result.stderr)
                        if display:
                            self.assertIn(f"'{display}' (DISPLAY)", lines[0])
                            self.assertNotIn("set DISPLAY", lines[0])
                        else:
                            self.assertIn("no display", lines[0])
                self.assertEqual(os.listdir(outdir), [])


if __name__ == "__main__":
    harness.main()
