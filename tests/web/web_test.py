#!/usr/bin/env python3
"""The browser build in headless Chromium, driven over the DevTools protocol: each demo's frames,
read back through the page's test hook (DEMO.html?frame=N), against the desktop build's capture
of the same frames, from both builds of the demo (with wasm SIMD and without), drawn through
WebGL 2 and, with WebGL switched off, through the CPU renderer and a 2D canvas; the page as a
person meets it: caption, full screen, Escape and the keyboard lock, keys while the page is
hidden, and what it says when it cannot run; and the site offline.

  web_test.py --site build/web/site --capture build/bin/moire-capture --demos build/demos.json
              [unittest arguments]

e.g. WebGlPictures, CpuPictures, PageBehaviour or Offline. moire-capture needs
SDL_VIDEODRIVER=offscreen where a display is set.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import suite  # noqa: E402
from browser import Browser, Site  # noqa: E402
from picture import read_png  # noqa: E402

SITE = ""
CAPTURE = ""
TITLE = ""  # the demos' caption, and
DEMOS = ()  # their names, from the build's demos.json
SCREEN = (640, 480)
FRAMES = (1, 300, 100001)  # the first, a few hundred in, and past where the phases are large
# Exact wherever a frame is copies, or blends whose products are whole numbers of 255ths; the
# graded rings of blend_quad multiply fractions, which GPUs round either way.
TOLERANCE = {"blend_quad": 1}
# The page's two builds of every demo: its query, and the module it loads.
VARIANTS = {"simd": ("", ".simd.wasm"), "scalar": ("simd=0&", ".wasm")}


def placed(picture, width, height):
    """The picture as the page shows it in a width x height canvas: at the largest whole-number
    scale that fits, centred on black."""
    scale = max(1, min(width // picture.width, height // picture.height))
    left, top = (width - picture.width * scale) // 2, (height - picture.height * scale) // 2
    out = bytearray(3 * width * height)
    for y in range(picture.height):
        row = bytearray()
        for x in range(picture.width):
            row += bytes(picture.at(x, y)) * scale
        for k in range(scale):
            start = 3 * ((top + y * scale + k) * width + left)
            out[start : start + len(row)] = row
    return type(picture)(width, height, out)


def scaled(picture, scale, left, top, width, height):
    """The picture scaled by `scale` with bilinear filtering, its corner at (left, top) of a
    black width x height page."""
    def taps(size, offset, count):
        # For each page column (or row): the two source indices and the weight of the second.
        out = []
        for k in range(count):
            u = (k + 0.5 - offset) / scale - 0.5
            if u < -0.5 or u > size - 0.5:
                out.append(None)
                continue
            u = min(max(u, 0.0), size - 1.0)
            first = min(int(u), size - 2)
            out.append((first, first + 1, u - first))
        return out

    columns, rows = taps(picture.width, left, width), taps(picture.height, top, height)
    source = picture.pixels
    wide = []  # source rows resampled across
    for y in range(picture.height):
        row = bytearray(3 * width)
        base = 3 * y * picture.width
        for x, tap in enumerate(columns):
            if tap:
                a, b, w = base + 3 * tap[0], base + 3 * tap[1], tap[2]
                for c in range(3):
                    row[3 * x + c] = round(source[a + c] * (1 - w) + source[b + c] * w)
        wide.append(row)
    out = bytearray(3 * width * height)
    for y, tap in enumerate(rows):
        if tap:
            a, b, w = wide[tap[0]], wide[tap[1]], tap[2]
            out[3 * y * width : 3 * (y + 1) * width] = bytes(round(p * (1 - w) + q * w) for p, q in zip(a, b))
    return type(picture)(width, height, out)


def mean_difference(a, b, margin):
    """The mean difference per channel of two pictures of one size, columns within `margin` of
    either side left out."""
    total = count = 0
    for y in range(a.height):
        start, end = 3 * (y * a.width + margin), 3 * ((y + 1) * a.width - margin)
        total += sum(abs(p - q) for p, q in zip(a.pixels[start:end], b.pixels[start:end]))
        count += end - start
    return total / count


class Captures:
    """The desktop build's pictures of single frames, made on demand and kept for the run."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="moire-web-capture-")
        self.made = {}

    def frame(self, demo, frame):
        if (demo, frame) not in self.made:
            subprocess.run([CAPTURE, demo, str(frame), str(frame), self.dir], check=True, timeout=120,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(self.dir, f"{demo}-{frame:06d}.png"), "rb") as file:
                self.made[(demo, frame)] = read_png(file.read())
        return self.made[(demo, frame)]

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class BrowserCase(unittest.TestCase):
    """One browser and one static server of the site for the class; a fresh tab per test."""

    flags = ()
    viewport = SCREEN

    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(SITE, "index.html")):
            raise unittest.SkipTest(f"no site in {SITE}: build the preset 'web' first")
        cls.site = Site(SITE)
        cls.browser = Browser(cls.flags)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.close()

    def setUp(self):
        self.page = self.open_page(*self.viewport)

    def tearDown(self):
        self.page.close()

    def open_page(self, width, height):
        page = self.browser.new_page(width, height)
        self.browser.send("Target.activateTarget", {"targetId": page.target})
        return page

    def held(self, demo, frame, page=None, query="", site=None):
        """The demo's frame as the page's canvas holds it."""
        page = page or self.page
        page.go(f"{(site or self.site).url}{demo}.html?{query}frame={frame}")
        page.wait_for(f"window.heldFrame === {frame}", timeout=60)
        return read_png(page.canvas_png())

    def modules(self, page=None):
        """The file names of the WebAssembly modules that the page has loaded."""
        return (page or self.page).evaluate(
            "performance.getEntriesByType('resource').map(e => e.name.split('/').pop()).filter(n => n.endsWith('.wasm'))")

    def message(self, page=None):
        """The page's message, or None while the demo runs."""
        return (page or self.page).evaluate(
            "document.getElementById('message').hidden ? null : document.getElementById('message-text').textContent")

    def assert_same(self, actual, expected, tolerance, what):
        count, first = actual.differences(expected, tolerance)
        if count:
            name = what.replace(" ", "-")
            for kind, picture in (("actual", actual), ("expected", expected)):
                with open(f"web-{name}-{kind}.png", "wb") as file:
                    file.write(picture.png())
            self.fail(f"{what}: {count} pixels differ by more than {tolerance}, first at {first}"
                      f" (web-{name}-actual.png, web-{name}-expected.png)")


