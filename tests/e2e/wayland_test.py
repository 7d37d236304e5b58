#!/usr/bin/env python3
"""The demos on Wayland compositors other than weston, started here on virtual outputs of
1920 x 1080, where the picture shows at scale 2 in the middle, on both renderers.

  wayland_test.py --bin BUILD/bin [unittest arguments, e.g. SwayDesktop or KWinDesktop]

SwayDesktop runs sway's headless back end, which refuses root: sway, the demos and the other
window run as the unprivileged user nobody, with a runtime directory of their own. Screenshots
come from grim, keys from wtype's virtual keyboard; one keyboard stays for the whole run, since
SDL learns of the focus only from keyboard enter and leave. KWinDesktop runs kwin_wayland's
virtual back end in a D-Bus session of its own, with screenshots through its ScreenShot2
interface. Where a compositor cannot be started the suite skips, except under CI=true, where it
fails.
"""
import argparse
import array
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import e2e_test
import suite  # tests/, which e2e_test puts on the path
from e2e_test import BLACK, PROGRAMS, RENDERERS, TITLE, Desktop, Screenshot, wait_for

OUTPUT = (1920, 1080)
PICTURE = (1280, 960)  # 640 x 480 at scale 2
OTHER_APP = "org.freedesktop.weston.wayland-terminal"  # weston-terminal's app_id
USER = 65534  # nobody
KEY_HOLD_MS = 250
# GL on llvmpipe at 1920 x 1080 wants more than two cores: on a small machine the demo's first
# frames, and the compositor's, come slowly.
SLOW_SECONDS = 15.0
OUTPUT_SHOT = Screenshot(*OUTPUT, [])  # the output's size, for the picture's area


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


def screenshot_from_rows(width, height, pixels, step, order):
    """A Screenshot from `step` bytes a pixel, with red, green, blue at the offsets `order`."""
    red, green, blue = order
    stride = width * step
    rows = []
    for y in range(height):
        line = pixels[y * stride:(y + 1) * stride]
        rows.append(list(zip(line[red::step], line[green::step], line[blue::step])))
    return Screenshot(width, height, rows)


