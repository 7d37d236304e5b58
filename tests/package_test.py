#!/usr/bin/env python3
"""The Debian package as users and distributions check it: built by CPack from the build
directory into a directory of its own, then lintian on the .deb (no error or warning passes
beyond what the package's own override list names; lintian also checks that every menu entry
starts a program of the package), and the menu entries and AppStream metadata that it
installs, through their validators and against the files they name.

  package_test.py --cpack CPACK --build BUILD_DIR [unittest arguments]

Where a checker is not installed the suite skips, except under CI=true, where it fails.
"""
import argparse
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import suite

CPACK = ""
BUILD = ""
CHECKERS = ("lintian", "desktop-file-validate", "appstreamcli", "dpkg-deb")


def run(command, **options):
    """Runs a checker; its exit status and everything it printed."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=240, **options)
    return result.returncode, (result.stdout + result.stderr).strip()


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [checker for checker in CHECKERS if not shutil.which(checker)]
        if missing:
            message = "not installed: " + ", ".join(missing)
            if os.environ.get("CI") == "true":
                raise RuntimeError(message)
            raise unittest.SkipTest(message)
        cls.work = tempfile.mkdtemp(prefix="package-test-")
        status, output = run([CPACK, "-G", "DEB", "--config",
                              os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work])
        if status != 0:
            raise RuntimeError("cpack failed:\n" + output)
        debs = [name for name in os.listdir(cls.work) if name.endswith(".deb")]
        if len(debs) != 1:
            raise RuntimeError(f"cpack made {debs}, not one package")
        cls.deb = os.path.join(cls.work, debs[0])
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def listing(self, *parts):
        directory = self.path(*parts)
        return sorted(os.listdir(directory)) if os.path.isdir(directory) else []

    def test_lintian_finds_no_error_or_warning(self):
        # Information tags are shown but pass: the binaries' missing hardening flags and
        # .comment sections, which Debian's own builds add and strip, are among them.
        # lintian leaves temporary files of its own behind: they go with the work directory.
        scratch = os.path.join(self.work, "tmp")
        os.makedirs(scratch, exist_ok=True)
        status, output = run(["lintian", "--fail-on", "error,warning", "--display-info", self.deb],
                             env=dict(os.environ, TMPDIR=scratch))
        self.assertEqual(status, 0, output)

    def test_menu_entries_are_valid_and_have_their_icon(self):
        entries = [name for name in self.listing("share", "applications")
                   if name.endswith(".desktop")]
        self.assertEqual(len(entries), 5, entries)
        icons = self.listing("share", "icons", "hicolor", "scalable", "apps")
        for name in entries:
            with self.subTest(entry=name):
                path = self.path("share", "applications", name)
                status, output = run(["desktop-file-validate", "--no-hints", path])
                self.assertEqual((status, output), (0, ""))
                self.assertIn(desktop_entry(path)["Icon"] + ".svg", icons)

    def test_appstream_metadata_is_valid_and_names_what_is_installed(self):
        status, output = run(["appstreamcli", "validate-tree", "--no-net", "--strict", self.root])
        self.assertEqual(status, 0, output)

        files = self.listing("share", "metainfo")
        self.assertEqual(len(files), 1, files)
        component = ElementTree.parse(self.path("share", "metainfo", files[0])).getroot()
        launchables = sorted(element.text for element in component.iter("launchable"))
        self.assertEqual(launchables, self.listing("share", "applications"))
        binaries = sorted(element.text for element in component.find("provides").iter("binary"))
        self.assertEqual(binaries, self.listing("bin"))
        icons = self.listing("share", "icons", "hicolor", "scalable", "apps")
        self.assertIn(component.findtext("id") + ".svg", icons)

    def test_mode_guard_lies_where_the_demos_look_for_it(self):
        guard = os.path.join(self.path("bin"), "..", "libexec", "moire-demos", "moire-mode-guard")
        self.assertTrue(os.access(guard, os.X_OK), self.listing("libexec", "moire-demos"))

    def test_each_demo_is_an_xscreensaver_hack_with_its_settings(self):
        """Where Debian's xscreensaver looks: a link to the program in its hacks' directory, and
        a settings file named after the hack that starts it with --root."""
        hacks = self.listing("libexec", "xscreensaver")
        self.assertEqual(len(hacks), 5, hacks)
        for hack in hacks:
            with self.subTest(hack=hack):
                self.assertTrue(hack.startswith("moire-"), hack)
                link = self.path("libexec", "xscreensaver", hack)
                target = os.readlink(link)
                self.assertFalse(os.path.isabs(target), target)
                self.assertIn(os.path.basename(target), self.listing("bin"))
                self.assertEqual(os.path.realpath(link), os.path.realpath(self.path("bin", os.path.basename(target))))
                settings = ElementTree.parse(self.path("share", "xscreensaver", "config", hack + ".xml")).getroot()
                self.assertEqual(settings.get("name"), hack)
                self.assertTrue(settings.get("_label"))
                self.assertEqual([c.get("arg") for c in settings.iter("command")], ["--root"])
        self.assertEqual(self.listing("share", "xscreensaver", "config"), sorted(hack + ".xml" for hack in hacks))

    def test_the_libraries_that_the_gl_renderer_loads_are_recommended(self):
        # They are opened at run time, so dpkg-shlibdeps finds none of them.
        status, recommends = run(["dpkg-deb", "--field", self.deb, "Recommends"])
        self.assertEqual(status, 0, recommends)
        self.assertEqual(sorted(name.strip() for name in recommends.split(",")),
                         ["libegl1", "libgl1", "libgl1-mesa-dri", "libgles2"])

    def test_changelog_starts_at_the_package_version(self):
        status, version = run(["dpkg-deb", "--field", self.deb, "Version"])
        self.assertEqual(status, 0, version)
        with gzip.open(self.path("share", "doc", "moire-demos", "changelog.gz"), "rt") as changelog:
            first = changelog.readline()
        self.assertRegex(first, r"^moire-demos \(" + re.escape(version) + r"\) ")


def main():
    global CPACK, BUILD
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    arguments, rest = parser.parse_known_args()
    CPACK, BUILD = arguments.cpack, os.path.abspath(arguments.build)
    suite.main([sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
