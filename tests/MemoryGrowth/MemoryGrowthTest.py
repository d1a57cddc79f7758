#!/usr/bin/env python3
"""bench/memory-growth's table of given samples (--table MINUTES), whose exit
status is a run's of MINUTES after the first: 0 only with a row for each of
the 1 + MINUTES minutes that has every figure the README names.

    tests/MemoryGrowth/MemoryGrowthTest.py
"""
import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "bench", "memory-growth")

# minute, resident, peak resident, baseline resident, private, baseline private
READ = "%d 480.0 490.1 121.0 111.2 17.6"


def table(minutes, samples):
    run = subprocess.run([SCRIPT, "--table", str(minutes)], input="".join(line + "\n" for line in samples),
                         capture_output=True, text=True, timeout=30)
    return run.returncode, run.stdout


class ExitStatus(unittest.TestCase):
    CASES = [
        ("no row", 0, [], 1),
        ("the first minute read", 0, [READ % 1], 0),
        ("no figure of the program read", 0, ["1 - - 121.0 - 17.6"], 1),
        ("no baseline read", 0, ["1 480.0 490.1 - 111.2 -"], 1),
        ("a row short of a run of one minute after the first", 1, [READ % 1], 1),
        ("every minute of it read", 1, [READ % 1, READ % 2], 0),
        ("its second minute not read", 1, [READ % 1, "2 - - 121.0 - 17.6"], 1),
        ("lines that are no samples count for none", 0, ["  the program ended"], 1),
    ]

    def test_each_run(self):
        for name, minutes, samples, status in self.CASES:
            with self.subTest(name):
                code, output = table(minutes, samples)
                self.assertEqual(code, status, output)

    # The four figures the README names, by their place in a sample line.
    FIGURES = [("the program's resident set", 1), ("the baseline's resident set", 3),
               ("the program's private memory", 4), ("the baseline's private memory", 5)]

    def test_a_row_lacking_any_one_figure_fails(self):
        for name, place in self.FIGURES:
            with self.subTest(name):
                sample = (READ % 1).split()
                sample[place] = "-"
                code, output = table(0, [" ".join(sample)])
                self.assertEqual(code, 1, output)

    def test_a_row_shows_the_programs_own_memory_above_the_baselines(self):
        code, output = table(0, [READ % 1])
        self.assertEqual(code, 0, output)
        self.assertIn("93.6", output.splitlines()[2].split(), output)


if __name__ == "__main__":
    unittest.main()