class Pictures(BrowserCase):
    """Frames through the test hook against capture's, at scale 1 and placed in larger pages."""

    context = None  # the kind of context the canvas must have

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.captures = Captures()

    @classmethod
    def tearDownClass(cls):
        cls.captures.close()
        super().tearDownClass()

    def assert_context(self):
        other = "2d" if self.context == "webgl2" else "webgl2"
        self.assertTrue(self.page.evaluate(f"document.getElementById('screen').getContext('{other}') === null"),
                        f"the canvas should be drawn through {self.context}")

    def test_frames_equal_capture(self):
        for variant, (query, module) in VARIANTS.items():
            for demo in DEMOS:
                for frame in FRAMES:
                    with self.subTest(variant=variant, demo=demo, frame=frame):
                        picture = self.held(demo, frame, query=query)
                        self.assertEqual(self.modules(), [demo + module])
                        self.assertEqual((picture.width, picture.height), SCREEN)
                        self.assert_same(picture, self.captures.frame(demo, frame), TOLERANCE.get(demo, 0),
                                         f"{self.context} {variant} {demo} frame {frame}")
        self.assert_context()

    def test_picture_scaled_and_centred_in_larger_pages(self):
        # 1280 x 960 takes scale 2 exactly; 1024 x 768 leaves scale 1 with a black border.
        for width, height in ((1280, 960), (1024, 768)):
            with self.subTest(viewport=(width, height)):
                page = self.open_page(width, height)
                try:
                    picture = self.held("keyed_pair", 300, page)
                    expected = placed(self.captures.frame("keyed_pair", 300), width, height)
                    self.assert_same(picture, expected, 0, f"{self.context} keyed_pair in {width}x{height}")
                finally:
                    page.close()

    def test_whole_picture_scaled_down_in_a_small_page(self):
        # The canvas holds the frame itself; the page shows it scaled down to the full height,
        # centred between black bars, as a smooth (bilinear) scaling of the frame would.
        width, height = 800, 457
        page = self.open_page(width, height)
        try:
            frame = self.captures.frame("keyed_pair", 300)
            self.assert_same(self.held("keyed_pair", 300, page), frame, 0, f"{self.context} keyed_pair held small")
            page.evaluate("document.getElementById('hint').hidden = true")
            shown = read_png(page.screenshot_png())
            self.assertEqual((shown.width, shown.height), (width, height))
            scale = height / SCREEN[1]
            left = (width - SCREEN[0] * scale) / 2
            bars = [(x, y) for y in range(height) for x in (*range(int(left)), *range(width - int(left), width))
                    if shown.at(x, y) != (0, 0, 0)]
            self.assertEqual(bars[:3], [], "the bars beside the picture should be black")
            error = mean_difference(shown, scaled(frame, scale, left, 0, width, height), int(left) + 1)
            cropped = mean_difference(shown, placed(frame, width, height), int(left) + 1)
            self.assertLess(error, 5, f"{self.context}: the page should show the whole frame scaled down"
                            f" (it differs by {error:.1f} on average; the frame cropped, by {cropped:.1f})")
        finally:
            page.close()

    def test_a_new_device_pixel_ratio_alone_refits_the_picture(self):
        # The running demo, in one 640 x 480 CSS-pixel page moved from screen to screen: scale 2
        # filling 1280 x 960 device pixels, scale 2 centred in 1600 x 1200, scale 1 centred in
        # 960 x 720. Each change needs the one before it seen, and a picture left to the
        # browser's scaling would be smooth, not made of whole blocks.
        self.page.go(f"{self.site.url}keyed_pair.html")
        self.page.wait_for(f"document.title === {TITLE!r}")
        self.page.evaluate("document.getElementById('hint').hidden = true")
        for ratio, scale in ((2, 2), (2.5, 2), (1.5, 1)):
            with self.subTest(device_pixel_ratio=ratio):
                width, height = round(SCREEN[0] * ratio), round(SCREEN[1] * ratio)
                self.page.set_viewport(*SCREEN, ratio)
                # Headless Chromium tells media queries of the new ratio once it makes a frame.
                self.page.screenshot_png()
                self.page.wait_for(f"document.getElementById('screen').width === {width}"
                                   f" && document.getElementById('screen').height === {height}")
                self.page.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
                shown = read_png(self.page.screenshot_png())
                self.assertEqual((shown.width, shown.height), (width, height))
                left, top = (width - SCREEN[0] * scale) // 2, (height - SCREEN[1] * scale) // 2
                corners = bytearray()
                for y in range(SCREEN[1]):
                    for x in range(SCREEN[0]):
                        corners += bytes(shown.at(left + x * scale, top + y * scale))
                picture = type(shown)(*SCREEN, corners)
                lit = sum(1 for i in range(0, len(corners), 3) if corners[i : i + 3] != b"\0\0\0")
                self.assertGreater(lit, len(corners) // 30, "the page should show the demo's rings")
                self.assert_same(shown, placed(picture, width, height), 0,
                                 f"{self.context} keyed_pair at {ratio} device pixels a CSS pixel")

    def test_held_frame_stays(self):
        first = self.held("blend_trio", 40)
        time.sleep(0.5)
        self.assert_same(read_png(self.page.canvas_png()), first, 0, f"{self.context} blend_trio held")


class WebGlPictures(Pictures):
    context = "webgl2"


class CpuPictures(Pictures):
    """Without WebGL the page draws with the CPU renderer into a 2D canvas."""

    flags = ("--disable-3d-apis",)
    context = "2d"


class PageBehaviour(BrowserCase):
    """The demo page run as a person runs it."""

    def start(self, demo="keyed_mono", page=None):
        page = page or self.page
        page.go(f"{self.site.url}{demo}.html")
        page.wait_for(f"document.title === {TITLE!r}")
        self.assertIsNone(self.message(page))
        return page

    def click(self):
        for kind in ("mousePressed", "mouseReleased"):
            self.page.send("Input.dispatchMouseEvent",
                           {"type": kind, "x": 100, "y": 100, "button": "left", "clickCount": 1})

    def escape(self, kind, repeat=False):
        self.page.key(kind, "Escape", "Escape", 27, repeat)

    def assert_runs_on(self, seconds=0.5):
        time.sleep(seconds)
        self.assertIsNone(self.message(), "the demo should still run")

    def test_caption_and_hint(self):
        self.start()
        self.assertEqual(self.page.evaluate("document.title"), TITLE)
        self.assertFalse(self.page.evaluate("document.getElementById('hint').hidden"))

    def test_escape_ends_the_demo_and_it_starts_again(self):
        self.start("blend_pair")
        self.escape("keyDown")
        self.page.wait_for("!document.getElementById('message').hidden")
        self.escape("keyUp")
        self.assertEqual(self.message(), "The demo has ended.")
        self.page.evaluate("document.getElementById('again').click()")
        self.page.wait_for("document.getElementById('message') && document.getElementById('message').hidden"
                           f" && document.title === {TITLE!r}")
        self.assert_runs_on()

    def test_other_keys_do_not_end_the_demo(self):
        self.start()
        for code, key, key_code in (("KeyA", "a", 65), ("Space", " ", 32), ("Enter", "Enter", 13)):
            self.page.key("keyDown", code, key, key_code)
            self.page.key("keyUp", code, key, key_code)
        self.assert_runs_on()

    def test_full_screen_on_a_click_and_escape_in_it(self):
        self.start()
        self.click()
        self.page.wait_for("!!document.fullscreenElement && document.getElementById('hint').hidden")
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('screen')).cursor"), "none")
        self.escape("keyDown")
        self.page.wait_for("!document.getElementById('message').hidden")
        self.escape("keyUp")
        self.assertEqual(self.message(), "The demo has ended.")
        self.page.wait_for("!document.fullscreenElement")

    def test_leaving_full_screen_otherwise_keeps_the_demo_where_escape_is_locked(self):
        self.start()
        self.click()
        self.page.wait_for("!!document.fullscreenElement")
        self.page.evaluate("document.exitFullscreen()")
        self.page.wait_for("!document.fullscreenElement")
        self.assert_runs_on()
        self.assertFalse(self.page.evaluate("document.getElementById('hint').hidden"))

    def test_leaving_full_screen_ends_the_demo_where_escape_cannot_be_locked(self):
        # A browser without the Keyboard Lock API spends Escape on leaving full screen.
        script = self.page.send("Page.addScriptToEvaluateOnNewDocument",
                                {"source": "delete Navigator.prototype.keyboard;"})["identifier"]
        try:
            self.start()
            self.assertFalse(self.page.evaluate("'keyboard' in navigator"))
            self.click()
            self.page.wait_for("!!document.fullscreenElement")
            self.page.evaluate("document.exitFullscreen()")
            self.page.wait_for("!document.getElementById('message').hidden")
            self.assertEqual(self.message(), "The demo has ended.")
        finally:
            self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})

    def test_keys_pressed_while_hidden_are_not_seen_until_their_next_event(self):
        # Escape pressed while hidden and held across the return is seen from the first event of
        # it that comes after: a press once it was let go, or the system's key repeat of it.
        for after in (("keyUp", "keyDown"), ("repeat",)):
            with self.subTest(after_the_return=after):
                self.start()
                other = self.open_page(*SCREEN)  # in front: this page is hidden
                try:
                    self.page.wait_for("document.visibilityState === 'hidden'")
                    # The protocol's key event reaches the hidden page (and focuses it), as a
                    # key pressed there would.
                    self.escape("keyDown")
                    self.assertEqual(self.page.evaluate("document.visibilityState"), "hidden")
                    time.sleep(0.3)
                    self.browser.send("Target.activateTarget", {"targetId": self.page.target})
                    self.page.wait_for("document.visibilityState === 'visible'")
                    self.assert_runs_on()
                    for kind in after:
                        self.escape("keyDown" if kind == "repeat" else kind, repeat=kind == "repeat")
                    self.page.wait_for("!document.getElementById('message').hidden")
                    self.escape("keyUp")
                    self.assertEqual(self.message(), "The demo has ended.")
                finally:
                    other.close()

    def test_the_build_follows_simd_support(self):
        # A browser whose WebAssembly has no SIMD validates no SIMD function.
        without = "WebAssembly.validate = () => false;"
        for query, stand_in, module in (("", "", ".simd.wasm"), ("simd=0", "", ".wasm"), ("", without, ".wasm")):
            with self.subTest(query=query, stand_in=stand_in):
                script = self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": stand_in})["identifier"]
                try:
                    self.page.go(f"{self.site.url}keyed_mono.html?{query}")
                    self.page.wait_for(f"document.title === {TITLE!r}")
                    self.assertEqual(self.modules(), ["keyed_mono" + module])
                finally:
                    self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})

    def test_full_screen_locks_escape_and_the_logo_keys(self):
        # A stand-in for the Keyboard Lock API that records what the page asks it to lock.
        stand_in = """Object.defineProperty(navigator, 'keyboard', { value: {
            lock(codes) { window.locked = codes; return Promise.resolve(); },
            unlock() { window.locked = null; } } });"""
        script = self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": stand_in})["identifier"]
        try:
            self.start()
            self.click()
            codes = self.page.wait_for("!!document.fullscreenElement && window.locked")
            self.assertEqual(sorted(codes), ["Escape", "MetaLeft", "MetaRight"])
            self.page.evaluate("document.exitFullscreen()")
            self.page.wait_for("window.locked === null")
        finally:
            self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})

    def test_frame_must_be_a_whole_number_from_1_to_999999(self):
        # The last frame is held; one past it, or past what an int holds, is refused at once.
        for value in ("0", "-3", "1.5", "abc", "", "7x", "1000000", "2147483647", "99999999999"):
            with self.subTest(frame=value):
                self.page.go(f"{self.site.url}keyed_mono.html?frame={value}")
                self.page.wait_for("!document.getElementById('message').hidden")
                self.assertEqual(self.message(), f"The demo cannot run: frame={value}: the frame must be a whole"
                                 " number from 1 to 999999.")
        self.held("keyed_mono", 999999)
        self.assertIsNone(self.message())

    def test_a_module_that_does_not_load_is_said_so(self):
        folder = tempfile.mkdtemp(prefix="moire-web-broken-")
        try:
            for name in ("keyed_mono.html", "keyed_mono.simd.js", "keyed_pair.html"):
                shutil.copy(os.path.join(SITE, name), folder)
            with open(os.path.join(folder, "keyed_mono.simd.wasm"), "wb") as file:
                file.write(b"\0asm not a module")
            broken = Site(folder)
            try:
                for demo, expected in (("keyed_mono", "The demo has stopped"), ("keyed_pair", "keyed_pair.simd.js is missing")):
                    with self.subTest(demo=demo):
                        self.page.go(f"{broken.url}{demo}.html")
                        self.page.wait_for("!document.getElementById('message').hidden")
                        self.assertIn(expected, self.message())
            finally:
                broken.close()
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_manifest_parses_names_an_icon_that_exists_and_the_site_installs(self):
        for path in ("index.html", "keyed_mono.html"):
            with self.subTest(page=path):
                self.page.go(self.site.url + path)
                self.page.wait_for("document.readyState === 'complete'")
                manifest = self.page.send("Page.getAppManifest")
                self.assertEqual(manifest["errors"], [])
                self.assertTrue(manifest["url"].endswith("/manifest.webmanifest"))
                data = json.loads(manifest["data"])
                self.assertEqual(data["display"], "fullscreen")
                for icon in data["icons"]:
                    status = self.page.evaluate(f"fetch({icon['src']!r}).then(r => [r.status, r.headers.get('content-type')])")
                    self.assertEqual(status, [200, icon["type"]])
                self.assertTrue(self.page.evaluate("navigator.serviceWorker.ready.then(() => true)"))
                self.assertEqual(self.page.send("Page.getInstallabilityErrors")["installabilityErrors"], [])

    def test_index_links_every_demo(self):
        self.page.go(self.site.url)
        self.page.wait_for("document.readyState === 'complete'")
        links = self.page.evaluate("[...document.querySelectorAll('li a')].map(a => a.getAttribute('href'))")
        self.assertEqual(links, [f"{demo}.html" for demo in DEMOS])
        # The thumbnails at one device pixel per CSS pixel, the full pictures at two; either
        # takes 320 CSS pixels.
        for ratio, suffix in ((1, "-320"), (2, "")):
            with self.subTest(device_pixel_ratio=ratio):
                self.page.send("Emulation.setDeviceMetricsOverride",
                               {"width": 1024, "height": 768, "deviceScaleFactor": ratio, "mobile": False})
                self.page.go(self.site.url)
                self.page.wait_for("document.readyState === 'complete'")
                shown = self.page.evaluate("[...document.images].map(image => [image.complete, image.naturalWidth,"
                                           " image.currentSrc.split('/').pop()])")
                self.assertEqual(shown, [[True, 320, f"{demo}{suffix}.png"] for demo in DEMOS])


