"""The demos on the desktops of session.py, as the end-to-end suites drive them: the build's
programs and facts, the colours each demo can show, and Desktop, the test case that starts a
desktop for its class and a demo for each test.

Every suite takes --bin BUILD/bin and --demos BUILD/demos.json (the demos' names and caption, as
the build writes them), read as this module loads, so that the suites import them as constants.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import suite  # noqa: E402
from session import BLACK, BLUE, DESKTOP, RED, WHITE, XSession, end, start_or_skip, wait_for, wait_for_frames  # noqa: E402


def command_line():
    """--bin (the Windows suite has none) and --demos; what is left is unittest's."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin", default="")
    parser.add_argument("--demos", required=True)
    options, rest = parser.parse_known_args()
    with open(options.demos) as found:
        facts = json.load(found)
    return os.path.abspath(options.bin) if options.bin else "", options.demos, facts, rest


BIN, DEMOS_FILE, FACTS, UNITTEST_ARGUMENTS = command_line()
TITLE = FACTS["title"]
DEMOS = tuple(FACTS["demos"])
MODE = (640, 480)
# SDL passes an X focus change on only after 200 ms, and drops a focus loss that comes before
# its focus gain has been passed on; a user's switch that fast is not what these tests are about.
FOCUS_SETTLE_SECONDS = 0.5
FULL_MIXES = {(r, g, b) for r in (0, 255) for g in (0, 255) for b in (0, 255)}


# What MOIRE_RENDERER forces: the tests that take every demo through its paces take each on both.
RENDERERS = ("gl", "cpu")


def graded(colour):
    """blend_quad: green stays 0; red and blue come from its dim graded rings."""
    return colour[1] == 0


# The colours each demo can put on the screen, and two that show its rings are there.
PROGRAMS = {
    "keyed_mono": ({BLACK, WHITE}.__contains__, {WHITE, BLACK}),
    "keyed_pair": ({BLACK, RED, BLUE}.__contains__, {RED, BLUE}),
    "blend_pair": ({BLACK, BLUE, RED, (255, 0, 255)}.__contains__, {RED, BLUE}),
    "blend_trio": (FULL_MIXES.__contains__, {RED, BLUE}),
    "blend_quad": (graded, {BLACK}),
}

# A demo added to the build, or renamed there, needs its colours here before any suite runs.
if set(PROGRAMS) != set(DEMOS):
    sys.exit(f"{DEMOS_FILE} lists the demos {', '.join(DEMOS)}; this harness knows the colours of "
             f"{', '.join(PROGRAMS)}")

# Where the user left the pointer over the demo: near a corner, outside the middle of the screen
# where i3 floats the demo's window once it leaves the full screen. SDL, leaving the mode, would
# carry the pointer from there into that window, and focus-follows-mouse hand it the focus back.
POINTER_SPOT = (20, 20)


def title_pattern():
    """The caption as the start of a regular expression (xdotool's, i3's, sway's criteria)."""
    return "^" + "".join("\\" + c if c in "\\.^$|?*+()[]{}" else c for c in TITLE)


def default_signals():
    # A background job of a non-interactive shell inherits SIGINT ignored, and nohup SIGHUP; a
    # user's demo has not.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(number, signal.SIG_DFL)


def mode_guards(display):
    """The mode guards of this build that are running for the display, by process id."""
    guard = os.path.realpath(os.path.join(BIN, "..", "libexec", "moire-demos", "moire-mode-guard"))
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") != guard:
                continue
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue  # gone, and not yet reaped
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"DISPLAY={display}".encode() in environ.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            continue  # gone meanwhile, or not ours to look at
    return found


