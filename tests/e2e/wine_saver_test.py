#!/usr/bin/env python3
"""The Windows demos as screensavers under wine, started as Windows starts NAME.scr: /s on Xorg's
dummy driver with openbox, where the mode could be switched and must not be; /p in a window of
a host program of the tests (tests/wine/preview_host.cpp); /c and the other arguments. Driven from
outside with xdotool and checked by the screen, the mode and the exit status.

  wine_saver_test.py --build BUILD-WINDOWS --demos BUILD-WINDOWS/demos.json [unittest arguments]

wine shows no drawing of a child window whose parent belongs to another process, so the preview's
picture is tested in process (tests/saver_test.cpp); here the preview's window and its end.
"""
import argparse
import os
import subprocess
import sys

import harness
import wine_test
from harness import DESKTOP, TITLE
from session import OTHER_APP, wait_for, wait_for_frames

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import desktop  # noqa: E402
import suite  # noqa: E402

REST_SPOT = (300, 200)  # where the pointer rests as the saver starts: not the screen's centre
USAGE = "; a screensaver takes /s (run), /p HWND (preview in that window) or /c (settings)"


class WineSaver(wine_test.WineDesktop):
    server = "xorg"

    def saver(self, program="keyed_mono"):
        return os.path.join(wine_test.BUILD, "bin", program + ".scr")

    def launch_saver(self, *arguments, env=None, program=None):
        self.demo = subprocess.Popen(["wine", program or self.saver()] + list(arguments),
                                     env={**self.env, **(env or {})}, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.errors)

    def start_full_screen(self, renderer=None, as_exe=False):
        """keyed_mono.scr /s, or keyed_mono.exe --saver, the same saver."""
        self.session.call("xdotool", "mousemove", *map(str, REST_SPOT))
        env = {"MOIRE_RENDERER": renderer} if renderer else None
        if as_exe:
            self.launch_saver("--saver", env=env, program=os.path.join(wine_test.BUILD, "bin", "keyed_mono.exe"))
        else:
            self.launch_saver("/s", env=env)
        wait_for(lambda: self.session.windows(TITLE) or self.demo.poll() is not None, "the saver's window", 20)
        self.assertIsNone(self.demo.poll(), self.stderr())
        self.shows("keyed_mono")
        self.assertEqual(self.session.mode(), DESKTOP)
        self.assertFalse(self.session.pointer_visible(), "the pointer shows over the saver")

    def test_full_screen_on_the_desktops_mode_ended_by_input_or_by_losing_the_front(self):
        key = ("xdotool", "key", "x")
        click = ("xdotool", "click", "1")
        enders = [
            ("a key", key, None, False),
            ("a click", click, None, False),
            ("a 30-pixel move", ("xdotool", "mousemove", str(REST_SPOT[0] + 30), str(REST_SPOT[1])), None, False),
            ("another window activated", ("xdotool", "search", "--name", OTHER_APP, "windowactivate"), None, False),
            ("a key", key, "gl", False),
            ("a click", click, None, True),
        ]
        for what, command, renderer, as_exe in enders:
            with self.subTest(ended_by=what, renderer=renderer or "chosen", program="--saver" if as_exe else "/s"):
                self.start_full_screen(renderer, as_exe)
                self.session.call(*command)
                self.ends_with(0)
                self.assertTrue(self.session.pointer_visible(), "the pointer stays hidden after the saver")

    def test_a_2_pixel_move_does_not_end_it(self):
        self.start_full_screen()
        self.session.call("xdotool", "mousemove", str(REST_SPOT[0] + 2), str(REST_SPOT[1] - 2))
        self.session.call("xdotool", "mousemove", str(REST_SPOT[0] - 2), str(REST_SPOT[1]))
        wait_for_frames(self.session.screenshot, "the saver to go on")
        self.assertIsNone(self.demo.poll(), "a 2-pixel move ended the saver")
        self.assertEqual(self.session.mode(), DESKTOP)
        self.session.call("xdotool", "key", "x")
        self.ends_with(0)

    def test_settings_show_a_message_box_that_says_there_are_none(self):
        # wine traces the text of every message box it shows.
        for arguments in ([], ["/c"], ["-C:0"]):
            with self.subTest(arguments=arguments):
                self.errors.seek(0)
                self.errors.truncate()
                self.launch_saver(*arguments, env={"WINEDEBUG": "trace+msgbox"})
                box = wait_for(lambda: self.session.windows("^Moire keyed mono$"), "the message box", 20)[0]
                self.assertIsNone(self.demo.poll(), "the saver ended before its message box was closed")
                self.session.call("xdotool", "windowactivate", "--sync", box, "key", "Return")
                self.assertEqual(self.demo.wait(20), 0)
                shown = [line.split("MSGBOX_OnInit ", 1)[1] for line in self.stderr().splitlines()
                         if "MSGBOX_OnInit" in line]
                self.assertEqual(shown, ['L"This screensaver has no settings: it shows its animated pattern as it is."'])

    def test_wrong_arguments_one_line_and_status_2_and_a_password_change_is_ignored(self):
        cases = [
            (["/x"], 2, "keyed_mono.scr: /x: no such switch" + USAGE),
            (["/p"], 2, "keyed_mono.scr: /p: /p needs the decimal number of the window to preview in" + USAGE),
            (["/p", "0x12"], 2, "keyed_mono.scr: /p 0x12: /p needs the decimal number of the window to preview in"
             + USAGE),
            (["/p", "987654"], 2, "keyed_mono.scr: /p 987654: the window to preview in (/p) does not exist" + USAGE),
            (["/s", "1"], 2, "keyed_mono.scr: /s 1: /s takes nothing more" + USAGE),
            (["/a"], 0, None),
        ]
        for arguments, status, line in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run(["wine", self.saver()] + arguments, env=self.env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, status)
                self.assertEqual(done.stderr.decode().splitlines(), [line] if line else [])
        # The same program named .exe keeps its own rule: no arguments.
        done = subprocess.run(["wine", os.path.join(wine_test.BUILD, "bin", "keyed_mono.exe"), "/s"], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr.decode().splitlines()),
                         (2, ["usage: keyed_mono.exe [--saver | --root | --window-id ID] (no option /s)"]))

    def test_the_preview_covers_the_hosts_window_and_ends_with_it(self):
        host = subprocess.Popen(["wine", os.path.join(wine_test.BUILD, "bin", "preview_host.exe"),
                                 desktop.windows_path(self.saver("blend_trio"))],
                                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors)
        self.demo = host
        try:
            self.assertEqual(host.stdout.readline().decode().split(), ["0", "0", "152", "112"])
            self.assertEqual(self.session.mode(), DESKTOP)
            host.stdin.write(b"destroy\n")
            host.stdin.flush()
            self.assertEqual(host.stdout.readline().decode().strip(), "0", "the saver's exit status")
            self.assertEqual(host.wait(20), 0)
            self.assertEqual(self.stderr(), "")
        finally:
            host.stdin.close()
            host.stdout.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args(harness.UNITTEST_ARGUMENTS)
    wine_test.BUILD = os.path.abspath(args.build)
    suite.main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