class WaylandSession:
    """A compositor of its own, in a directory of its own, with weston-terminal as the other
    window to switch to."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="moire-wayland-")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "runtime")
        self.processes = []
        self.groups = []  # process groups of their own, by leader
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK")}
        self.env.update(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime, SDL_VIDEODRIVER="wayland")
        # As on weston (see e2e_test.py): SDL 2.26's Wayland driver leaks at quit, in its own stacks.
        if "ASAN_OPTIONS" in self.env:
            self.env["ASAN_OPTIONS"] += ":detect_leaks=0"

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
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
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
    def start(self):
        for tool in ("sway", "swaymsg", "grim", "wtype", "setpriv", "weston-terminal"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is not installed")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, USER, USER)
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as out:
            out.write("output HEADLESS-1 resolution %dx%d\nxwayland disable\n" % OUTPUT)
        os.chmod(config, 0o644)
        log = os.path.join(self.dir, "sway.log")
        self.env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        with open(log, "w") as out:
            self.spawn(["sway", "-c", config], stderr=out)
        self.env["WAYLAND_DISPLAY"] = self.wait_for_socket("sway", log)
        self.env["SWAYSOCK"] = wait_for(lambda: next((os.path.join(self.runtime, name)
                                                     for name in os.listdir(self.runtime)
                                                     if name.startswith("sway-ipc.")), None), "sway's IPC socket")
        wait_for(lambda: self.call("swaymsg", "-t", "get_version").returncode == 0, "sway to answer")
        # The seat's one keyboard, for the whole run: a virtual keyboard that goes leaves the seat
        # without one, and SDL 2.26 crashes on its next start there.
        self.spawn(["wtype", "-s", "600000", "-k", "Shift_L"])
        wait_for(lambda: "keyboard" in self.call("swaymsg", "-t", "get_inputs").stdout.decode(), "the keyboard")
        self.open_other_window()
        wait_for(lambda: self.window(OTHER_APP), "the other window")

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

    def screenshot(self):
        picture = self.call("grim", "-t", "ppm", "-").stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", picture)
        return screenshot_from_rows(int(header[1]), int(header[2]), picture[header.end():], 3, (0, 1, 2))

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
    SOCKET = "moire-kwin"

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
                 copy, "--virtual", "--width", str(OUTPUT[0]), "--height", str(OUTPUT[1]), "--socket", self.SOCKET],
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
            # CaptureWorkspace(options: an empty a{sv}, pipe: file descriptor 0 of the message)
            bus.call("/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace", "org.kde.KWin",
                     "a{sv}h", struct.pack("<I4xI", 0, 0), (write,))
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
        return screenshot_from_rows(width, height, data[0], 4, (2, 1, 0))

    def screenshot(self):
        return wait_for(self.take_screenshot, "a screenshot from KWin")


class WaylandDesktop(Desktop):
    picture = PICTURE

    def start(self, program, renderer):
        demo = self.spawn_demo(program, renderer)
        self.assert_full_screen(program)
        return demo

    def assert_full_screen(self, program):
        """The picture at scale 2 in the middle of the output, black all around, and animating."""
        def borders(shot):
            left, top, right, bottom = self.picture_area(shot)
            return ((0, 0, OUTPUT[0], top), (0, bottom, OUTPUT[0], OUTPUT[1]),
                    (0, 0, left, OUTPUT[1]), (right, 0, OUTPUT[0], OUTPUT[1]))

        # The compositor may show the output without the demo's new buffer for a frame or two.
        wait_for(lambda: all(self.x.screenshot().colours(*border) == {BLACK} for border in borders(OUTPUT_SHOT)),
                 f"{program} covering the output", SLOW_SECONDS)
        shot = self.assert_shows(program)
        self.assertEqual((shot.width, shot.height), OUTPUT)
        for border in borders(shot):
            self.assertEqual(shot.colours(*border), {BLACK}, f"{program}: border {border}")
        # Every block of 2 x 2 output pixels is one screen pixel: not stretched, not blurred.
        left, top, right, _ = self.picture_area(shot)
        for y in range(top, top + 40, 2):
            row, below = shot.rows[y], shot.rows[y + 1]
            for x in range(left, right, 2):
                self.assertTrue(row[x] == row[x + 1] == below[x] == below[x + 1], f"{program}: block at {x}, {y}")
        self.assert_animates(program)


# The two ways a sway user switches away and back: (away, back, what sway focuses while away).
SWAY_SWITCHES = {
    "another window on the workspace":
        (f'[app_id="{OTHER_APP}"] focus', '[title="^Exampe by"] focus', OTHER_APP),
    "another workspace": ("workspace 2", "workspace 1", None),
}


class SwayDesktop(WaylandDesktop):
    """sway takes the full screen away from the demo when another window on its workspace takes
    the focus, and gives it back to no window by itself."""
    server = "sway"

    @classmethod
    def session(cls):
        return SwaySession()

    def assert_full_screen(self, program):
        window = wait_for(lambda: self.x.window(program), f"{program}'s window", SLOW_SECONDS)
        self.assertEqual(window["name"], TITLE)
        wait_for(lambda: (self.x.window(program) or {}).get("fullscreen_mode") == 1, f"{program} full screen",
                 SLOW_SECONDS)
        wait_for(lambda: self.x.window(program)["focused"], f"{program} in front", SLOW_SECONDS)
        super().assert_full_screen(program)

    def test_full_screen_away_and_back_escape(self):
        for (way, (away, back, elsewhere)), program, renderer in (
                (switch, program, renderer) for switch in SWAY_SWITCHES.items()
                for program, renderer in (("keyed_pair", "gl"), ("blend_trio", "cpu"))):
            with self.subTest(way=way, renderer=renderer):
                demo = self.start(program, renderer)
                self.x.swaymsg(away)
                wait_for(lambda: not self.x.window(program)["focused"], f"{program} in the background")
                if elsewhere:
                    wait_for(lambda: self.x.window(elsewhere)["focused"], "the other window in front")
                self.x.hold("Escape")  # not the demo's key press: it is in the background
                time.sleep(0.5)
                self.assertIsNone(demo.poll(), "Escape pressed in another application ended the demo")
                self.x.swaymsg(back)
                self.assert_full_screen(program)
                self.x.hold("Escape")
                self.exited(demo, 0)

    def test_sigterm_ends_it(self):
        for renderer in RENDERERS:
            with self.subTest(renderer=renderer):
                demo = self.start("blend_pair", renderer)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM)


class KWinDesktop(WaylandDesktop):
    """KWin's virtual back end with OpenGL compositing (on llvmpipe)."""
    server = "kwin_wayland"

    @classmethod
    def session(cls):
        return KWinSession()

    def test_letterboxed_away_and_back_sigterm(self):
        for program, renderer in (("keyed_mono", "gl"), ("blend_pair", "cpu")):
            with self.subTest(renderer=renderer):
                demo = self.start(program, renderer)
                # Away to a new window, which KWin puts in front, and back as that window closes.
                other = self.x.spawn(["weston-terminal"])
                allowed, _ = PROGRAMS[program]
                wait_for(lambda: not all(map(allowed, self.x.screenshot().colours())), "the other window in front")
                other.terminate()
                other.wait(5)
                self.assert_full_screen(program)
                demo.send_signal(signal.SIGTERM)
                self.exited(demo, 128 + signal.SIGTERM)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    e2e_test.BIN = os.path.abspath(options.bin)
    suite.main([sys.argv[0]] + rest, verbosity=2)
