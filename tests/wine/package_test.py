#!/usr/bin/env python3
"""The Windows zip as a user gets it: made by CPack from the build directory into a directory of
its own, holding the five demos, each also as a screensaver (.scr), moire-capture, the README,
the licence and the notices and nothing else, the text files with Windows' line ends; every
program needs only DLLs that Windows itself has, and moire-capture.exe unpacked from it runs
under wine on the suite's desktop.

  package_test.py --cpack CPACK --objdump OBJDUMP --build BUILD-WINDOWS
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import desktop  # noqa: E402

ARGS = None
DEMOS = ()  # the demos of the build's demos.json
PROGRAMS = ()  # the demos and moire-capture
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "opengl32.dll", "msvcrt.dll"}


class Zip(unittest.TestCase):
    def test_the_zip_holds_programs_that_run_as_unpacked(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([ARGS.cpack, "-B", out, "--config", os.path.join(ARGS.build, "CPackConfig.cmake")],
                           check=True, capture_output=True, timeout=300)
            zips = [name for name in os.listdir(out) if name.endswith(".zip")]
            self.assertEqual(len(zips), 1, zips)
            self.assertRegex(zips[0], r"^moire-demos-[0-9.]+-windows-x86_64\.zip$")
            top = zips[0][: -len(".zip")]
            with zipfile.ZipFile(os.path.join(out, zips[0])) as archive:
                names = sorted(archive.namelist())
                archive.extractall(out)
            self.assertEqual(names, sorted(f"{top}/{name}" for name in
                                           [p + ".exe" for p in PROGRAMS] + [p + ".scr" for p in DEMOS]
                                           + ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]))
            for program in [p + ".exe" for p in PROGRAMS] + [p + ".scr" for p in DEMOS]:
                with self.subTest(program=program):
                    dump = subprocess.run([ARGS.objdump, "-p", os.path.join(out, top, program)],
                                          check=True, capture_output=True, text=True).stdout
                    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
                            if "DLL Name:" in line}
                    self.assertLessEqual(dlls, SYSTEM_DLLS)
            for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
                with self.subTest(text=name), open(os.path.join(out, top, name), "rb") as text:
                    lines = text.read().split(b"\n")
                    self.assertGreater(len(lines), 10)
                    self.assertEqual([number for number, line in enumerate(lines[:-1], 1)
                                      if not line.endswith(b"\r")], [])
            with open(os.path.join(out, top, "README.txt"), encoding="ascii") as readme:
                said = readme.read()
            for named in ("THIRD-PARTY-NOTICES.txt", "set MOIRE_RENDERER=cpu", '$env:MOIRE_RENDERER = "cpu"',
                          "keyed_mono.scr", "Install", "System32"):
                self.assertIn(named, said)
            pictures = os.path.join(out, "pictures")
            os.mkdir(pictures)
            status, _, err = desktop.call(ARGS.build, [os.path.join(out, top, "moire-capture.exe"), "keyed_pair", "1",
                                                       "1", desktop.windows_path(pictures)])
            self.assertEqual((status, err), (0, b""))
            self.assertEqual(os.listdir(pictures), ["keyed_pair-000001.png"])


def main():
    global ARGS, DEMOS, PROGRAMS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build = os.path.abspath(ARGS.build)
    with open(os.path.join(ARGS.build, "demos.json")) as file:
        DEMOS = tuple(json.load(file)["demos"])
    PROGRAMS = DEMOS + ("moire-capture",)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
