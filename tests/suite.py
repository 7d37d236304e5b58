"""unittest's main for the Python suites that ctest runs. A run in which a test was skipped (no
X server, no browser, no checker) and none failed exits with SKIP_STATUS, which
tests/CMakeLists.txt gives ctest as the tests' SKIP_RETURN_CODE: ctest then reports a skip, not a
pass, and test.sh fails the suite unless MOIRE_MAY_SKIP names the test."""
import sys
import unittest

SKIP_STATUS = 77


def main(argv, **options):
    result = unittest.main(argv=argv, exit=False, **options).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIP_STATUS if result.skipped else 0)
