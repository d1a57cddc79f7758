#!/usr/bin/env python3
"""The LuaJIT of the native fuzz build (`make fuzz`) is the one the program
ships, our patches in: no target loads the system's, and a chain of pcalls
within one instruction, which ends the process on Debian's own LuaJIT, runs
to its end in the scene-script target. Skipped (77) where this build has no
fuzz build.

    tests/FuzzBuild/FuzzBuildTest.py FUZZ_BUILD_DIR
"""
import glob
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHAIN = os.path.join(HERE, "..", "..", "fuzz", "seeds", "SceneScript", "CallChainsInOneInstruction.lua")
AGAIN = "; `make fuzz` builds it again"
BIN = None


class FuzzBuildLuaJit(unittest.TestCase):
    def test_no_target_loads_the_systems_luajit(self):
        for target in sorted(glob.glob(os.path.join(BIN, "fuzz_*"))):
            with self.subTest(os.path.basename(target)):
                libraries = subprocess.run(["ldd", target], capture_output=True, text=True, check=True,
                                           timeout=30).stdout
                shared = [line.strip() for line in libraries.splitlines() if "libluajit" in line]
                self.assertEqual(shared, [], "a shared LuaJIT" + AGAIN)

    def test_a_pcall_chain_ends_in_the_scene_scripts(self):
        run = subprocess.run([os.path.join(BIN, "fuzz_SceneScript"), CHAIN], capture_output=True, text=True,
                             timeout=60)
        # The sanitizers' report, as scripts/fuzz quotes it.
        report = [line for line in run.stderr.splitlines() if "ERROR" in line or line.startswith("SUMMARY")]
        self.assertEqual(run.returncode, 0, "\n".join(report) + "\nan unpatched LuaJIT" + AGAIN)


if __name__ == "__main__":
    BIN = os.path.join(sys.argv[1], "bin")
    if not os.path.exists(os.path.join(BIN, "fuzz_SceneScript")):
        print("no fuzz build in " + sys.argv[1])
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
