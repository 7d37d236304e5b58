#!/usr/bin/env python3
"""The demos as screensavers on Xvfb at 1920 x 1080 with no window manager: as xscreensaver's
hacks, started by the daemon itself and in windows that saver_host makes as the daemon and its
settings' preview do; and with --saver, as idle daemons such as xss-lock start them.

  saver_test.py --bin BUILD/bin --demos BUILD/demos.json [unittest arguments, e.g. SaverDesktop]

XscreensaverDesktop runs the daemon (as an unprivileged user: it refuses root),
HandedWindowDesktop the demos in saver_host's windows (MOIRE_SAVER_HOST names it), SaverDesktop
--saver and a session bus of its own, which shows who asks the desktop to stay awake. Where a
server or the daemon cannot be had the suite skips, except under CI=true, where it fails.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import BIN, MODE, PROGRAMS, RENDERERS, Desktop, default_signals
from session import BLACK, Screenshot, start_or_skip, wait_for, wait_for_frames

SCREEN = (1920, 1080)
LETTERBOX = (320, 60, 1600, 1020)  # the picture at scale 2 in the middle of the screen
PREVIEW = (714, 401)  # xscreensaver-settings' preview
# Two monitors of other sizes side by side, as (left, top, width, height), with the picture at
# its scale in each: 1280 x 960 at scale 2 on the first, 640 x 480 on the second.
MONITORS = (((0, 0, 1280, 1024), 2, (0, 32, 1280, 992)), ((1280, 0, 640, 1080), 1, (0, 300, 640, 780)))
PREVIEW_AT = (40, 30)  # where saver_host puts its child window in its top-level
NOBODY = 65534
# A drawable pixel of the preview against the mean of the picture's area under it, per channel:
# the demos' means are exact and rounded, so only a tie rounded the other way may differ.
MEAN_TOLERANCE = 1
# moire-capture's frames searched for the one that the preview shows, this many at a time.
FRAMES_AT_A_TIME = 120
LAST_FRAME_SEARCHED = 1200
INHIBIT_CALLS = re.compile(r"member=(Inhibit|SimulateUserActivity)\b")


def host_command():
    host = os.environ.get("MOIRE_SAVER_HOST")
    if not host or not os.access(host, os.X_OK):
        raise unittest.SkipTest("MOIRE_SAVER_HOST names no saver_host to make the windows")
    return host


def gone(pid):
    """A process that has exited, reaped or not (a hack outlives the daemon's helper that forked
    it, and nothing here reaps it)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def read_png_rgb(path):
    """A PNG that moire-capture writes, as raw RGB rows (pngtopnm, as kiosk_test reads them)."""
    picture = subprocess.run(["pngtopnm", path], capture_output=True, timeout=20, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", picture)
    return picture[header.end():]


def area_axis(source, shown):
    """For each of `shown` pixels, the source pixels it covers and their shares, in 1 / shown of
    a source pixel (whole numbers that sum to `source`)."""
    axis = []
    for t in range(shown):
        low, high = t * source, (t + 1) * source
        axis.append([(i, min(high, (i + 1) * shown) - max(low, i * shown))
                     for i in range(low // shown, (high - 1) // shown + 1)])
    return axis


def box_filtered(rgb, width, height, shown_width, shown_height, rows=None):
    """The picture `rgb` (raw, row by row) shrunk to shown_width x shown_height by the mean of
    each pixel's area, rounded half up; only the shown rows listed in `rows`, if given."""
    across, down = area_axis(width, shown_width), area_axis(height, shown_height)
    count = width * height
    needed = sorted({i for y in (rows if rows is not None else range(shown_height)) for i, _ in down[y]})
    sums = {}
    for sy in needed:
        line = rgb[sy * width * 3:(sy + 1) * width * 3]
        sums[sy] = [sum(share * line[3 * i + c] for i, share in cover)
                    for cover in across for c in range(3)]
    shrunk = {}
    for y in (rows if rows is not None else range(shown_height)):
        total = [0] * (shown_width * 3)
        for sy, share in down[y]:
            total = [t + share * s for t, s in zip(total, sums[sy])]
        shrunk[y] = [(t + count // 2) // count for t in total]
    return shrunk


class ScreensaverDesktop(Desktop):
    server = "xvfb"
    window_manager = None
    screen = SCREEN
    picture = (1280, 960)
    scale = 2

    def spawn_hack(self, program, renderer, arguments, env=None):
        demo = self.x.spawn([os.path.join(BIN, program), *arguments],
                            env=dict(self.x.env, MOIRE_RENDERER=renderer, **(env or {})),
                            preexec_fn=default_signals, stderr=subprocess.PIPE)
        self.addCleanup(self.kill, demo)
        return demo

    def assert_exact_in(self, program, rectangle, scale, shot=None):
        """The demo's rings drawn at `scale` into `rectangle` with black around, in its colours."""
        allowed, wanted = PROGRAMS[program]
        last = []

        def showing():
            taken = self.x.screenshot()
            last[:] = taken.placement_faults(rectangle, scale)
            return taken if wanted <= taken.colours(*rectangle) and not last else None

        try:
            shot = wait_for(showing, f"{program}'s rings in {rectangle}", self.shows_within)
        except AssertionError as error:
            raise AssertionError(f"{error}: {'; '.join(last) or 'its colours are not all there'}") from None
        strange = [c for c in shot.colours(*rectangle) if not allowed(c)]
        self.assertFalse(strange, f"{program} shows colours it cannot make: {strange[:5]}")
        return shot

    def host(self, *arguments):
        """saver_host making a window; its id, and the host to give commands to."""
        host = self.x.spawn([host_command(), *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(host.kill)
        window = host.stdout.readline().strip()
        self.assertTrue(window.startswith("0x"), f"saver_host said {window!r}")
        return host, window

    def assert_ends_quietly(self, demo, status):
        self.exited(demo, status)
        self.assertEqual(demo.stderr.read().decode(), "")


class XscreensaverDesktop(ScreensaverDesktop):
    """The daemon with one hack in ~/.xscreensaver, as a user sets it up: activated, the hack
    draws the picture into the daemon's window at scale 2; cycled and deactivated, it is gone
    within a second, killed as the daemon kills hacks, with nothing in the daemon's log about a
    hack that ended by itself."""

    @classmethod
    def setUpClass(cls):
        for tool in ("xscreensaver", "xscreensaver-command", "setpriv"):
            if not shutil.which(tool):
                if os.environ.get("CI") == "true":
                    raise AssertionError(f"{tool} is not installed")
                raise unittest.SkipTest(f"{tool} is not installed")
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="moire-xscreensaver-")
        os.chmod(cls.home, 0o755)
        if os.getuid() == 0:
            os.chown(cls.home, NOBODY, NOBODY)
        cls.log = open(os.path.join(cls.home, "daemon.log"), "w+")
        as_user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] if os.getuid() == 0 else []
        cls.configure("keyed_mono", "cpu")
        cls.daemon = cls.x.spawn([*as_user, "xscreensaver", "--no-splash", "--verbose"],
                                 env=dict(cls.x.env, HOME=cls.home), stdout=cls.log, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: cls.command("--version").returncode == 0, "the xscreensaver daemon")
        except AssertionError:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.log.close()
        super().tearDownClass()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def command(cls, *arguments):
        return cls.x.call("xscreensaver-command", *arguments)

    @classmethod
    def configure(cls, program, renderer, visual=""):
        """One hack, selected, never locking or fading, as a user's settings would have it;
        `visual` "GL:" asks the daemon for a window that OpenGL can draw into."""
        path = os.path.join(cls.home, ".xscreensaver")
        with open(path, "w") as settings:
            settings.write("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                           "timeout: 1:00:00\n"
                           f'programs: {visual} "{program}" MOIRE_RENDERER={renderer} {os.path.join(BIN, program)} --root \\n\n')
        if os.getuid() == 0:
            os.chown(path, NOBODY, NOBODY)
        # The daemon reads its settings again when their time stamp changes.
        later = time.time() + 2 * (os.path.getmtime(path) <= getattr(cls, "configured_at", 0))
        os.utime(path, (later, later))
        cls.configured_at = os.path.getmtime(path)

    def hack_pids(self):
        self.log.seek(0)
        return [int(pid) for pid in re.findall(r'forked "[^"]*/(?:keyed|blend)_\w+ --root" in pid (\d+)', self.log.read())]

    def test_activated_the_picture_shows_at_scale_2_and_goes_when_deactivated(self):
        # Where the daemon finds no GL visual (Xvfb's), a GL: hack's window is 32 bits deep, which
        # the GL renderer cannot draw into: left to choose, the demo draws on the CPU.
        runs = (("keyed_mono", "cpu", ""), ("blend_trio", "gl", ""), ("keyed_pair", "", "GL:"))
        for program, renderer, visual in runs:
            with self.subTest(program=program, renderer=renderer, visual=visual):
                self.configure(program, renderer, visual)
                before = len(self.hack_pids())
                self.assertEqual(self.command("--activate").returncode, 0)
                hack = wait_for(lambda: self.hack_pids()[before:], f"{program} forked by the daemon")[0]
                self.assert_exact_in(program, LETTERBOX, 2)
                wait_for_frames(self.x.screenshot, f"{program} to animate")
                self.assertEqual(self.command("--cycle").returncode, 0)
                wait_for(lambda: gone(hack), f"{program} to end on --cycle", 1.0)
                hack = wait_for(lambda: self.hack_pids()[before + 1:], f"{program} forked again")[0]
                self.assert_exact_in(program, LETTERBOX, 2)
                self.assertEqual(self.command("--deactivate").returncode, 0)
                wait_for(lambda: gone(hack), f"{program} to end on --deactivate", 1.0)
        self.log.seek(0)
        complaints = [line for line in self.log.read().splitlines() if re.search("crashed|abnormally", line)]
        self.assertEqual(complaints, [])


class HandedWindowDesktop(ScreensaverDesktop):
    """Windows made as the daemon makes them, their button presses taken by saver_host as the
    daemon takes them: over the whole screen, over each of two monitors, and a child of another window as its settings'
    preview; the demos draw into them at their size, and end quietly when they are destroyed."""

    def test_the_daemons_window_shows_the_picture_letterboxed(self):
        _, window = self.host("screen")
        decimal = str(int(window, 16))
        runs = [
            (["--root"], {"XSCREENSAVER_WINDOW": window}),
            (["-root", "--fps"], {"XSCREENSAVER_WINDOW": decimal}),
            # The command line's id wins over the environment's.
            (["-window-id", window, "--no-fps"], {"XSCREENSAVER_WINDOW": "0x1"}),
            (["--window-id", decimal], {}),
        ]
        stops = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTERM)
        for (arguments, env), renderer, stop in zip(runs, RENDERERS * 2, stops):
            with self.subTest(arguments=arguments, renderer=renderer, signal=stop.name):
                demo = self.spawn_hack("blend_pair", renderer, arguments, env)
                self.assert_exact_in("blend_pair", LETTERBOX, 2)
                # The keys are the screensaver's: Escape is not the hack's to take.
                self.x.hold("Escape")
                wait_for_frames(self.x.screenshot, "blend_pair to go on after Escape")
                self.assertIsNone(demo.poll())
                demo.send_signal(stop)
                # Ended by the signal itself, as xscreensaver expects of a hack that it ends.
                self.assert_ends_quietly(demo, -stop)

    def test_a_hack_on_each_monitor_letterboxes_on_its_own(self):
        demos = []
        for ((left, top, width, height), _, _), renderer in zip(MONITORS, RENDERERS):
            _, window = self.host("monitor", str(left), str(top), str(width), str(height))
            demos.append(self.spawn_hack("keyed_pair", renderer, ["--root"], {"XSCREENSAVER_WINDOW": window}))
        allowed, wanted = PROGRAMS["keyed_pair"]
        last = []

        def each_letterboxed():
            shot = self.x.screenshot()
            last.clear()
            for (left, top, width, height), scale, rectangle in MONITORS:
                part = Screenshot(width, height, [row[left:left + width] for row in shot.rows[top:top + height]])
                last.extend(part.placement_faults(rectangle, scale))
                if not wanted <= part.colours(*rectangle) or not all(map(allowed, part.colours())):
                    last.append(f"not keyed_pair's rings alone in the monitor at {left}, {top}")
            return not last

        try:
            wait_for(each_letterboxed, "keyed_pair letterboxed on each monitor", self.shows_within)
        except AssertionError as error:
            raise AssertionError(f"{error}: {'; '.join(last)}") from None
        for demo in demos:
            demo.send_signal(signal.SIGTERM)
            self.assert_ends_quietly(demo, -signal.SIGTERM)

    def preview_faults(self, shot, rgb, shown):
        """Where the preview's picture, `shown` in the child window, differs from the mean of the
        frame `rgb` by more than the tolerance: a few rows across it checked in full."""
        left, top = PREVIEW_AT[0] + (PREVIEW[0] - shown[0]) // 2, PREVIEW_AT[1] + (PREVIEW[1] - shown[1]) // 2
        rows = range(0, shown[1], 23)
        expected = box_filtered(rgb, *MODE, *shown, rows)
        faults = 0
        for y in rows:
            got = [c for pixel in shot.rows[top + y][left:left + shown[0]] for c in pixel]
            faults += sum(1 for a, b in zip(got, expected[y]) if abs(a - b) > MEAN_TOLERANCE)
        return faults

    def test_the_preview_shows_the_whole_picture_by_its_area_means_and_follows_its_size(self):
        program = "blend_trio"
        shown = (535, 401)  # the picture's shape, as tall as the preview
        left, top = PREVIEW_AT[0] + (PREVIEW[0] - shown[0]) // 2, PREVIEW_AT[1]
        with tempfile.TemporaryDirectory(prefix="moire-preview-") as folder:
            frames = []
            for renderer in RENDERERS:
                with self.subTest(renderer=renderer):
                    _, window = self.host("preview", *map(str, PREVIEW))
                    demo = self.spawn_hack(program, renderer, ["--window-id", window])
                    wait_for(lambda: self.x.screenshot().colours(left, top, left + shown[0], top + shown[1]) - {BLACK},
                             f"{program} in the preview")
                    wait_for_frames(self.x.screenshot, f"{program} to animate in the preview")
                    # Stopped, it shows one frame whole; that frame is found among moire-capture's.
                    demo.send_signal(signal.SIGSTOP)
                    shot = self.x.screenshot()
                    demo.send_signal(signal.SIGCONT)
                    outside = [(x, y) for y in range(PREVIEW_AT[1], PREVIEW_AT[1] + PREVIEW[1])
                               for x in (*range(PREVIEW_AT[0], left), *range(left + shown[0], PREVIEW_AT[0] + PREVIEW[0]))
                               if shot.rows[y][x] != BLACK]
                    self.assertEqual(outside[:5], [], f"{len(outside)} pixels lit beside the preview's picture")
                    faults, frame = self.closest_frame(program, shot, shown, frames, folder)
                    self.assertEqual(faults, 0, f"the preview differs from frame {frame}'s area means "
                                                f"by more than {MEAN_TOLERANCE} in {faults} channels")
                    # Made larger, the window shows the picture at scale 2 in its middle.
                    self.x.call("xdotool", "windowsize", window, "1400", "1000")
                    self.assert_exact_in(program, (PREVIEW_AT[0] + 60, PREVIEW_AT[1] + 20,
                                                   PREVIEW_AT[0] + 60 + 1280, PREVIEW_AT[1] + 20 + 960), 2)
                    demo.send_signal(signal.SIGTERM)
                    self.assert_ends_quietly(demo, -signal.SIGTERM)

    def closest_frame(self, program, shot, shown, frames, folder):
        """The frame among moire-capture's (rendered into `frames` as needed) that the preview
        shows, found by a few of its pixels and then checked row by row: its faults, and its
        number."""
        while True:
            if frames:
                closest = min(range(len(frames)), key=lambda n: self.sample_error(shot, frames[n], shown))
                faults = self.preview_faults(shot, frames[closest], shown)
                if faults == 0 or len(frames) >= LAST_FRAME_SEARCHED:
                    return faults, closest + 1
            first = len(frames) + 1
            outdir = os.path.join(folder, str(first))
            subprocess.run([os.path.join(BIN, "moire-capture"), program, str(first), str(first + FRAMES_AT_A_TIME - 1),
                            outdir], env={k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")},
                           capture_output=True, timeout=120, check=True)
            frames += [read_png_rgb(os.path.join(outdir, f"{program}-{n:06d}.png"))
                       for n in range(first, first + FRAMES_AT_A_TIME)]

    def sample_error(self, shot, rgb, shown):
        """How far a hundred of the preview's pixels are from the frame's means there."""
        left, top = PREVIEW_AT[0] + (PREVIEW[0] - shown[0]) // 2, PREVIEW_AT[1]
        across, down = area_axis(MODE[0], shown[0]), area_axis(MODE[1], shown[1])
        count = MODE[0] * MODE[1]
        error = 0
        for y in range(7, shown[1], 41):
            for x in range(5, shown[0], 53):
                for c in range(3):
                    total = sum(wy * wx * rgb[3 * (sy * MODE[0] + sx) + c] for sy, wy in down[y] for sx, wx in across[x])
                    error += abs(shot.rows[top + y][left + x][c] - (total + count // 2) // count)
        return error

    def test_the_window_destroyed_under_it_ends_it_quietly(self):
        for where, renderer in zip((("screen",), ("preview", *map(str, PREVIEW))), RENDERERS):
            for _ in range(2):
                with self.subTest(window=where[0], renderer=renderer):
                    host, window = self.host(*where)
                    demo = self.spawn_hack("keyed_pair", renderer, ["--window-id", window])
                    wait_for(lambda: self.x.screenshot().colours() - {BLACK}, "keyed_pair in the window")
                    host.stdin.write("destroy\n")
                    host.stdin.flush()
                    self.assertEqual(host.stdout.readline().strip(), "destroyed")
                    self.assert_ends_quietly(demo, 0)
                    host.kill()
                    renderer = RENDERERS[1] if renderer == RENDERERS[0] else RENDERERS[0]

    def test_a_window_that_is_not_there_is_refused_in_one_line(self):
        for arguments, env, status in ((["--window-id", "0x7fffff0"], {}, 1),
                                       (["--root"], {"XSCREENSAVER_WINDOW": "window"}, 2),
                                       (["--window-id", "12g"], {}, 2)):
            with self.subTest(arguments=arguments, env=env):
                demo = self.spawn_hack("keyed_mono", "cpu", arguments, env)
                demo.wait(10)
                said = demo.stderr.read().decode()
                self.assertEqual((demo.returncode, len(said.splitlines())), (status, 1), said)


class SaverDesktop(ScreensaverDesktop):
    """--saver as idle daemons start it: full screen in the desktop's mode, ended by a key, a
    click or the pointer moved more than a few pixels; and neither it nor a hack asks the
    session bus to keep the desktop awake, while a demo started by the user still does."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        started = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                                 capture_output=True, text=True, timeout=20)
        if started.returncode != 0:
            cls.tearDownClass()
            raise unittest.SkipTest(f"cannot start a session bus: {started.stderr}")
        address, pid = started.stdout.split()[:2]
        cls.bus_pid = int(pid)
        cls.x.env["DBUS_SESSION_BUS_ADDRESS"] = address

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "bus_pid", None):
            os.kill(cls.bus_pid, signal.SIGTERM)
        super().tearDownClass()

    def start_saver(self, program, renderer):
        self.x.call("xdotool", "mousemove", "700", "500")
        demo = self.spawn_hack(program, renderer, ["--saver"])
        self.assert_exact_in(program, LETTERBOX, 2)
        return demo

    def test_input_ends_it(self):
        for action, renderer in zip((["key", "a"], ["click", "1"], ["mousemove_relative", "30", "0"]), RENDERERS * 2):
            with self.subTest(action=action, renderer=renderer):
                demo = self.start_saver("keyed_mono", renderer)
                self.assertEqual(self.x.mode(), SCREEN)
                self.x.call("xdotool", *action)
                self.assert_ends_quietly(demo, 0)

    def test_a_shaking_pointer_does_not_end_it(self):
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo = self.start_saver("blend_pair", renderer)
                for step in (["2", "0"], ["0", "-2"], ["-2", "2"]):
                    self.x.call("xdotool", "mousemove_relative", "--", *step)
                wait_for_frames(self.x.screenshot, "blend_pair to go on after the pointer shook")
                self.assertIsNone(demo.poll())
                demo.send_signal(signal.SIGTERM)
                self.assert_ends_quietly(demo, 128 + signal.SIGTERM)

    def test_only_a_demo_started_by_the_user_keeps_the_desktop_awake(self):
        host, window = self.host("screen")
        for arguments, keeps_awake in (([], True), (["--saver"], False), (["--root"], False)):
            with self.subTest(arguments=arguments):
                monitor = self.x.spawn(["dbus-monitor", "--session"], stdout=subprocess.PIPE, text=True)
                self.addCleanup(monitor.kill)
                # It says so once it listens: its own name, acquired.
                wait_for(lambda: "NameAcquired" in monitor.stdout.readline(), "dbus-monitor to listen")
                demo = self.spawn_hack("keyed_mono", "cpu", arguments, {"XSCREENSAVER_WINDOW": window} if
                                       "--root" in arguments else {})
                self.assert_exact_in("keyed_mono", LETTERBOX, 2)
                wait_for_frames(self.x.screenshot, "keyed_mono to animate")
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, -signal.SIGTERM if "--root" in arguments else 128 + signal.SIGTERM)
                monitor.terminate()
                calls = INHIBIT_CALLS.findall(monitor.communicate(timeout=10)[0])
                if keeps_awake:
                    self.assertIn("Inhibit", calls)
                else:
                    self.assertEqual(calls, [])
        host.kill()


if __name__ == "__main__":
    harness.main()