class Desktop(unittest.TestCase):
    server = None
    window_manager = "openbox"
    i3_config = "i3.conf"
    screen = DESKTOP  # Xvfb's one mode
    picture = MODE  # the screen area that holds the demo's picture once it runs, in its middle
    scale = 1  # screen pixels a picture pixel, each way
    shows_within = 5.0  # seconds for a demo's first frames to reach the screen

    @classmethod
    def session(cls):
        return XSession(cls.server, cls.window_manager, screen=cls.screen, i3_config=cls.i3_config)

    @classmethod
    def setUpClass(cls):
        cls.x = cls.session()
        start_or_skip(cls.x, f"cannot start {cls.server}")

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def spawn_demo(self, program, renderer, launcher=(), **options):
        """The demo on this desktop, on the renderer given, or on the one it picks itself;
        `launcher` is a command that runs it (nohup)."""
        env = dict(self.x.env, **({"MOIRE_RENDERER": renderer} if renderer else {}))
        demo = self.x.spawn([*launcher, os.path.join(BIN, program)], env=env, preexec_fn=default_signals,
                            stderr=subprocess.PIPE, **options)
        self.addCleanup(self.kill, demo)
        return demo

    def start(self, program, renderer=None, **options):
        demo = self.spawn_demo(program, renderer, **options)
        window = wait_for(lambda: self.x.windows(title_pattern()), f"{program}'s window")[0]
        wait_for(lambda: self.x.mode() == self.expected_mode(), f"{program}'s display mode")
        wait_for(lambda: self.x.active_window_name() == TITLE, f"{program} in front")
        self.in_front_since = time.monotonic()
        if renderer:
            self.assertEqual(loaded_gl(demo.pid), renderer == "gl", f"{program} on {renderer}")
        return demo, window

    def expected_mode(self):
        return DESKTOP

    def let_the_focus_settle(self, since=None):
        """Waits out FOCUS_SETTLE_SECONDS from the moment the focus last moved (by default, the
        demo's start): SDL passes a focus change on only after a delay, and the demo takes a
        return that quick for a focus handed back; neither shows."""
        since = self.in_front_since if since is None else since
        time.sleep(max(0.0, since + FOCUS_SETTLE_SECONDS - time.monotonic()))

    def kill(self, demo):
        """Ends a demo that a failed test left running, and puts the desktop's mode back."""
        if end(demo, grace=3):
            self.x.call("xrandr", "-s", "%dx%d" % DESKTOP)

    def exited(self, demo, status, within=5.0):
        """The demo ends with `status`. A killed process with Mesa's threads may take seconds to
        go on a loaded machine."""
        wait_for(lambda: demo.poll() is not None, "the demo to exit", within)
        self.assertEqual(demo.returncode, status, demo.stderr.read().decode())

    def picture_area(self, shot):
        return shot.centre(self.picture)

    def assert_shows(self, program):
        """Waits for the demo's rings to be on the screen, drawn at the picture's scale into its
        area with black all around, then checks every colour there."""
        allowed, wanted = PROGRAMS[program]
        last = []

        def showing():
            shot = self.x.screenshot()
            last[:] = shot.placement_faults(self.picture_area(shot), self.scale)
            return shot if wanted <= shot.colours(*self.picture_area(shot)) and not last else None

        try:
            shot = wait_for(showing, f"{program}'s rings on the screen", self.shows_within)
        except AssertionError as error:
            raise AssertionError(f"{error}: {'; '.join(last) or 'its colours are not all there'}") from None
        colours = shot.colours(*self.picture_area(shot))
        strange = [c for c in colours if not allowed(c)]
        self.assertFalse(strange, f"{program} shows colours it cannot make: {strange[:5]}")
        return shot

    def assert_rings_everywhere(self, program, shot):
        """Every 160 x 160 tile of the picture holds more than one colour: no ring is lost."""
        left, top, _, _ = self.picture_area(shot)
        for ty in range(0, self.picture[1], 160):
            for tx in range(0, self.picture[0], 160):
                tile = shot.colours(left + tx, top + ty, left + tx + 160, top + ty + 160)
                self.assertGreater(len(tile), 1, f"{program}: tile at ({tx}, {ty}) is flat")

    def assert_animates(self, program):
        """Frames presented, each a new picture; after a return, proof that SDL has passed the
        focus on."""
        wait_for_frames(self.x.screenshot, f"{program} to animate")

    def assert_full_screen_again(self, program, window):
        """After a return: the demo's mode, its window in front covering the screen, its rings
        all there, and the animation going on."""
        wait_for(lambda: self.x.mode() == MODE, "the demo's mode again")
        wait_for(lambda: self.x.active_window_name() == TITLE, "the demo in front again")
        # The window manager may still be moving the window there as the demo takes the focus.
        wait_for(lambda: self.x.geometry(window) == ((0, 0), MODE), "the demo's window over the whole screen again")
        self.assert_animates(program)
        shot = self.assert_shows(program)
        if program != "blend_quad":  # its corners are black by design
            self.assert_rings_everywhere(program, shot)

    def assert_letterboxed(self, program, shot):
        """The picture in the middle of the desktop's own mode (assert_shows has seen black all
        around it)."""
        self.assertEqual((shot.width, shot.height), DESKTOP, program)

    def assert_desktop_back(self, within=5.0):
        wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's own mode", within)
        wait_for(lambda: not self.x.windows(title_pattern()), "the demo's window to go")
        wait_for(self.x.pointer_visible, "the pointer to show again")
        wait_for(lambda: not mode_guards(self.x.env["DISPLAY"]), "the mode guard to go", 1.0)


def built_with_address_sanitizer(program):
    with open(os.path.join(BIN, program), "rb") as binary:
        return b"__asan_init" in binary.read()


def loaded_gl(pid):
    """Whether the process has loaded OpenGL's window-system library, as only the GL renderer
    makes it do on X11 (Mesa's driver itself may be preloaded, as under the sanitizers)."""
    with open(f"/proc/{pid}/maps") as maps:
        return "/libGLX" in maps.read()


def resident_bytes(pid):
    with open(f"/proc/{pid}/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    suite.main([sys.argv[0]] + UNITTEST_ARGUMENTS, verbosity=2)
