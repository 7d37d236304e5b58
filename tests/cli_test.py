#!/usr/bin/env python3
"""Every script and program that a user runs, asked for its usage and given arguments it does
not take: --help and -h print the usage on stdout with status 0; a wrong argument gets one line
on stderr, with the usage, and status 2. A wrong MOIRE_RENDERER is bad input too: one line and
status 2 from every program that opens the display, with nothing left behind.

  cli_test.py --source SOURCE_DIR --bin BIN_DIR --demos BUILD_DIR/demos.json [unittest arguments]

Only those two paths of the scripts run. They run with nothing but bash, cat and dirname on the
PATH and no display, so that a script or program that took a wrong argument for real work fails
at once instead of installing, building or showing anything.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

import suite

SOURCE = ""
BIN = ""
DEMOS = ()  # from the build's demos.json

# Each script, as its usage names it, with arguments it refuses; the path is that name, from the
# top of the source tree.
SCRIPTS = (
    ("./setup.sh", [["--no-such-option"], ["build"], ["run", "test"]]),
    ("./run.sh", [["--no-such-option"], ["keyed_trio"], ["keyed_mono", "keyed_pair"]]),
    ("./test.sh", [["--no-such-option"], ["release"], ["--help", "--help"]]),
    ("./web.sh", [["--no-such-option"], ["0"], ["65536"], ["8000", "8001"]]),
    ("tools/pictures.sh", [["--no-such-option"], ["build", "build"]]),
    ("bench/compare.sh", [["--no-such-option"], ["build", "build"]]),
    ("bench/paced.sh", [["--no-such-option"], ["build", "0"], ["build", "ten"], ["build", "10", "10"]]),
    ("fuzz/run.sh", [["--no-such-option"], ["0"], ["1.5"], ["60", "60"]]),
    ("bench/wayland_paced.py", [["--no-such-option"], ["build", "0"], ["build", "10", "10"]]),
    ("bench/web_bench.py", [["--no-such-option"], ["keyed_trio"]]),
)
# Each program in the build's bin/, with arguments it refuses: every demo alike, and the tools.
DEMO_REFUSES = [["--no-such-option"], ["-h", "-h"], ["keyed_mono"], ["--window-id"], ["--window-id", "0xq"],
                 ["--saver", "--root"], ["--fps", "-window"]]
TOOLS = (
    ("moire-capture", [["--no-such-option"], ["--help", "keyed_mono", "1", "1", "out"]]),
    ("frame_bench", [["--no-such-option"], ["keyed_mono", "0"]]),
)


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = tempfile.TemporaryDirectory()
        for tool in ("bash", "cat", "dirname"):
            os.symlink(f"/usr/bin/{tool}", os.path.join(cls.tools.name, tool))
        cls.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        cls.env["PATH"] = cls.tools.name

    @classmethod
    def tearDownClass(cls):
        cls.tools.cleanup()

    @staticmethod
    def commands():
        for name, wrong in SCRIPTS:
            path = os.path.join(SOURCE, name)
            yield name, ([sys.executable, "-B", path] if name.endswith(".py") else [path]), wrong
        for name, wrong in [(demo, DEMO_REFUSES) for demo in DEMOS] + list(TOOLS):
            yield name, [os.path.join(BIN, name)], wrong

    def run_command(self, command, env=None):
        with tempfile.TemporaryDirectory() as directory:
            result = subprocess.run(command, cwd=directory, env=env or self.env, capture_output=True, text=True,
                                    timeout=30, stdin=subprocess.DEVNULL)
            result.left_behind = os.listdir(directory)
            return result

    def test_help_prints_the_usage(self):
        for name, command, _ in self.commands():
            for option in ("--help", "-h"):
                with self.subTest(command=name, option=option):
                    result = self.run_command(command + [option])
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertTrue(result.stdout.startswith(f"usage: {name}"), result.stdout)
                    self.assertGreater(len(result.stdout.splitlines()), 1, result.stdout)
                    if name in DEMOS:
                        self.assertIn("Hold Escape to end it.", result.stdout)

    def test_wrong_arguments_are_refused_in_one_line(self):
        for name, command, wrong in self.commands():
            for arguments in wrong:
                with self.subTest(command=name, arguments=arguments):
                    result = self.run_command(command + arguments)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn(f"usage: {name}", result.stderr)

    def test_a_renderer_that_does_not_exist_is_refused_in_one_line(self):
        env = dict(self.env, MOIRE_RENDERER="vulkan")
        said = "MOIRE_RENDERER is 'vulkan': it must be 'gl' or 'cpu', or unset to let the machine decide\n"
        runs = [(demo, []) for demo in DEMOS] + [("moire-capture", ["keyed_mono", "1", "1", "out"]),
                                                 ("frame_bench", ["keyed_mono", "1"])]
        for name, arguments in runs:
            with self.subTest(command=name):
                result = self.run_command([os.path.join(BIN, name)] + arguments, env)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, "", said))
                self.assertEqual(result.left_behind, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--source", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demos", required=True)
    options, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(options.source)
    BIN = os.path.abspath(options.bin)
    with open(options.demos) as file:
        DEMOS = tuple(json.load(file)["demos"])
    suite.main([sys.argv[0]] + rest, verbosity=2)
