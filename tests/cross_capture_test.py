#!/usr/bin/env python3
"""A cross build's pictures against this machine's own: moire-capture of both builds writes every
demo's frames 1, 300 and 100,001 on each renderer, GL on desktop OpenGL and on OpenGL ES 3.0 (as
on a Raspberry Pi), and the files must be the same byte for byte.

  cross_capture_test.py --native CAPTURE --cross CAPTURE [--emulator COMMAND] --demos DEMOS_JSON
                        --gles-environment "NAME=VALUE ..." [unittest arguments]

DEMOS_JSON is the cross build's demos.json, which names the demos; the GLES environment is what
Mesa is told for ES 3.0: no desktop OpenGL above 3.1, which the GL renderer does not take.

The cross build's moire-capture runs under the emulator given (qemu-user), with SDL's offscreen
driver like the native one: on GL that is Mesa's llvmpipe of each architecture.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
from picture import read_png  # noqa: E402

DEMOS = ()
FRAMES = (1, 300, 100001)
# Each renderer as moire-capture is told it, and what Mesa is told (gles's from the command line).
RENDERERS = {
    "cpu": ("cpu", {}),
    "gl": ("gl", {}),
    "gles": ("gl", {}),
}

NATIVE = []
CROSS = []


def capture(command, renderer, demo, frame, outdir):
    """The PNG that moire-capture writes of one frame, as bytes."""
    os.makedirs(outdir, exist_ok=True)
    told, mesa = RENDERERS[renderer]
    result = subprocess.run(command + ["--renderer", told, demo, str(frame), str(frame), outdir],
                            capture_output=True, text=True, timeout=300,
                            env=dict(os.environ, SDL_VIDEODRIVER="offscreen", **mesa))
    if result.returncode != 0:
        raise AssertionError(f"{shlex.join(command)} {renderer} {demo} {frame}: exit status "
                             f"{result.returncode}\n{result.stderr}")
    with open(os.path.join(outdir, f"{demo}-{frame:06d}.png"), "rb") as picture:
        return picture.read()


class CrossPictures(unittest.TestCase):
    def test_every_frame_is_the_native_builds_byte_for_byte(self):
        if not os.access(NATIVE[-1], os.X_OK):
            self.fail(f"no native moire-capture at {NATIVE[-1]}: build the preset release first")
        with tempfile.TemporaryDirectory(prefix="cross-capture-") as work:
            for renderer in RENDERERS:
                for demo in DEMOS:
                    for frame in FRAMES:
                        with self.subTest(renderer=renderer, demo=demo, frame=frame):
                            native = capture(NATIVE, renderer, demo, frame, os.path.join(work, "native"))
                            cross = capture(CROSS, renderer, demo, frame, os.path.join(work, "cross"))
                            if native != cross:
                                count, first = read_png(cross).differences(read_png(native))
                                self.fail(f"the files differ; {count} pixels differ, the first at {first}")


def main():
    global NATIVE, CROSS, DEMOS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--native", required=True)
    parser.add_argument("--cross", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--demos", required=True)
    parser.add_argument("--gles-environment", required=True)
    arguments, rest = parser.parse_known_args()
    RENDERERS["gles"][1].update(word.split("=", 1) for word in arguments.gles_environment.split())
    with open(arguments.demos) as file:
        DEMOS = tuple(json.load(file)["demos"])
    NATIVE = [arguments.native]
    CROSS = shlex.split(arguments.emulator) + [arguments.cross]
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
