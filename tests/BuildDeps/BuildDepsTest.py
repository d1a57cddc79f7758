#!/usr/bin/env python3
"""scripts/build-deps without building a package, in a cache folder of the
test's own and with stand-in package indexes that give every source package
one version: the native LuaJIT of the fuzz build has a cache entry of its
own, never the cross build's, and a native call without an output file is
refused before it begins (the default output is the cross build's, which
would be left without every other package).

    tests/BuildDeps/BuildDepsTest.py
"""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "build-deps")

# The package indexes: no update, no source fetched, one version for all.
STAND_INS = {
    "apt-get": '#!/bin/sh\ncase "$*" in *update*) ;; *) exit 1 ;; esac\n',
    "apt-cache": "#!/bin/sh\necho 'Version: 1.0-1'\n",
}


class BuildDepsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.cache = os.path.join(self.folder, "cache")
        os.mkdir(self.cache)
        tools = os.path.join(self.folder, "bin")
        os.mkdir(tools)
        for name, text in STAND_INS.items():
            path = os.path.join(tools, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, VELUNARS_CACHE=self.cache, PATH=tools + os.pathsep + os.environ["PATH"])

    def build_deps(self, *arguments):
        return subprocess.run([SCRIPT, *arguments], env=self.env, capture_output=True, text=True, timeout=60)

    def entries(self, *arguments):
        run = self.build_deps(*arguments, "--entries")
        self.assertEqual(run.returncode, 0, run.stderr)
        return dict(line.split(" ", 1) for line in run.stdout.splitlines())

    def test_the_native_luajit_has_a_cache_entry_of_its_own(self):
        cross = self.entries()
        native = self.entries("--native")
        self.assertEqual(list(native), ["luajit"])
        self.assertNotIn(native["luajit"], cross.values())

    def test_a_native_call_without_an_output_file_is_refused_before_it_begins(self):
        run = self.build_deps("--native")
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(os.listdir(self.cache), [], run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
