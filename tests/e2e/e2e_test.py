#!/usr/bin/env python3
"""The demos as a user meets them: the real binaries on X servers that this suite starts itself,
driven from outside through the window manager, the keyboard and signals, and checked by what
the screen, the display mode and the exit status show.

  e2e_test.py --bin BUILD/bin [unittest arguments, e.g. XorgDesktop or XvfbDesktop.test_...]

XorgDesktop runs Xorg's dummy driver, which switches modes (1024 x 768 desktop, 640 x 480 for
the demos), with openbox and an xterm to switch to; I3Desktop runs the same with i3, a tiling
window manager that never minimises a window; XmonadDesktop runs the same with xmonad, which
tiles the demo's window beside the xterm; XvfbDesktop runs Xvfb, whose single mode makes the
demos letterbox; WestonDesktop runs them on native Wayland, in weston nested in Xvfb; NoDisplay
runs with no display at all, and with one named where none can be. Where a desktop cannot be
started the suite skips (which test.sh counts as a failure unless MOIRE_MAY_SKIP names it),
except under CI=true, where it fails.
"""
import argparse
import ctypes
import itertools
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import suite  # noqa: E402

BIN = ""
TITLE = "Exampe by ro!k aka 'Pelmir Ostrand' in 2007"
DESKTOP = (1024, 768)
MODE = (640, 480)
OTHER_APP = "another application"
HOLD_SECONDS = 0.25  # long enough for several frames to read the key as held
# SDL passes an X focus change on only after 200 ms, and drops a focus loss that comes before
# its focus gain has been passed on; a user's switch that fast is not what these tests are about.
FOCUS_SETTLE_SECONDS = 0.5
SWITCHES = 50
SWITCHES_TO_SETTLE = 5  # the first returns may still grow the driver's pools
# Under AddressSanitizer resident memory is not watched (see below), so the many returns that
# the watch needs would only test again what the first few have.
SWITCHES_UNDER_ADDRESS_SANITIZER = 10
RESIDENT_GROWTH_ALLOWED = 8 << 20

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)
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


def wait_for(condition, what, timeout=5.0):
    """Polls until condition() is truthy and returns its value; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}")
        time.sleep(0.05)


def listener(address):
    """The process id of what listens on a Unix socket (a path, or an abstract name that starts
    with NUL), as this process's namespace sees it; None where nothing listens."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        try:
            connection.connect(address)
        except OSError:
            return None
        credentials = connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        return struct.unpack("3i", credentials)[0]


def assert_listens(process, address, what):
    """That the process started is the one that a client of `address` reaches: another test
    run's server (a container's, or one with a /tmp of its own) may answer on the same name."""
    found = listener(address)
    if found != process.pid:
        raise RuntimeError(f"{what} at {address!r} is process {found}, not the one started ({process.pid})")


def assert_alive(process, what, log):
    if process.poll() is not None:
        raise AssertionError(f"{what} has exited with status {process.returncode}; see {log}")


def read_display_number(reader, process, timeout=10.0):
    """The display number that an X server started with -displayfd writes once it listens."""
    text = b""
    deadline = time.monotonic() + timeout
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([reader], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(reader, 16) if ready else b""
        if not chunk:
            status = process.poll()
            raise RuntimeError("the X server gave no display number" +
                               (f" (exited with status {status})" if status is not None else f" in {timeout} s"))
        text += chunk
    return int(text)


class Screenshot:
    """A screen's pixels as rows of (red, green, blue)."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @classmethod
    def from_xwd(cls, data):
        """From xwd's output (ZPixmap, 24 or 32 bits per pixel)."""
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, colours = fields[14:17], fields[19]
        if bits_per_pixel not in (24, 32):
            raise ValueError(f"unexpected screenshot depth: {bits_per_pixel} bits per pixel")
        start = header_size + 12 * colours
        step, order = bits_per_pixel // 8, "little" if byte_order == 0 else "big"
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        rows = []
        for y in range(height):
            row = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
            rows.append([
                tuple((int.from_bytes(row[x : x + step], order) >> shift) & 255 for shift in shifts)
                for x in range(0, width * step, step)
            ])
        return cls(width, height, rows)

    @classmethod
    def from_ppm(cls, data):
        """From a binary PPM with 8 bits a channel, as pngtopnm writes it."""
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not header:
            raise ValueError(f"unexpected picture: {data[:20]}")
        width, height, pixels = int(header[1]), int(header[2]), data[header.end():]
        rows = [[tuple(pixels[at : at + 3]) for at in range(y * width * 3, (y + 1) * width * 3, 3)]
                for y in range(height)]
        return cls(width, height, rows)

    def colours(self, left=0, top=0, right=None, bottom=None):
        right, bottom = right or self.width, bottom or self.height
        return {c for row in self.rows[top:bottom] for c in row[left:right]}


def pointer_visible(number):
    """Whether the cursor that the X server :number shows now has any pixel that is not
    transparent."""
    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong))]
    xlib, xfixes = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(f":{number}".encode())
    try:
        image = xfixes.XFixesGetCursorImage(display)
        cursor = image.contents
        visible = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        xlib.XFree(image)
        return visible
    finally:
        xlib.XCloseDisplay(display)


