#!/usr/bin/env python3
"""moire-capture.exe under wine against the Linux build's moire-capture: every demo on both
renderers at frames 1, 300 and 100,001, equal pixel for pixel.

  capture_test.py --build BUILD-WINDOWS --linux-capture BUILD/bin/moire-capture
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import desktop  # noqa: E402
import picture  # noqa: E402

PROGRAMS = ()  # the demos of the build's demos.json
RENDERERS = ("cpu", "gl")
FRAMES = (1, 300, 100001)
ARGS = None


class SamePictures(unittest.TestCase):
    def test_every_demo_on_both_renderers_as_on_linux(self):
        self.assertTrue(os.access(ARGS.linux_capture, os.X_OK),
                        f"{ARGS.linux_capture}: build the release preset first")
        windows_capture = os.path.join(ARGS.build, "bin", "moire-capture.exe")
        cases = [(p, r, f) for p in PROGRAMS for r in RENDERERS for f in FRAMES]
        with tempfile.TemporaryDirectory() as out:
            def capture(case):
                program, renderer, frame = case
                folder = os.path.join(out, f"{renderer}-{program}-{frame}")
                os.makedirs(os.path.join(folder, "linux"))
                os.makedirs(os.path.join(folder, "windows"))
                args = ["--renderer", renderer, program, str(frame), str(frame)]
                linux = subprocess.run([ARGS.linux_capture] + args + [os.path.join(folder, "linux")],
                                       env=dict(os.environ, SDL_VIDEODRIVER="offscreen"), capture_output=True,
                                       timeout=300)
                status, _, err = desktop.call(ARGS.build, [windows_capture] + args + [desktop.windows_path(os.path.join(folder, "windows"))])
                return linux.returncode, linux.stderr, status, err, folder

            with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
                for case, (linux_status, linux_err, status, err, folder) in zip(cases, pool.map(capture, cases)):
                    with self.subTest(program=case[0], renderer=case[1], frame=case[2]):
                        self.assertEqual(linux_status, 0, linux_err)
                        self.assertEqual(status, 0, err)
                        self.assertEqual(err, b"")
                        name = f"{case[0]}-{case[2]:06d}.png"
                        pictures = []
                        for side in ("linux", "windows"):
                            with open(os.path.join(folder, side, name), "rb") as file:
                                pictures.append(picture.read_png(file.read()))
                        self.assertEqual(pictures[0].differences(pictures[1]), (0, None))


def main():
    global ARGS, PROGRAMS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--linux-capture", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build = os.path.abspath(ARGS.build)
    with open(os.path.join(ARGS.build, "demos.json")) as file:
        PROGRAMS = tuple(json.load(file)["demos"])
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
