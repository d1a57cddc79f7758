#!/usr/bin/env python3
"""scripts/generator-cache with a stand-in generator and a cache folder of
the test's own: the same generator (at another path, as in another clone)
with the same arguments and inputs gives its outputs without running, and a
change of any of them runs it again.

    tests/GeneratorCache/GeneratorCacheTest.py
"""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "generator-cache")

# Writes its argument and its input's text into two outputs, one in a
# subfolder, and counts its runs.
GENERATOR = """#!/bin/sh
echo run >> "$RUNS"
mkdir -p sub
printf '%s %s' "$1" "$(cat "$INPUT")" > first.dat
printf 'second' > sub/second.dat
"""


class GeneratorCacheTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.runs = os.path.join(self.folder, "runs")
        self.input = os.path.join(self.folder, "input.txt")
        self.write(self.input, "sand")

    def write(self, path, text, mode=0o644):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def generate(self, clone, argument="weed", generator=GENERATOR):
        """Runs the generator of a clone's folder through the cache; gives
        the outputs' texts."""
        out = os.path.join(self.folder, clone, "data")
        os.makedirs(out, exist_ok=True)
        tool = os.path.join(self.folder, clone, "gen")
        self.write(tool, generator, 0o755)
        env = dict(os.environ, VELUNARS_CACHE=os.path.join(self.folder, "cache"), RUNS=self.runs, INPUT=self.input)
        subprocess.run([SCRIPT, tool, "--outputs", "first.dat", "sub/second.dat", "--inputs", self.input, "--",
                        argument], cwd=out, env=env, check=True)
        texts = []
        for name in ("first.dat", "sub/second.dat"):
            with open(os.path.join(out, name)) as f:
                texts.append(f.read())
        return texts

    def run_count(self):
        with open(self.runs) as f:
            return len(f.readlines())

    def test_the_same_generator_in_another_clone_runs_once_and_a_change_runs_it_again(self):
        self.assertEqual(self.generate("first"), ["weed sand", "second"])
        self.assertEqual(self.generate("second"), ["weed sand", "second"])
        self.assertEqual(self.run_count(), 1)

        changes = [
            ("another argument", lambda: self.generate("third", argument="rocks"), ["rocks sand", "second"]),
            ("another input", lambda: (self.write(self.input, "fish"), self.generate("fourth"))[1],
             ["weed fish", "second"]),
            ("another generator", lambda: self.generate("fifth", generator=GENERATOR + "# changed\n"),
             ["weed fish", "second"]),
        ]
        for number, (name, generate, expected) in enumerate(changes, 2):
            self.assertEqual(generate(), expected, name)
            self.assertEqual(self.run_count(), number, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