class XSession:
    """An X server of its own with a window manager, openbox or i3 (with the suite's own config),
    and an xterm to switch to (it takes the focus, unlike xclock, and ignores Escape, unlike
    xlogo); or a bare one, with none of these, to nest a Wayland compositor in. The server picks
    its own display number (-displayfd), known once start() has returned; every call first
    checks that it is still running, so that nothing talks to a server of another run that
    took its number."""

    def __init__(self, server, window_manager="openbox"):
        self.server = server
        self.window_manager = window_manager
        self.processes = []
        self.dir = tempfile.mkdtemp(prefix="moire-e2e-")
        self.number = None
        self.x_server = None
        self.i3_socket = None
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def start(self):
        if self.server == "xorg":
            command = ["Xorg", "-noreset", "-nolisten", "tcp", "-config", os.path.join(HERE, "xorg-dummy.conf"),
                       "-logfile", os.path.join(self.dir, "xorg.log")]
        else:
            command = ["Xvfb", "-screen", "0", "%dx%dx24" % DESKTOP, "-nolisten", "tcp"]
        if not shutil.which(command[0]):
            raise RuntimeError(f"{command[0]} is not installed")
        reader, writer = os.pipe()
        try:
            self.x_server = self.spawn(command + ["-displayfd", str(writer)], pass_fds=(writer,))
            os.close(writer)
            self.number = read_display_number(reader, self.x_server)
        finally:
            os.close(reader)
        self.env["DISPLAY"] = f":{self.number}"
        # Xlib tries the abstract socket first, then the file.
        for address in (f"\0/tmp/.X11-unix/X{self.number}", f"/tmp/.X11-unix/X{self.number}"):
            assert_listens(self.x_server, address, f"the X server :{self.number}")
        self.call("xset", "r", "off")
        if not self.window_manager:
            return
        # openbox and i3 run a command of ours once they manage windows.
        ready = os.path.join(self.dir, "window-manager-ready")
        if self.window_manager == "i3":
            # i3 makes its IPC socket, and its directory, under XDG_RUNTIME_DIR (/tmp otherwise).
            runtime = os.path.join(self.dir, "i3-runtime")
            os.mkdir(runtime, 0o700)
            i3 = self.spawn(["i3", "-c", os.path.join(HERE, "i3.conf")],
                            env=dict(self.env, MOIRE_E2E_READY=ready, XDG_RUNTIME_DIR=runtime))
            wait_for(lambda: os.path.exists(ready), self.window_manager)
            self.i3_socket = os.path.join(runtime, "i3", f"ipc-socket.{i3.pid}")
            assert_listens(i3, self.i3_socket, "i3's IPC socket")
        elif self.window_manager == "xmonad":
            # xmonad with no configuration of its own (its state goes to this session's folder)
            # says nothing when it is ready: the xterm tiled to the whole screen shows it.
            self.spawn(["xmonad"], env=dict(self.env, HOME=self.dir))
        else:
            self.spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"])
            wait_for(lambda: os.path.exists(ready), self.window_manager)
        self.spawn(["xterm", "-geometry", "40x10+20+20", "-title", OTHER_APP, "-e", "sleep", "100000"])
        wait_for(lambda: self.windows(OTHER_APP), OTHER_APP)
        if self.window_manager == "xmonad":
            wait_for(lambda: self.geometry(self.windows(OTHER_APP)[0])[1][0] > DESKTOP[0] // 2, "xmonad")

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def spawn(self, command, **options):
        streams = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        process = subprocess.Popen(command, **{"env": self.env, **streams, **options})
        self.processes.append(process)
        return process

    def assert_alive(self):
        assert_alive(self.x_server, f"the X server :{self.number}", self.dir)

    def call(self, *command):
        self.assert_alive()
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=20)

    def windows(self, name):
        found = self.call("xdotool", "search", "--onlyvisible", "--name", name)
        return found.stdout.split() if found.returncode == 0 else []

    def geometry(self, window):
        """A window's position and size, as xdotool reports them."""
        found = dict(line.split("=") for line in self.call("xdotool", "getwindowgeometry", "--shell", window).stdout.split())
        return (int(found["X"]), int(found["Y"])), (int(found["WIDTH"]), int(found["HEIGHT"]))

    def pointer(self):
        location = self.call("xdotool", "getmouselocation", "--shell").stdout
        found = dict(line.split("=") for line in location.split())
        return int(found["X"]), int(found["Y"])

    def i3(self, command):
        result = self.call("i3-msg", "-s", self.i3_socket, command)
        if result.returncode != 0 or '"success":false' in result.stdout:
            raise AssertionError(f"i3-msg {command}: {result.stdout}{result.stderr}")

    def i3_focused(self):
        """The name of what i3 has focused: a window's title, or an empty workspace's name."""
        nodes = [json.loads(self.call("i3-msg", "-s", self.i3_socket, "-t", "get_tree").stdout)]
        while nodes:
            node = nodes.pop()
            if node.get("focused"):
                return node.get("name")
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def mode(self):
        for line in self.call("xrandr", "--current").stdout.splitlines():
            if line.startswith("Screen 0:"):
                current = line.split("current")[1].split(",")[0]
                width, height = current.split("x")
                return int(width), int(height)
        return None

    def screenshot(self):
        self.assert_alive()
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                              timeout=20, check=True).stdout
        return Screenshot.from_xwd(data)

    def active_window_name(self):
        # xmonad, left as it comes, names no active window: the input focus tells.
        which = "getwindowfocus" if self.window_manager == "xmonad" else "getactivewindow"
        return self.call("xdotool", which, "getwindowname").stdout.strip()

    def hold(self, key):
        self.call("xdotool", "keydown", key)
        time.sleep(HOLD_SECONDS)
        self.call("xdotool", "keyup", key)

    def key_binding(self, modifier, key):
        """A window manager's key binding as a user presses it: the modifier held a while."""
        self.call("xdotool", "keydown", modifier, "key", key)
        time.sleep(HOLD_SECONDS)
        self.call("xdotool", "keyup", modifier)

    def alt_tab(self):
        # openbox cycles on Tab and switches when Alt goes up: give it each step on its own.
        for step in (("keydown", "alt"), ("key", "Tab"), ("keyup", "alt")):
            self.call("xdotool", *step)
            time.sleep(0.1)

    def pointer_visible(self):
        self.assert_alive()
        return pointer_visible(self.number)


