"""unittest's main for the Python suites that ctest runs. A run in which nothing was tested,
every test skipped (no X server, no browser, no checker), exits with SKIP_STATUS, which
tests/CMakeLists.txt gives ctest as the tests' SKIP_RETURN_CODE: ctest then reports a skip,
not a pass."""
import sys
import unittest

SKIP_STATUS = 77


def main(argv, **options):
    result = unittest.main(argv=argv, exit=False, **options).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A class whose set-up skips is one entry in `skipped` and runs no test.
    skipped_tests = sum(isinstance(test, unittest.TestCase) for test, _ in result.skipped)
    sys.exit(SKIP_STATUS if result.skipped and skipped_tests == result.testsRun else 0)
