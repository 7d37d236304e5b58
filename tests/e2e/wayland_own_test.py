#!/usr/bin/env python3
"""The demos on the project's own Wayland platform, on sway's headless back end (as the
unprivileged user nobody), on both renderers:

  wayland_own_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. SwayWithoutKeyboard]

SwayWithoutKeyboard starts on a seat with no keyboard at all: the demo runs and is exact, goes
away and comes back by the compositor's own focus, lives through a keyboard that comes and goes
while it is in front, and ends on Escape from one plugged in later. SwayScaledByHalves and
SwayScaledTwice run the output at scale 1.5 and 2: the buffer is in device pixels, so the picture
is exact on the screen at the largest whole-number scale of them (2: 1280 x 960 on 1920 x 1080).
SwaySaver runs a demo as swayidle would (--saver): the idle timer goes on, and a key ends it.
Where sway cannot be started the suite skips, except under CI=true, where it fails.
"""
import os
import subprocess
import tempfile
import time

import harness
from harness import BIN, TITLE, Desktop, cpu_seconds, default_signals, title_pattern
from session import KEY_HOLD_MS, OUTPUT, SLOW_SECONDS, TERMINAL_APP_ID, SwaySession, end, wait_for

PICTURE = (1280, 960)  # 640 x 480 at scale 2, in device pixels
# Away, the demo draws nothing and waits on the compositor: a share of one core that a demo
# drawing on would exceed many times over, give or take one tick of the kernel's accounting.
AWAY_CPU_SHARE = 0.01
AWAY_SECONDS = 3.0
TICK_SECONDS = 1 / os.sysconf("SC_CLK_TCK")


def loaded_egl(pid):
    """Whether the process has loaded Mesa's EGL, as only the GL renderer makes it do on Wayland
    (GLVND's libEGL itself may be preloaded, as under the sanitizers)."""
    with open(f"/proc/{pid}/maps") as maps:
        return "/libEGL_mesa" in maps.read()


class OwnSway(Desktop):
    picture = PICTURE
    scale = 2
    shows_within = SLOW_SECONDS
    keyboard = False
    output = ""

    @classmethod
    def session(cls):
        return SwaySession(keyboard=cls.keyboard, output=cls.output)

    def start(self, program, renderer):
        demo = self.spawn_demo(program, renderer)
        self.assert_full_screen(program)
        self.assertEqual(loaded_egl(demo.pid), renderer == "gl", f"{program} on {renderer}")
        return demo

    def assert_full_screen(self, program):
        """Full screen and focused in sway's tree, the picture exact in the middle of the output,
        black all around, and animating."""
        window = wait_for(lambda: self.x.window(program), f"{program}'s window", SLOW_SECONDS)
        self.assertEqual(window["name"], TITLE)
        wait_for(lambda: (self.x.window(program) or {}).get("fullscreen_mode") == 1, f"{program} full screen",
                 SLOW_SECONDS)
        wait_for(lambda: self.x.window(program)["focused"], f"{program} in front", SLOW_SECONDS)
        shot = self.assert_shows(program)
        self.assertEqual((shot.width, shot.height), OUTPUT)
        self.assert_animates(program)

    def hold_escape(self):
        """Escape held on a virtual keyboard of its own, which leaves the seat as it is let go."""
        self.x.spawn(["wtype", "-P", "Escape", "-s", str(KEY_HOLD_MS), "-p", "Escape"]).wait(10)


class SwayWithoutKeyboard(OwnSway):
    def test_runs_away_and_back_then_a_keyboard_ends_it(self):
        for program, renderer in (("keyed_pair", "gl"), ("blend_trio", "cpu")):
            with self.subTest(renderer=renderer):
                self.assertFalse(self.x.has_keyboard(), "a keyboard left on the seat")
                demo = self.start(program, renderer)

                self.x.swaymsg(f'[app_id="{TERMINAL_APP_ID}"] focus')
                wait_for(lambda: not self.x.window(program)["focused"], f"{program} in the background")
                wait_for(lambda: self.x.window(TERMINAL_APP_ID)["focused"], "the other window in front")
                used = cpu_seconds(demo.pid)
                time.sleep(AWAY_SECONDS)
                used = cpu_seconds(demo.pid) - used
                self.assertLessEqual(used, AWAY_CPU_SHARE * AWAY_SECONDS + TICK_SECONDS,
                                     f"{program} away uses {used / AWAY_SECONDS:.1%} of a core")
                self.x.swaymsg(f'[title="{title_pattern()}"] focus')
                self.assert_full_screen(program)

                # A keyboard that comes and goes while the demo is in front ends nothing.
                keyboard = self.x.plug_in_keyboard()
                end(keyboard)
                wait_for(lambda: not self.x.has_keyboard(), "the keyboard to leave")
                self.assertIsNone(demo.poll(), f"{program} ended as the keyboard left")
                self.assert_animates(program)

                keyboard = self.x.plug_in_keyboard()
                self.hold_escape()
                self.exited(demo, 0)
                end(keyboard)
                wait_for(lambda: not self.x.has_keyboard(), "the keyboard to leave")


class SwayScaledByHalves(OwnSway):
    """sway 1.7 offers no fractional-scale-v1: the output's mode gives the device pixels."""
    output = "scale 1.5"
    keyboard = True

    def test_exact_in_device_pixels(self):
        for program, renderer in (("keyed_mono", "gl"), ("blend_pair", "cpu")):
            with self.subTest(renderer=renderer):
                demo = self.start(program, renderer)
                self.hold_escape()
                self.exited(demo, 0)


class SwayScaledTwice(SwayScaledByHalves):
    output = "scale 2"


class SwaySaver(OwnSway):
    keyboard = True

    def test_the_idle_timer_goes_on_and_a_key_ends_it(self):
        for program, renderer in (("blend_quad", "gl"), ("keyed_pair", "cpu")):
            with self.subTest(renderer=renderer), tempfile.TemporaryDirectory() as folder:
                os.chmod(folder, 0o777)  # for sway's user, who runs swayidle's command
                demo = self.x.spawn([os.path.join(BIN, program), "--saver"],
                                    env=dict(self.x.env, MOIRE_RENDERER=renderer), preexec_fn=default_signals,
                                    stderr=subprocess.PIPE)
                self.addCleanup(self.kill, demo)
                self.assert_full_screen(program)
                fired = os.path.join(folder, "idle")
                idle = self.x.spawn(["swayidle", "-w", "timeout", "1", f"touch {fired}"])
                self.addCleanup(self.kill, idle)
                wait_for(lambda: os.path.exists(fired), "swayidle's timeout with the saver in front")
                self.assertIsNone(demo.poll(), f"{program} ended by itself")
                self.x.spawn(["wtype", "-k", "space"]).wait(10)
                self.exited(demo, 0)
                self.assertEqual(demo.stderr.read().decode(), "")
                end(idle)


if __name__ == "__main__":
    harness.main()
