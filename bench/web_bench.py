#!/usr/bin/env python3
"""What the browser build costs in headless Chromium on this machine, for every demo, drawn
through WebGL 2 and (with 3D switched off) through the CPU renderer on a 2D canvas, the latter
from both builds of the demo, with wasm SIMD (cpu) and without (cpu-scalar, DEMO.html?simd=0):

- first frame: from the start of the page's load from 127.0.0.1, with the browser's cache and
  the site's service worker out of the way, until the first frame is on the screen. It is read
  off the test hook with frame 1 (DEMO.html?frame=1), which loads, paints and draws like a
  normal run and marks the moment the browser has shown frame 1.
- main-thread time per frame, over some seconds of a normal run: the demo's own (its frame loop
  from the animation frame it waited for to its request of the next), and all the tasks of the
  page's main thread, the browser's own work for the frame included (the DevTools protocol's
  TaskDuration), both divided by the frames drawn meanwhile; and the same for a baseline page
  that only clears a canvas of the same size each frame.

  bench/web_bench.py [--site build-web/site] [--loads 10] [--seconds 5]
                     [--setup webgl2|cpu|cpu-scalar ...] [DEMO ...]

Build the site first (./setup.sh web).
"""
import argparse
import json
import os
import statistics
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from browser import Browser, Site  # noqa: E402

# How each demo is run: the renderer, the browser's flags and the page's query.
SETUPS = {
    "webgl2": ((), ""),
    "cpu": (("--disable-3d-apis",), ""),
    "cpu-scalar": (("--disable-3d-apis",), "simd=0&"),
}
with open(os.path.join(HERE, "..", "demos.txt")) as names:
    DEMOS = tuple(names.read().split())

# Marks when the hook's frame is on the screen, and times the frames of a normal run. Each frame
# of the loop runs from the animation frame that it waited for to its request of the next one.
INSTRUMENT = """
Object.defineProperty(window, 'heldFrame', { set() { window.shownAt = performance.now(); } });
window.frames = 0;
window.frameTime = 0;
let frameStart = null;
const request = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = callback => {
  if (frameStart !== null) {
    window.frameTime += performance.now() - frameStart;
    window.frames++;
  }
  frameStart = null;
  return request(time => { frameStart = performance.now(); callback(time); });
};
"""


class Parser(argparse.ArgumentParser):
    """Refuses bad arguments in one line, the usage included."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message}; {' '.join(self.format_usage().split())}\n")


def metrics(page):
    values = {m["name"]: m["value"] for m in page.send("Performance.getMetrics")["metrics"]}
    frames, frame_time = page.evaluate("[window.frames, window.frameTime]")
    return values["TaskDuration"], frame_time, frames


# The least a page that animates a canvas costs the browser's main thread per frame: one clear
# of a WebGL 2 canvas as large as the demos', or one 2D fill.
BASELINE = """<!doctype html><style>html, body { margin: 0; height: 100%; overflow: hidden }
canvas { position: fixed; inset: 0; width: 100%; height: 100% }</style>
<canvas width="640" height="480"></canvas><script>
const canvas = document.querySelector('canvas');
const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false });
const context = gl ? null : canvas.getContext('2d', { alpha: false });
function frame() {
  if (gl) gl.clear(gl.COLOR_BUFFER_BIT);
  else context.fillRect(0, 0, 640, 480);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script>"""


def run_for(page, seconds):
    """Main-thread time per frame, the page's own and all tasks', and frames per second."""
    time.sleep(1.0)  # past start-up
    task0, own0, frames0 = metrics(page)
    time.sleep(seconds)
    task1, own1, frames1 = metrics(page)
    frames = frames1 - frames0
    return (own1 - own0) / frames, (task1 - task0) / frames * 1000.0, frames / seconds


def open_page(browser):
    page = browser.new_page(640, 480)
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": INSTRUMENT})
    page.send("Performance.enable")
    return page


def baseline(browser, seconds):
    page = open_page(browser)
    page.go("data:text/html," + urllib.parse.quote(BASELINE))
    result = run_for(page, seconds)
    page.close()
    return result


def measure(browser, site, title, demo, query, loads, seconds):
    page = open_page(browser)
    page.send("Network.enable")
    page.send("Network.setCacheDisabled", {"cacheDisabled": True})
    page.send("Network.setBypassServiceWorker", {"bypass": True})  # every load from the server
    first = []
    for _ in range(loads):
        page.go(f"{site.url}{demo}.html?{query}frame=1")
        first.append(page.wait_for("window.shownAt", timeout=30))
    page.go(f"{site.url}{demo}.html?{query}")
    page.wait_for(f"document.title === {title!r}")
    result = run_for(page, seconds)
    page.close()
    return first, result


def main():
    parser = Parser(prog="bench/web_bench.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", default=os.path.join(HERE, "..", "build-web", "site"))
    parser.add_argument("--loads", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--setup", action="append", choices=SETUPS,
                        help="webgl2, cpu or cpu-scalar (the CPU renderer without SIMD); all three unless given")
    parser.add_argument("demos", nargs="*", default=DEMOS)
    args = parser.parse_args()
    for demo in args.demos:
        if demo not in DEMOS:
            parser.error(f"no such demo: {demo} (the demos: {' '.join(DEMOS)})")
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        parser.error(f"no site in {args.site}: build it first (./setup.sh web)")
    # The demos' caption, from the build that made the site, beside it.
    facts = os.path.join(args.site, "..", "demos.json")
    if not os.path.isfile(facts):
        parser.error(f"no {os.path.normpath(facts)} beside the site: build it again (./setup.sh web)")
    with open(facts) as file:
        title = json.load(file)["title"]
    site = Site(args.site)
    print(f"{'':<22} {'first frame, ms':>17}   {'main thread, ms per frame':>25}")
    print(f"{'demo':<11} {'renderer':<10} {'median':>8} {'worst':>8}   {'the demo':>10} {'all tasks':>10}   {'frames/s':>8}")
    try:
        for renderer in args.setup or SETUPS:
            flags, query = SETUPS[renderer]
            browser = Browser(flags)
            try:
                for demo in args.demos:
                    first, (own, task, rate) = measure(browser, site, title, demo, query, args.loads, args.seconds)
                    print(f"{demo:<11} {renderer:<10} {statistics.median(first):>8.0f} {max(first):>8.0f}"
                          f"   {own:>10.3f} {task:>10.3f}   {rate:>8.1f}", flush=True)
                own, task, rate = baseline(browser, args.seconds)
                print(f"{'(baseline)':<11} {renderer:<10} {'':>8} {'':>8}   {own:>10.3f} {task:>10.3f}   {rate:>8.1f}",
                      flush=True)
            finally:
                browser.close()
    finally:
        site.close()


if __name__ == "__main__":
    main()
