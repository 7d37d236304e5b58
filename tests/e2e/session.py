"""Desktops of the tests' own: X servers (Xorg's dummy driver, which switches modes, and Xvfb), each
on a display that it picks itself (-displayfd), with a window manager (openbox, i3, xmonad, dwm,
bspwm) or none;
Wayland compositors (weston nested in Xvfb, sway's headless back end, KWin's virtual one, mutter
nested in Xvfb); their screenshots, keys and windows as the tests see them; and the checks that
the sockets talked to belong to the processes started, so that two runs at once keep to their own.
Every suite under tests/e2e/ and the wine desktop (tests/wine/desktop.py) starts its desktops here.
"""
import array
import ctypes
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

DESKTOP = (1024, 768)  # the X servers' own mode (Xvfb's only one, unless asked for another), and weston's output
OTHER_APP = "another application"  # the xterm's title, the window to switch to on X
HOLD_SECONDS = 0.25  # long enough for several frames to read the key as held

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)

# The output of sway's and KWin's sessions, and weston-terminal's app_id there.
OUTPUT = (1920, 1080)
TERMINAL_APP_ID = "org.freedesktop.weston.wayland-terminal"
USER = 65534  # nobody, whom sway's headless back end needs in place of root
KEY_HOLD_MS = 250
# GL on llvmpipe at 1920 x 1080 wants more than two cores: on a small machine a demo's first
# frames, and the compositor's, come slowly.
SLOW_SECONDS = 15.0


def start_or_skip(session, what):
    """Starts a desktop session for a test class. One that cannot start skips the class, saying
    `what` could not be had, except under CI=true, where it fails."""
    try:
        session.start()
    except (RuntimeError, OSError, AssertionError) as error:
        session.stop()
        if os.environ.get("CI") == "true":
            raise
        raise unittest.SkipTest(f"{what}: {error}")


def end(process, grace=5.0):
    """Ends a process started here, if it still runs: SIGTERM, then SIGKILL where it has not gone
    within `grace` seconds; reaped either way. Whether it was still running."""
    if process.poll() is not None:
        return False
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return True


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


