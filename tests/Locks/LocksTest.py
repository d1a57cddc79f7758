#!/usr/bin/env python3
"""The resource locks of the entries CTest runs side by side, as
`ctest --show-only=json-v1` reads them from the configured build: each entry
that runs the whole product holds WholeProduct (two of them at once on two
cores each draw a frame or two a second, and the soak's and the memory
bench's checks fail), and each that sets or reads the Wine session's
screensaver-running flag holds ScreensaverRunningFlag.

    tests/Locks/LocksTest.py CTEST BUILD_DIR
"""
import json
import os
import shutil
import subprocess
import tempfile
import sys
import unittest

CTEST = BUILD = None

# Entry, the locks it must hold.
HOLDERS = [
    ("test_Product.Runs", {"WholeProduct", "ScreensaverRunningFlag"}),
    ("test_Product.Wallpaper", {"WholeProduct", "ScreensaverRunningFlag"}),
    ("ProductSoundThroughAlsaFileDevice", {"WholeProduct"}),
    ("Soak.ShortForm", {"WholeProduct"}),
    ("MemoryGrowth.OneMinute", {"WholeProduct"}),
    ("test_D3DApplication", {"ScreensaverRunningFlag"}),
]


def locks_by_entry():
    # Read from a copy of the build's entry files: a listing in the build
    # itself writes over the running test log of the make test it is part of.
    with tempfile.TemporaryDirectory() as copy:
        for folder, _, files in os.walk(BUILD):
            if "CTestTestfile.cmake" in files:
                into = os.path.join(copy, os.path.relpath(folder, BUILD))
                os.makedirs(into, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), into)
        listing = subprocess.run([CTEST, "--test-dir", copy, "--show-only=json-v1"], capture_output=True, text=True,
                                 check=True, timeout=60)
    locks = {}
    for test in json.loads(listing.stdout)["tests"]:
        held = set()
        for prop in test.get("properties", []):
            if prop["name"] == "RESOURCE_LOCK":
                held.update(prop["value"])
        locks[test["name"]] = held
    return locks


class Locks(unittest.TestCase):
    def test_each_entry_holds_its_locks(self):
        locks = locks_by_entry()
        for name, wanted in HOLDERS:
            with self.subTest(name):
                self.assertIn(name, locks, "no such entry: renamed, or its lock goes unchecked")
                self.assertLessEqual(wanted, locks[name], "%s holds %s" % (name, sorted(locks[name])))


if __name__ == "__main__":
    CTEST, BUILD = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