class Offline(BrowserCase):
    """The site kept by its service worker: visited once, it runs with no server, and a new
    build served later replaces it on the visit after the one that finds it."""

    def visit(self, url):
        self.page.go(url)
        self.page.wait_for("document.readyState === 'complete'")

    def worker_settled(self, waiting):
        """Waits until the site's worker is active, with a newer one waiting or not."""
        self.page.wait_for("navigator.serviceWorker.getRegistration().then(r => !!r && !!r.active &&"
                           f" r.active.state === 'activated' && !!r.waiting === {str(waiting).lower()})")

    def test_runs_offline_and_a_new_build_replaces_it(self):
        folder = tempfile.mkdtemp(prefix="moire-web-offline-")
        captures = Captures()
        site = Site(shutil.copytree(SITE, folder, dirs_exist_ok=True))
        port = site.port
        try:
            index, demo = site.url + "index.html", site.url + "keyed_pair.html"
            for url in (index, demo):
                self.visit(url)
                self.worker_settled(False)
            site.close()
            with self.subTest("offline"):
                self.visit(index)
                self.assertTrue(self.page.evaluate("[...document.images].every(image => image.naturalWidth > 0)"))
                self.page.go(demo)
                self.page.wait_for(f"document.title === {TITLE!r}")
                self.assertIsNone(self.message())
                self.assert_same(self.held("keyed_pair", 300, site=site), captures.frame("keyed_pair", 300), 0,
                                 "keyed_pair offline")
            # A new build: another page, and a worker of another version.
            for name, old, new in (("index.html", "<h1>Moiré demos</h1>", "<h1>Moiré demos, rebuilt</h1>"),
                                   ("sw.js", 'const CACHE = "moire-', 'const CACHE = "moire-rebuilt-')):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as file:
                    text = file.read()
                with open(path, "w", encoding="utf-8") as file:
                    file.write(text.replace(old, new))
            site = Site(folder, port)
            with self.subTest("a new build"):
                self.visit(index)
                self.assertEqual(self.page.evaluate("document.querySelector('h1').textContent"), "Moiré demos")
                self.worker_settled(True)
                self.page.close()
                # The new worker takes over once the browser has let the closed page go; a
                # visit before that is still the old build's, whole.
                self.page = self.open_page(*self.viewport)
                deadline = time.monotonic() + 20
                while True:
                    self.visit(index)
                    heading = self.page.evaluate("document.querySelector('h1').textContent")
                    if heading != "Moiré demos" or time.monotonic() > deadline:
                        break
                    self.visit("about:blank")
                    time.sleep(0.2)
                self.assertEqual(heading, "Moiré demos, rebuilt")
                caches = self.page.evaluate("caches.keys()")
                self.assertEqual(len(caches), 1)
                self.assertTrue(caches[0].startswith("moire-rebuilt-"), caches)
        finally:
            site.close()
            captures.close()
            shutil.rmtree(folder, ignore_errors=True)


def main():
    global SITE, CAPTURE, TITLE, DEMOS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--demos", required=True)
    args, rest = parser.parse_known_args()
    SITE, CAPTURE = os.path.abspath(args.site), os.path.abspath(args.capture)
    with open(args.demos) as file:
        demos = json.load(file)
    TITLE, DEMOS = demos["title"], tuple(demos["demos"])
    suite.main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