def wait_for_frames(screenshot, what, timeout=3.0):
    """That the screen changes, and changes again: frames presented, not only a window mapped
    and drawn once. `screenshot` takes one."""
    for change in ("", " again"):
        first = screenshot()
        wait_for(lambda: screenshot().rows != first.rows, f"{what}{change}", timeout)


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
        if all(mask == 255 << shift and shift % 8 == 0 for mask, shift in zip(masks, shifts)):
            # Each channel a byte of its own, as X servers give them: sliced out, not shifted.
            offsets = [shift // 8 if order == "little" else step - 1 - shift // 8 for shift in shifts]
            rows = []
            for y in range(height):
                row = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
                rows.append(list(zip(*(row[offset::step] for offset in offsets))))
            return cls(width, height, rows)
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
        return cls.from_rows(int(header[1]), int(header[2]), data[header.end():], 3, (0, 1, 2))

    @classmethod
    def from_rows(cls, width, height, pixels, step, order):
        """From `step` bytes a pixel, with red, green, blue at the offsets `order`."""
        red, green, blue = order
        stride = width * step
        rows = []
        for y in range(height):
            line = pixels[y * stride:(y + 1) * stride]
            rows.append(list(zip(line[red::step], line[green::step], line[blue::step])))
        return cls(width, height, rows)

    def centre(self, size):
        """The rectangle of that size in the middle, as (left, top, right, bottom)."""
        left, top = (self.width - size[0]) // 2, (self.height - size[1]) // 2
        return left, top, left + size[0], top + size[1]

    def placement_faults(self, rectangle, scale=1):
        """What shows that this is not a picture drawn at `scale` into `rectangle` (left, top,
        right, bottom) with black all around: lit pixels outside it, an edge of it with nothing
        lit (the picture moved or drawn smaller), a scale x scale block of more than one colour.
        Empty where it is one."""
        left, top, right, bottom = rectangle
        black = [BLACK] * self.width
        faults = []
        lit = sum(1 for y, row in enumerate(self.rows)
                  if (row != black if not top <= y < bottom else
                      row[:left] != black[:left] or row[right:] != black[right:]))
        if lit:
            faults.append(f"{lit} rows with pixels lit outside {rectangle}")
        edges = {"top": self.rows[top][left:right], "bottom": self.rows[bottom - 1][left:right],
                 "left": [row[left] for row in self.rows[top:bottom]],
                 "right": [row[right - 1] for row in self.rows[top:bottom]]}
        faults += [f"nothing lit along the {edge} edge of {rectangle}" for edge, line in edges.items()
                   if line == black[:len(line)]]
        for y in range(top, bottom, scale):
            line = self.rows[y][left:right]
            if any(self.rows[y + k][left:right] != line for k in range(1, scale)) or \
                    any(line[k::scale] != line[::scale] for k in range(1, scale)):
                faults.append(f"the {scale} x {scale} blocks from row {y} are not one pixel each")
                break
        return faults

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
    if not display:
        raise AssertionError(f"cannot open the X display :{number} to read its cursor")
    try:
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            raise AssertionError(f"the X display :{number} gave no cursor image")
        cursor = image.contents
        visible = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        xlib.XFree(image)
        return visible
    finally:
        xlib.XCloseDisplay(display)


class XSession:
    """An X server of its own with a window manager, openbox, i3 (with one of the suite's
    configs, `i3_config`), xmonad, dwm or bspwm, and an xterm to switch to (it takes the focus,
    unlike xclock, and ignores Escape, unlike xlogo); or a bare one, with none of these, to nest
    a Wayland compositor in. Xvfb's one mode is `screen`; Xorg's modes are its config's. The
    server picks its own display number (-displayfd), known once start() has returned; every
    call first checks that it is still running, so that nothing talks to a server of another
    run that took its number. `other_app` False leaves out the xterm; `detach` starts every
    process in a session of its own, to outlive the process that started it (a ctest
    fixture's)."""

    def __init__(self, server, window_manager="openbox", other_app=True, detach=False, screen=DESKTOP,
                 i3_config="i3.conf"):
        self.server = server
        self.window_manager = window_manager
        self.other_app = other_app
        self.detach = detach
        self.screen = screen
        self.i3_config = i3_config
        self.processes = []
        self.dir = tempfile.mkdtemp(prefix="moire-e2e-")
        self.number = None
        self.x_server = None
        self.i3_socket = None
        self.other = None  # the xterm's window, once it shows
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def start(self):
        if self.server == "xorg":
            command = ["Xorg", "-noreset", "-nolisten", "tcp", "-config", os.path.join(HERE, "xorg-dummy.conf"),
                       "-logfile", os.path.join(self.dir, "xorg.log")]
        else:
            command = ["Xvfb", "-screen", "0", "%dx%dx24" % self.screen, "-nolisten", "tcp"]
        for program in filter(None, (command[0], self.window_manager)):
            if not shutil.which(program):
                raise RuntimeError(f"{program} is not installed")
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
        # openbox, i3 and bspwm run a command of ours once they manage windows.
        ready = os.path.join(self.dir, "window-manager-ready")
        if self.window_manager == "i3":
            # i3 makes its IPC socket, and its directory, under XDG_RUNTIME_DIR (/tmp otherwise).
            runtime = os.path.join(self.dir, "i3-runtime")
            os.mkdir(runtime, 0o700)
            i3 = self.spawn(["i3", "-c", os.path.join(HERE, self.i3_config)],
                            env=dict(self.env, MOIRE_E2E_READY=ready, XDG_RUNTIME_DIR=runtime))
            wait_for(lambda: os.path.exists(ready), self.window_manager)
            self.i3_socket = os.path.join(runtime, "i3", f"ipc-socket.{i3.pid}")
            assert_listens(i3, self.i3_socket, "i3's IPC socket")
        elif self.window_manager == "xmonad":
            # xmonad with no configuration of its own (its state goes to this session's folder)
            # says nothing when it is ready: the xterm tiled to the whole screen shows it.
            self.spawn(["xmonad"], env=dict(self.env, HOME=self.dir))
        elif self.window_manager == "bspwm":
            # bspwm's configuration is a script; bspc finds bspwm by the socket named in the
            # environment.
            self.env["BSPWM_SOCKET"] = os.path.join(self.dir, "bspwm-socket")
            config = os.path.join(self.dir, "bspwmrc")
            with open(config, "w") as rc:
                rc.write(f'#!/bin/sh\nbspc monitor -d one two\ntouch "{ready}"\n')
            os.chmod(config, 0o755)
            self.spawn(["bspwm", "-c", config])
            wait_for(lambda: os.path.exists(ready), self.window_manager)
        elif self.window_manager == "dwm":
            # dwm has no configuration outside its build; it names itself on the root window
            # once it manages windows.
            self.spawn(["dwm"])
            wait_for(lambda: "window id" in self.call("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
                     self.window_manager)
        else:
            self.spawn(["openbox", "--sm-disable", "--startup", f"touch {ready}"])
            wait_for(lambda: os.path.exists(ready), self.window_manager)
        if not self.other_app:
            return
        self.spawn(["xterm", "-geometry", "40x10+20+20", "-title", OTHER_APP, "-e", "sleep", "100000"])
        # Known from now on: a window manager may unmap it while another window has the screen.
        self.other = wait_for(lambda: self.windows(OTHER_APP), OTHER_APP)[0]
        if self.window_manager == "xmonad":
            wait_for(lambda: self.geometry(self.other)[1][0] > self.screen[0] // 2, "xmonad")
        elif self.window_manager == "dwm":
            # dwm keeps the focus on a full-screen window, so the xterm goes to a tag of its own
            # (Alt+Shift+2 sends the focused window there), where dwm moves it off the screen.
            self.call("xdotool", "key", "alt+shift+2")
            wait_for(lambda: self.geometry(self.other)[0][0] < 0, f"{OTHER_APP} on dwm's tag 2")

    def stop(self):
        for process in reversed(self.processes):
            end(process)
        shutil.rmtree(self.dir, ignore_errors=True)

    def spawn(self, command, **options):
        streams = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        process = subprocess.Popen(command, **{"env": self.env, "start_new_session": self.detach, **streams,
                                               **options})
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

    def switch(self, window, tag):
        """Gives the focus to a window as the tiling window manager's key bindings do: i3's and
        bspwm's focus commands name the window, dwm's Alt and a number go to the tag that holds
        it (the xterm's is 2, every other window's 1)."""
        if self.window_manager == "i3":
            self.i3(f"[id={int(window)}] focus")
        elif self.window_manager == "bspwm":
            result = self.call("bspc", "node", hex(int(window)), "-f")
            if result.returncode != 0:
                raise AssertionError(f"bspc node {window} -f: {result.stderr}")
        elif self.window_manager == "dwm":
            self.call("xdotool", "key", "alt+%d" % tag)
        else:
            raise ValueError(f"no switch by window or tag on {self.window_manager}")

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

    def window_manager_round_trip(self):
        """Returns once the window manager has handled every request sent before: it puts the
        other application's window below the others, which changes nothing that shows, and takes
        it back, in the order asked."""
        for change, wanted in (("add", True), ("remove", False)):
            self.call("wmctrl", "-r", OTHER_APP, "-b", f"{change},below")
            wait_for(lambda: ("_NET_WM_STATE_BELOW" in self.call("xprop", "-name", OTHER_APP, "_NET_WM_STATE").stdout)
                     == wanted, f"the window manager to {change} the state 'below'")

    def alt_tab(self):
        """openbox cycles on Tab while Alt is down, and switches when Alt goes up: Alt goes up
        once its cycling popup shows, and the switch is done once the popup has gone."""
        def cycling():
            return self.call("xdotool", "search", "--onlyvisible", "--classname", "OPENBOX_FOCUS_CYCLE_POPUP").stdout

        self.call("xdotool", "keydown", "alt", "key", "Tab")
        wait_for(cycling, "openbox to cycle through the windows")
        self.call("xdotool", "keyup", "alt")
        wait_for(lambda: not cycling(), "openbox to switch")

    def pointer_visible(self):
        self.assert_alive()
        return pointer_visible(self.number)


def wayland_environment(**settings):
    """The environment of a Wayland session's programs: this one's without its displays, bus and
    sway socket, SDL on its Wayland driver, and `settings`. Under the sanitizers without the leak
    check: SDL 2.26's Wayland driver drops its displays at quit without freeing their names and
    mode lists, and libdecor's plugin keeps its fonts, with stacks that end in those libraries, so
    no suppression could tell them from a leak of ours. The same platform code runs leak-checked
    on the X desktops."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK")}
    env.update(SDL_VIDEODRIVER="wayland", **settings)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env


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
        self.env = wayland_environment(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.SOCKET)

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
        return weston_screenshot(self.env, self.x.dir)

    def screenshot(self):
        return wait_for(self.take_screenshot, "a screenshot from weston")

    def requests(self):
        """Every xdg_toplevel request that weston has received, as (name, arguments)."""
        pattern = re.compile(r"\brq xdg_toplevel@\d+\.(\w+)\((.*)\)$")
        with open(self.log, errors="replace") as log:
            return [found.groups() for found in map(pattern.search, log) if found]


def weston_screenshot(env, folder):
    """The pixels of the outputs of the weston that `env` names, in device pixels, from its
    screenshooter (weston started with --debug), or None while weston cannot give them yet."""
    shots = tempfile.mkdtemp(dir=folder)
    try:
        taken = subprocess.run(["weston-screenshooter"], cwd=shots, env=env, capture_output=True, timeout=20)
        names = os.listdir(shots)
        if taken.returncode != 0 or len(names) != 1:
            return None
        # weston leaves black pixels fully transparent; pngtopnm drops the alpha channel.
        picture = subprocess.run(["pngtopnm", os.path.join(shots, names[0])], capture_output=True,
                                 timeout=20, check=True).stdout
        return Screenshot.from_ppm(picture)
    finally:
        shutil.rmtree(shots, ignore_errors=True)


def group_alive(group):
    """Whether any process of the group is left that is not a zombie."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


class WaylandSession:
    """A compositor of its own, in a directory of its own, with weston-terminal as the other
    window to switch to."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="moire-wayland-")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "runtime")
        self.processes = []
        self.groups = []  # process groups of their own, by leader
        self.env = wayland_environment(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime)

    def stop(self):
        # A process group of its own goes as a whole: dbus-run-session leaves its children behind.
        for group in self.groups:
            for sent in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(group, sent)
                    wait_for(lambda: not group_alive(group), f"process group {group} to end")
                    break
                except (ProcessLookupError, AssertionError):
                    continue
        for process in reversed(self.processes):
            end(process)
        shutil.rmtree(self.dir, ignore_errors=True)

    def prefix(self):
        return []

    def spawn(self, command, **options):
        streams = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        process = subprocess.Popen(self.prefix() + command, **{"env": self.env, **streams, **options})
        self.processes.append(process)
        return process

    def call(self, *command):
        return subprocess.run(self.prefix() + list(command), env=self.env, capture_output=True, timeout=20)

    def wait_for_socket(self, what, log):
        try:
            return wait_for(lambda: next((name for name in os.listdir(self.runtime)
                                          if re.fullmatch(r"(wayland-\d+|moire-kwin)", name)), None), what, 10)
        except AssertionError:
            with open(log, errors="replace") as found:
                raise RuntimeError(f"{what} did not start: {found.read()[-2000:]}")

    def open_other_window(self):
        self.spawn(["weston-terminal"])


class SwaySession(WaylandSession):
    """`keyboard`: the seat has one from the start, for the whole run; `output`: more of sway's
    settings for the output (its scale, say); `outputs`: in place of that one output, sway's
    settings for each of the headless outputs, by name."""

    def __init__(self, keyboard=True, output="", outputs=None):
        super().__init__()
        self.keyboard = keyboard
        self.outputs = outputs or {"HEADLESS-1": "resolution %dx%d %s" % (*OUTPUT, output)}

    def start(self):
        for tool in ("sway", "swaymsg", "grim", "wtype", "setpriv", "weston-terminal"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, USER, USER)
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as out:
            out.write("xwayland disable\n")
            for name, settings in self.outputs.items():
                out.write(f"output {name} {settings}\n")
        os.chmod(config, 0o644)
        log = os.path.join(self.dir, "sway.log")
        self.env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                        WLR_HEADLESS_OUTPUTS=str(len(self.outputs)))
        with open(log, "w") as out:
            self.compositor = self.spawn(["sway", "-c", config], stderr=out)
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("sway", log)
        self.env["SWAYSOCK"] = wait_for(lambda: next((os.path.join(self.runtime, name)
                                                     for name in os.listdir(self.runtime)
                                                     if name.startswith("sway-ipc.")), None), "sway's IPC socket")
        wait_for(lambda: self.call("swaymsg", "-t", "get_version").returncode == 0, "sway to answer")
        # The seat's one keyboard, for the whole run, so that keys typed later find it there.
        if self.keyboard:
            self.plug_in_keyboard()
        self.open_other_window()
        wait_for(lambda: self.window(TERMINAL_APP_ID), "the other window")

    def plug_in_keyboard(self):
        """A virtual keyboard on the seat until the process returned ends."""
        keyboard = self.spawn(["wtype", "-s", "600000", "-k", "Shift_L"])
        wait_for(self.has_keyboard, "the keyboard")
        return keyboard

    def has_keyboard(self):
        return "keyboard" in self.call("swaymsg", "-t", "get_inputs").stdout.decode()

    def prefix(self):
        return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups"]

    def swaymsg(self, command):
        result = self.call("swaymsg", command)
        if result.returncode != 0 or b'"success": false' in result.stdout:
            raise AssertionError(f"swaymsg {command}: {result.stdout}{result.stderr}")

    def window(self, app_id):
        """The window of that app_id in sway's tree, or None."""
        nodes = [json.loads(self.call("swaymsg", "-t", "get_tree").stdout)]
        while nodes:
            node = nodes.pop()
            if node.get("app_id") == app_id:
                return node
            nodes += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def screenshot(self, output=None):
        """Every output, or the one named, in device pixels."""
        picture = self.call("grim", "-t", "ppm", *(("-o", output) if output else ()), "-").stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", picture)
        return Screenshot.from_rows(int(header[1]), int(header[2]), picture[header.end():], 3, (0, 1, 2))

    def hold(self, key):
        # The virtual keyboard that typed stays, as the seat's keyboard: see start().
        self.spawn(["wtype", "-P", key, "-s", str(KEY_HOLD_MS), "-p", key, "-s", "600000"])
        time.sleep(KEY_HOLD_MS / 1000 + 0.1)


class DBus:
    """Just enough of the D-Bus wire protocol to make one method call that passes a file
    descriptor, which none of the command-line clients here can."""

    def __init__(self, address):
        path = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))["path"]
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.socket.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        for request, answer in ((None, b"OK"), (b"NEGOTIATE_UNIX_FD\r\n", b"AGREE_UNIX_FD")):
            if request:
                self.socket.sendall(request)
            if not self.socket.recv(4096).startswith(answer):
                raise RuntimeError(f"the D-Bus session refused {request or 'authentication'}")
        self.socket.sendall(b"BEGIN\r\n")
        self.serial = 0
        self.call("/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "org.freedesktop.DBus")

    def close(self):
        self.socket.close()

    def call(self, path, interface, member, destination, signature="", body=b"", fds=()):
        self.serial += 1
        message = bytearray(b"l\1\0\1" + struct.pack("<II", len(body), self.serial) + b"\0\0\0\0")

        def align(n):
            message.extend(b"\0" * (-len(message) % n))

        fields = [(1, "o", path), (2, "s", interface), (3, "s", member), (6, "s", destination)]
        fields += [(8, "g", signature)] if signature else []
        fields += [(9, "u", len(fds))] if fds else []
        for code, kind, value in fields:
            align(8)
            message.extend(bytes([code, 1]) + kind.encode() + b"\0")
            if kind == "u":
                align(4)
                message.extend(struct.pack("<I", value))
            elif kind == "g":
                message.extend(bytes([len(value)]) + value.encode() + b"\0")
            else:
                align(4)
                message.extend(struct.pack("<I", len(value)) + value.encode() + b"\0")
        message[12:16] = struct.pack("<I", len(message) - 16)
        align(8)
        message.extend(body)
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        self.socket.sendmsg([bytes(message)], ancillary)


class KWinSession(WaylandSession):
    """KWin's virtual output of OUTPUT device pixels at `scale` (its size given in logical
    pixels); screenshots in device pixels."""
    SOCKET = "moire-kwin"

    def __init__(self, scale=1):
        super().__init__()
        self.scale = scale

    def start(self):
        binary = shutil.which("kwin_wayland")
        for tool in ("kwin_wayland", "dbus-run-session", "weston-terminal"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        os.mkdir(self.runtime, 0o700)
        # No animations: a window fading in or out would show colours that no demo makes.
        os.makedirs(os.path.join(self.dir, ".config"))
        with open(os.path.join(self.dir, ".config", "kdeglobals"), "w") as out:
            out.write("[KDE]\nAnimationDurationFactor=0\n")
        # kwin_wayland carries a file capability (CAP_SYS_RESOURCE), which a process that may not
        # gain it cannot exec; a copy without it runs all the same.
        copy = os.path.join(self.dir, "kwin_wayland")
        shutil.copy(binary, copy)
        bus = os.path.join(self.dir, "bus")
        log = os.path.join(self.dir, "kwin.log")
        environment = dict(self.env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", KWIN_COMPOSE="O2")
        with open(log, "w") as out:
            session = self.spawn(
                ["dbus-run-session", "--", "sh", "-c", f'echo "$DBUS_SESSION_BUS_ADDRESS" > {bus}; exec "$0" "$@"',
                 copy, "--virtual", "--width", str(round(OUTPUT[0] / self.scale)),
                 "--height", str(round(OUTPUT[1] / self.scale)), "--scale", str(self.scale),
                 "--socket", self.SOCKET],
                env=environment, stdout=out, stderr=out, start_new_session=True)
        self.groups.append(session.pid)
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("kwin_wayland", log)
        self.bus = wait_for(lambda: os.path.exists(bus) and open(bus).read().strip(), "KWin's D-Bus session")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        try:
            wait_for(self.take_screenshot, "KWin's first screenshot", 10)
        except AssertionError:
            with open(log, errors="replace") as found:
                raise RuntimeError(f"KWin gives no screenshots: {found.read()[-2000:]}")

    def take_screenshot(self):
        """The workspace's pixels, or None while KWin cannot give them yet."""
        read, write = os.pipe()
        data = []
        reader = threading.Thread(target=lambda: data.append(b"".join(iter(lambda: os.read(read, 1 << 20), b""))))
        reader.start()
        try:
            bus = DBus(self.bus)
            # CaptureWorkspace(options: {"native-resolution": true}, pipe: file descriptor 0 of
            # the message), the a{sv} with its entry aligned to 8 and the boolean to 4.
            key = b"native-resolution"
            entry = struct.pack("<I", len(key)) + key + b"\0" + b"\1b\0" + b"\0" * 3 + struct.pack("<I", 1)
            bus.call("/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace", "org.kde.KWin",
                     "a{sv}h", struct.pack("<I4x", len(entry)) + entry + struct.pack("<I", 0), (write,))
        except OSError:
            return None
        finally:
            os.close(write)
        reader.join(20)
        os.close(read)
        bus.close()
        width, height = OUTPUT
        if not data or len(data[0]) != width * height * 4:
            return None
        # QImage's 32-bit formats: blue, green, red, alpha in memory.
        return Screenshot.from_rows(width, height, data[0], 4, (2, 1, 0))

    def screenshot(self):
        return wait_for(self.take_screenshot, "a screenshot from KWin")


class MutterSession(WaylandSession):
    """mutter --nested --wayland in an Xvfb of its own; the demos reach it by Wayland alone."""

    def __init__(self):
        super().__init__()
        self.xvfb = XSession("xvfb", window_manager=None)
        self.window = None
        self.log = os.path.join(self.dir, "mutter.log")

    def start(self):
        for tool in ("mutter", "dbus-run-session", "xdotool", "xwd", "xwininfo"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        self.xvfb.start()
        os.mkdir(self.runtime, 0o700)
        with open(self.log, "w") as out:
            session = self.spawn(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11"],
                                 env=dict(self.env, DISPLAY=self.xvfb.env["DISPLAY"]), stdout=out, stderr=out,
                                 start_new_session=True)
        self.groups.append(session.pid)
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("mutter", self.log)
        self.window = wait_for(self.find_window, "mutter's window")
        self.xvfb.call("xdotool", "windowfocus", "--sync", self.window)

    def find_window(self):
        # mutter names its window by _NET_WM_NAME alone, which xdotool's search does not read.
        children = self.xvfb.call("xwininfo", "-root", "-children").stdout.splitlines()
        return next((line.split()[0] for line in children if '"mutter": ()' in line), None)

    def stop(self):
        super().stop()
        self.xvfb.stop()

    def call(self, *command):
        return self.xvfb.call(*command)

    def screenshot(self):
        """mutter's output, as its window shows it."""
        self.xvfb.assert_alive()
        data = subprocess.run(["xwd", "-id", self.window, "-silent"], env=self.xvfb.env, capture_output=True,
                              timeout=20, check=True).stdout
        return Screenshot.from_xwd(data)

    def hold(self, key):
        self.xvfb.hold(key)

    def move_pointer(self, x, y):
        self.xvfb.call("xdotool", "mousemove", "--window", self.window, str(x), str(y))