class WestonSession:
    """weston nested in a bare Xvfb through its x11 back end, which gives it a seat: its headless
    back end has none, and SDL 2.26 crashes on start-up there. --debug lets weston-screenshooter
    read the output; weston's protocol log shows what the demo asks of the compositor."""

    SOCKET = "moire-e2e"

    def __init__(self):
        self.x = XSession("xvfb", window_manager=None)
        self.weston = None
        self.runtime = os.path.join(self.x.dir, "runtime")
        self.log = os.path.join(self.x.dir, "weston.log")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.SOCKET, SDL_VIDEODRIVER="wayland")
        # Under the sanitizers: SDL 2.26's Wayland driver drops its displays at quit without freeing
        # their names and mode lists, and libdecor's plugin keeps its fonts, with stacks that end in
        # those libraries, so no suppression could tell them from a leak of ours. The same platform
        # code runs leak-checked on the X desktops.
        if "ASAN_OPTIONS" in self.env:
            self.env["ASAN_OPTIONS"] += ":detect_leaks=0"

    def start(self):
        self.x.start()
        if not shutil.which("weston"):
            raise RuntimeError("weston is not installed")
        os.mkdir(self.runtime, 0o700)
        self.weston = self.x.spawn(["weston", "--backend=x11-backend.so", "--use-pixman", "--debug", "--no-config",
                      "--width=%d" % DESKTOP[0], "--height=%d" % DESKTOP[1], "--idle-time=0",
                      f"--socket={self.SOCKET}", f"--log={self.log}", "--logger-scopes=log,proto"],
                     env=dict(self.x.env, XDG_RUNTIME_DIR=self.runtime))
        try:
            wait_for(self.take_screenshot, "weston's first screenshot", 10)
        except AssertionError:
            raise RuntimeError(f"weston did not start; see {self.log}")
        assert_listens(self.weston, os.path.join(self.runtime, self.SOCKET), "weston's socket")

    def stop(self):
        self.x.stop()

    def spawn(self, command, **options):
        return self.x.spawn(command, **{"env": self.env, **options})

    def call(self, *command):
        return self.x.call(*command)

    def hold(self, key):
        self.x.hold(key)

    def take_screenshot(self):
        """The output's pixels, or None while weston cannot give them yet."""
        assert_alive(self.weston, "weston", self.log)
        shots = tempfile.mkdtemp(dir=self.x.dir)
        try:
            taken = subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, capture_output=True,
                                   timeout=20)
            names = os.listdir(shots)
            if taken.returncode != 0 or len(names) != 1:
                return None
            # weston leaves black pixels fully transparent; pngtopnm drops the alpha channel.
            picture = subprocess.run(["pngtopnm", os.path.join(shots, names[0])], capture_output=True,
                                     timeout=20, check=True).stdout
            return Screenshot.from_ppm(picture)
        finally:
            shutil.rmtree(shots, ignore_errors=True)

    def screenshot(self):
        return wait_for(self.take_screenshot, "a screenshot from weston")

    def requests(self):
        """Every xdg_toplevel request that weston has received, as (name, arguments)."""
        pattern = re.compile(r"\brq xdg_toplevel@\d+\.(\w+)\((.*)\)$")
        with open(self.log, errors="replace") as log:
            return [found.groups() for found in map(pattern.search, log) if found]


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
    picture = MODE  # the screen area that holds the demo's picture once it runs

    @classmethod
    def session(cls):
        return XSession(cls.server, cls.window_manager)

    @classmethod
    def setUpClass(cls):
        cls.x = cls.session()
        try:
            cls.x.start()
        except (RuntimeError, OSError, AssertionError) as error:
            cls.x.stop()
            if os.environ.get("CI") == "true":
                raise
            raise unittest.SkipTest(f"cannot start {cls.server}: {error}")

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
        window = wait_for(lambda: self.x.windows("^Exampe by"), f"{program}'s window")[0]
        wait_for(lambda: self.x.mode() == self.expected_mode(), f"{program}'s display mode")
        wait_for(lambda: self.x.active_window_name() == TITLE, f"{program} in front")
        time.sleep(FOCUS_SETTLE_SECONDS)
        if renderer:
            self.assertEqual(loaded_gl(demo.pid), renderer == "gl", f"{program} on {renderer}")
        return demo, window

    def expected_mode(self):
        return DESKTOP

    def kill(self, demo):
        """Ends a demo that a failed test left running, and puts the desktop's mode back."""
        if demo.poll() is None:
            demo.terminate()
            try:
                demo.wait(3)
            except subprocess.TimeoutExpired:
                demo.kill()
                demo.wait()
            self.x.call("xrandr", "-s", "%dx%d" % DESKTOP)

    def exited(self, demo, status, within=1.0):
        started = time.monotonic()
        wait_for(lambda: demo.poll() is not None, "the demo to exit", within)
        self.assertEqual(demo.returncode, status, demo.stderr.read().decode())
        return time.monotonic() - started

    def picture_area(self, shot):
        left = (shot.width - self.picture[0]) // 2
        top = (shot.height - self.picture[1]) // 2
        return left, top, left + self.picture[0], top + self.picture[1]

    def assert_shows(self, program):
        """Waits for the demo's rings to be on the screen, then checks every colour there."""
        allowed, wanted = PROGRAMS[program]

        def showing():
            shot = self.x.screenshot()
            return shot if wanted <= shot.colours(*self.picture_area(shot)) else None

        shot = wait_for(showing, f"{program}'s rings on the screen")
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
        first = self.x.screenshot()
        wait_for(lambda: self.x.screenshot().rows != first.rows, f"{program} to animate", 3)

    def assert_full_screen_again(self, program, window):
        """After a return: the demo's mode, its window in front covering the screen, its rings
        all there, and the animation going on."""
        wait_for(lambda: self.x.mode() == MODE, "the demo's mode again")
        wait_for(lambda: self.x.active_window_name() == TITLE, "the demo in front again")
        time.sleep(FOCUS_SETTLE_SECONDS)
        geometry = self.x.call("xdotool", "getwindowgeometry", window).stdout
        self.assertIn("Position: 0,0", geometry)
        self.assertIn("Geometry: 640x480", geometry)
        self.assert_animates(program)
        shot = self.assert_shows(program)
        if program != "blend_quad":  # its corners are black by design
            self.assert_rings_everywhere(program, shot)

    def assert_letterboxed(self, program, shot):
        """The picture in the middle of the desktop's own mode, and black all around it."""
        self.assertEqual((shot.width, shot.height), DESKTOP)
        left, top, right, bottom = self.picture_area(shot)
        for border in ((0, 0, DESKTOP[0], top), (0, bottom, DESKTOP[0], DESKTOP[1]),
                       (0, 0, left, DESKTOP[1]), (right, 0, DESKTOP[0], DESKTOP[1])):
            self.assertEqual(shot.colours(*border), {BLACK}, f"{program}: border {border}")

    def assert_desktop_back(self, within=5.0):
        wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's own mode", within)
        wait_for(lambda: not self.x.windows("^Exampe by"), "the demo's window to go")
        wait_for(self.x.pointer_visible, "the pointer to show again")
        wait_for(lambda: not mode_guards(self.x.env["DISPLAY"]), "the mode guard to go", 1.0)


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
        time.sleep(0.5)
        self.assertIsNone(demo.poll(), "a close request ended the demo")
        self.assertEqual(self.x.windows("^Exampe by"), [window])
        self.assert_animates("keyed_mono")
        self.x.hold("Escape")
        self.exited(demo, 0)

    def test_switching_away_and_back(self):
        for program, renderer in ((p, r) for p in PROGRAMS for r in RENDERERS):
            with self.subTest(program=program, renderer=renderer):
                demo, window = self.start(program, renderer)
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
            self.exited(demo, 0, within=5.0)
        finally:
            self.x.call("xdotool", "keyup", "Escape")
        self.assert_desktop_back()

    def test_every_end_gives_the_desktop_its_mode_back(self):
        for (ending, (end, status)), renderer in itertools.product(ENDINGS.items(), RENDERERS):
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
                time.sleep(0.5)
                self.assertIsNone(demo.poll(), "a hang-up ended the demo under nohup")
                self.assertEqual(self.x.mode(), MODE)
                self.assert_animates("keyed_mono")
                self.x.hold("Escape")
                self.exited(demo, 0)
                self.assert_desktop_back()

    def test_a_desktop_changed_while_the_demo_was_away_is_left_alone(self):
        changed = (800, 600)
        self.addCleanup(self.x.call, "xrandr", "-s", "%dx%d" % DESKTOP)
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo, _ = self.start("keyed_mono", renderer)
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
        resident = []
        for switch in range(1, (SWITCHES_UNDER_ADDRESS_SANITIZER if sanitized else SWITCHES) + 1):
            self.x.alt_tab()
            wait_for(lambda: self.x.active_window_name() == OTHER_APP, f"the other application in front ({switch})")
            wait_for(lambda: self.x.mode() == DESKTOP, f"the desktop's mode while away ({switch})")
            self.x.alt_tab()
            wait_for(lambda: self.x.mode() == MODE, f"the demo's mode again ({switch})")
            wait_for(lambda: self.x.active_window_name() == TITLE, f"the demo in front again ({switch})")
            time.sleep(FOCUS_SETTLE_SECONDS)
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
        ('[title="^another application$"] focus', '[title="^Exampe by"] focus', OTHER_APP),
    "another workspace": ("workspace 2", "workspace 1", "2"),
}
# Where the user left the pointer over the demo: near a corner, outside the middle of the screen
# where i3 floats the demo's window once it leaves the full screen. SDL, leaving the mode, would
# carry the pointer from there into that window, and focus-follows-mouse hand it the focus back.
POINTER_SPOT = (20, 20)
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
                for _ in range(2):
                    self.x.key_binding("alt", "j")
                    wait_for(lambda: self.x.active_window_name() == OTHER_APP, "the other application in front")
                    wait_for(lambda: self.x.mode() == DESKTOP, "the desktop's mode while away")
                    time.sleep(FOCUS_SETTLE_SECONDS)
                    self.x.key_binding("alt", "k")
                    wait_for(lambda: self.x.mode() == MODE, "the demo's mode again")
                    wait_for(lambda: self.x.active_window_name() == TITLE, "the demo in front again")
                    time.sleep(FOCUS_SETTLE_SECONDS)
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    BIN = os.path.abspath(options.bin)
    suite.main([sys.argv[0]] + rest, verbosity=2)
