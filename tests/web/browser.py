"""Headless Chromium driven over the DevTools protocol, and a static file server for it to load
pages from; Python's standard library only.

The protocol runs over the pipe that --remote-debugging-pipe opens (Chromium reads commands on
its file descriptor 3 and writes replies and events on 4, each message JSON ended by a NUL), so
no port and no WebSocket are involved.
"""
import base64
import fcntl
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from session import end  # noqa: E402

CHROMIUM = "/usr/bin/chromium"

# SwiftShader is the one GPU these machines have for a headless browser: ANGLE over GL gives
# wrong pixels, and --use-gl=swiftshader no WebGL context at all.
FLAGS = [
    "--headless=new",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-dev-shm-usage",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--mute-audio",
]


class ProtocolError(Exception):
    pass


class Browser:
    """One Chromium process with a temporary profile; close() ends it and removes the profile."""

    def __init__(self, extra_flags=()):
        if not os.access(CHROMIUM, os.X_OK):
            raise FileNotFoundError(f"{CHROMIUM} is missing: install Debian's chromium (./setup.sh web)")
        self.profile = tempfile.mkdtemp(prefix="moire-chromium-")
        commands_read, self._commands = os.pipe()
        self._replies, replies_write = os.pipe()
        flags = FLAGS + [f"--user-data-dir={self.profile}", "--remote-debugging-pipe", *extra_flags]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox

        def child_pipes():
            # Out of the way first, since either end may itself be 3 or 4.
            high = [fcntl.fcntl(end, fcntl.F_DUPFD, 10) for end in (commands_read, replies_write)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.log = open(os.path.join(self.profile, "chromium.log"), "w+b")
        self.process = subprocess.Popen(
            [CHROMIUM, *flags, "about:blank"], stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT, preexec_fn=child_pipes, pass_fds=(3, 4))
        os.close(commands_read)
        os.close(replies_write)
        self._next_id = 0
        self._lock = threading.Lock()
        self._waiting = {}
        self._pages = {}
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self._replies, 1 << 16)
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            for text in messages:
                message = json.loads(text)
                if "id" in message:
                    with self._lock:
                        waiter = self._waiting.pop(message["id"], None)
                    if waiter:
                        waiter.put(message)
                else:
                    with self._lock:
                        page = self._pages.get(message.get("sessionId"))
                    if page:
                        page._event(message)
        with self._lock:
            for waiter in self._waiting.values():
                waiter.put({"error": {"message": "the browser has gone"}})
            self._waiting.clear()

    def send(self, method, params=None, session=None, timeout=30.0):
        """Sends one command and returns its result; a protocol error raises ProtocolError."""
        reply = queue.Queue(maxsize=1)
        with self._lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params or {}}
            if session:
                message["sessionId"] = session
            self._waiting[self._next_id] = reply
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        try:
            answer = reply.get(timeout=timeout)
        except queue.Empty:
            raise ProtocolError(f"{method}: no reply after {timeout} s") from None
        if "error" in answer:
            raise ProtocolError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def new_page(self, width, height):
        """A new tab with its viewport set to exactly width x height CSS pixels at scale 1."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        with self._lock:
            self._pages[session] = page
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.send("Log.enable")
        page.set_viewport(width, height)
        return page

    def browser_log(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def close(self):
        try:
            self.send("Browser.close", timeout=5.0)
            self.process.wait(timeout=10)
        except (ProtocolError, OSError, subprocess.TimeoutExpired):
            end(self.process)
        os.close(self._commands)
        self._reader.join(timeout=5)
        os.close(self._replies)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab, with what its scripts write on the console, and their uncaught exceptions, kept
    as lines in `console`."""

    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session
        self.console = []

    def _event(self, message):
        params = message.get("params", {})
        if message["method"] == "Runtime.consoleAPICalled":
            self.console.append(" ".join(str(arg.get("value", arg.get("description", ""))) for arg in params["args"]))
        elif message["method"] == "Log.entryAdded":
            self.console.append(params["entry"]["text"])
        elif message["method"] == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.console.append(details.get("exception", {}).get("description") or details["text"])

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, self.session, timeout)

    def set_viewport(self, width, height, ratio=1):
        """The viewport in CSS pixels, at `ratio` device pixels to the CSS pixel."""
        # --window-size alone leaves a smaller viewport than asked for.
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    def go(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=30.0):
        """The value of a JavaScript expression (awaited when it is a promise)."""
        result = self.send("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ProtocolError(f"{expression}: {details.get('exception', {}).get('description') or details['text']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20.0):
        """Polls until the expression is truthy, and returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ProtocolError:
                value = None  # the page is between documents
            if value:
                return value
            if time.monotonic() > deadline:
                console = "".join(f"\n  console: {line}" for line in self.console[-10:])
                raise AssertionError(f"gave up after {timeout} s waiting for {expression}{console}")
            time.sleep(0.05)

    def canvas_png(self, element="screen"):
        """The canvas's picture as PNG bytes, through toDataURL."""
        url = self.evaluate(f"document.getElementById({json.dumps(element)}).toDataURL('image/png')")
        return base64.b64decode(url.split(",", 1)[1])

    def screenshot_png(self):
        """What the page shows, as PNG bytes."""
        return base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])

    def key(self, kind, code, key, key_code, repeat=False):
        """A key event as the keyboard gives it: kind is keyDown or keyUp; a repeat is a keyDown
        of a key held down, as the system's key repeat sends it."""
        self.send("Input.dispatchKeyEvent", {
            "type": "rawKeyDown" if kind == "keyDown" else kind, "code": code, "key": key,
            "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code, "autoRepeat": repeat})

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, format, *args):
        pass


class Site:
    """A static file server of one folder on 127.0.0.1, on a free port unless one is given, in a
    thread."""

    def __init__(self, folder, port=0):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
