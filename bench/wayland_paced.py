#!/usr/bin/env python3
"""What a demo costs while a user watches it on Wayland, as bench/paced.sh measures it on X11:
each demo, on each renderer, full screen on a 1920 x 1080 output at 60 Hz (the picture at scale
2) of sway's headless back end and of KWin's virtual one, started as the end-to-end tests start
them (tests/e2e/wayland_test.py); printed is the share of one core that the demo's process uses
over SECONDS (10 unless given) after two seconds of settling, from its user and system time. A
demo that shows no frames, or ends while measured, is not measured: what it did instead is
printed, since a demo that does nothing costs nothing.

  bench/wayland_paced.py [BUILD_DIR [SECONDS]]
"""
import argparse
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import session as desktops  # noqa: E402

with open(os.path.join(HERE, "..", "demos.txt")) as names:
    PROGRAMS = tuple(sorted(names.read().split()))  # in the order of the tables in bench/README.md


class Parser(argparse.ArgumentParser):
    """Refuses bad arguments in one line, the usage included."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message}; {' '.join(self.format_usage().split())}\n")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def positive_seconds(text):
    try:
        seconds = float(text)
    except ValueError:
        seconds = 0.0
    if not 0 < seconds < float("inf"):
        raise argparse.ArgumentTypeError(f"a number above 0, not '{text}'")
    return seconds


def measure(desktop, demo, seconds):
    """The demo's share of a core once its frames show on the output, as text."""
    try:
        desktops.wait_for_frames(desktop.screenshot, "frames", desktops.SLOW_SECONDS)
    except AssertionError:
        ended = demo.poll()
        demo.kill()
        demo.wait(10)
        return f"not measured: {'no frames shown' if ended is None else f'exited with status {ended}'}"
    time.sleep(2)
    before = cpu_seconds(demo.pid)
    time.sleep(seconds)
    used = cpu_seconds(demo.pid) - before
    if demo.poll() is not None:
        return f"not measured: exited with status {demo.returncode}"
    demo.send_signal(signal.SIGTERM)
    demo.wait(10)
    return "%.3f" % (used / seconds)


def main():
    parser = Parser(prog="bench/wayland_paced.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("build", metavar="BUILD_DIR", nargs="?", default=os.path.join(HERE, "..", "build"),
                        help="the build whose demos run (build/ unless given)")
    parser.add_argument("seconds", metavar="SECONDS", nargs="?", type=positive_seconds, default=10.0,
                        help="how long each is measured (10 unless given)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    seconds = options.seconds
    print("%-6s %-11s %-8s %s" % ("on", "program", "renderer", "cores (1.0 = one core)"))
    for name, session in (("sway", desktops.SwaySession), ("kwin", desktops.KWinSession)):
        desktop = session()
        try:
            desktop.start()
            for program in PROGRAMS:
                for renderer in ("cpu", "gl"):
                    demo = desktop.spawn([os.path.join(build, "bin", program)],
                                         env=dict(desktop.env, MOIRE_RENDERER=renderer))
                    print("%-6s %-11s %-8s %s" % (name, program, renderer, measure(desktop, demo, seconds)),
                          flush=True)
        except (RuntimeError, subprocess.SubprocessError) as error:
            print(f"{name}: cannot start it: {error}")
        finally:
            desktop.stop()


if __name__ == "__main__":
    main()
