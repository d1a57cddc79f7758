#!/usr/bin/env python3
"""scripts/run-gtest's reading of a test program's output: which cases ended
with which result, and which one was still running when the output ended (a
process that died there), for plain cases and for cases with a parameter.

    tests/RunGtest/RunGtestTest.py
"""
import importlib.machinery
import os
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run-gtest")


def load_script():
    # The script's name has no .py, so it is loaded by hand.
    module = types.ModuleType("run_gtest")
    module.__file__ = SCRIPT
    importlib.machinery.SourceFileLoader("run_gtest", SCRIPT).exec_module(module)
    return module


RUN_GTEST = load_script()


class Results(unittest.TestCase):
    CASES = [
        ("a plain case passes and one fails",
         "[ RUN      ] Weed.Sways\n[       OK ] Weed.Sways (3 ms)\n"
         "[ RUN      ] Weed.Bends\nweed.cpp(12): error\n[  FAILED  ] Weed.Bends (1 ms)\n",
         {"Weed.Sways": "OK", "Weed.Bends": "FAILED"}, None),
        ("a case with a parameter fails",
         "[ RUN      ] Rows/Rocks.Settle/1\nrocks.cpp(40): error\n"
         "[  FAILED  ] Rows/Rocks.Settle/1, where GetParam() = 4-byte object <01-00 00-00> (0 ms)\n",
         {"Rows/Rocks.Settle/1": "FAILED"}, None),
        ("a typed case is skipped",
         "[ RUN      ] Kinds/Fish/0.Swims\n[  SKIPPED ] Kinds/Fish/0.Swims, where TypeParam = int (0 ms)\n",
         {"Kinds/Fish/0.Swims": "SKIPPED"}, None),
        ("the process dies inside a case",
         "[ RUN      ] Sand.Ripples\n[       OK ] Sand.Ripples (2 ms)\n[ RUN      ] Sand.Drifts\nwine: crash\n",
         {"Sand.Ripples": "OK"}, "Sand.Drifts"),
        ("the summary's list of failures ends no case again",
         "[ RUN      ] Weed.Bends\n[  FAILED  ] Weed.Bends (1 ms)\n[==========] 1 test ran.\n"
         "[  FAILED  ] 1 test, listed below:\n[  FAILED  ] Weed.Bends\n",
         {"Weed.Bends": "FAILED"}, None),
    ]

    def test_each_output(self):
        for name, output, ended, running in self.CASES:
            with self.subTest(name):
                self.assertEqual(RUN_GTEST.results(output), (ended, running))

    def test_a_failing_case_with_a_parameter_is_reported_with_its_own_lines(self):
        output = ("[ RUN      ] Rows/Rocks.Settle/0\n[       OK ] Rows/Rocks.Settle/0 (0 ms)\n"
                  "[ RUN      ] Rows/Rocks.Settle/1\nrocks.cpp(40): error\n"
                  "[  FAILED  ] Rows/Rocks.Settle/1, where GetParam() = 2 (0 ms)\n"
                  "[ RUN      ] Rows/Rocks.Settle/2\n")
        self.assertEqual(RUN_GTEST.case_output(output, "Rows/Rocks.Settle/1"),
                         "[ RUN      ] Rows/Rocks.Settle/1\nrocks.cpp(40): error\n"
                         "[  FAILED  ] Rows/Rocks.Settle/1, where GetParam() = 2 (0 ms)")


if __name__ == "__main__":
    unittest.main()
