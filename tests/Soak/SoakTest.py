#!/usr/bin/env python3
"""The soak's own waits and checks (scripts/soak), without Wine: the driver
answers through a stand-in that stops answering or ends, the run's limit
cuts a wait, and the frames after an event are asked for relative to those
before the first event.

    tests/Soak/SoakTest.py
"""
import importlib.machinery
import importlib.util
import os
import sys
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "soak")
loader = importlib.machinery.SourceFileLoader("soak", SCRIPT)
soak = importlib.util.module_from_spec(importlib.util.spec_from_loader("soak", loader))
loader.exec_module(soak)

# Answers "clock" with a time, never answers "memory", ends with status 3 on "end".
STAND_IN = r"""
import sys, time
for line in sys.stdin:
    command = line.strip()
    if command == "memory":
        time.sleep(3600)
    if command == "end":
        sys.exit(3)
    print("12.5" if command == "clock" else "ok", flush=True)
"""
# A bound that holds on a loaded machine, far below the stand-in's sleep.
PROMPT = 30


class DriverTest(unittest.TestCase):
    def setUp(self):
        self.driver = soak.Driver([sys.executable, "-c", STAND_IN])
        self.addCleanup(self.close)

    def close(self):
        start = time.monotonic()
        self.driver.close()
        self.assertLess(time.monotonic() - start, PROMPT)
        self.assertIsNotNone(self.driver.process.poll(), "the driver still runs")

    def test_a_command_left_unanswered_stalls_the_run_within_its_bound_and_names_the_command(self):
        self.assertEqual(self.driver.ask("clock", PROMPT), "12.5")
        start = time.monotonic()
        with self.assertRaisesRegex(soak.Stalled, 'gave no answer within 1 s to "memory"'):
            self.driver.ask("memory", 1)
        self.assertLess(time.monotonic() - start, PROMPT)
        # Its late answer would be taken for the next one's: nothing more is asked.
        with self.assertRaises(soak.Stalled):
            self.driver.ask("clock", PROMPT)

    def test_a_driver_that_ends_stalls_the_run_with_its_exit_status(self):
        with self.assertRaisesRegex(soak.Stalled, r'ended \(3\) before answering "end"'):
            self.driver.ask("end", PROMPT)


class RunLimitTest(unittest.TestCase):
    def test_the_runs_limit_cuts_a_longer_wait(self):
        start = time.monotonic()
        with self.assertRaisesRegex(soak.Stalled, "the run passed its limit of 1 s"):
            soak.wait_for(lambda: False, 2 * PROMPT, soak.RunLimit(1))
        self.assertLess(time.monotonic() - start, PROMPT)

    def test_without_a_limit_a_wait_ends_after_its_own_bound(self):
        self.assertIsNone(soak.wait_for(lambda: False, 1, soak.RunLimit(None)))
        self.assertIsNotNone(soak.wait_for(lambda: True, 1, soak.RunLimit(None)))


def floor_after(reference):
    floor = soak.FrameFloor()
    if reference is not None:
        floor.before_event(reference)
    return floor


def failed_events(befores_afters):
    """The events, in turn, whose frames after fell below the floor: the
    frames drawn over WINDOW_SECONDS before each event and after it, taken as
    the run takes them."""
    floor = soak.FrameFloor()
    failed = []
    for event, (before, after) in enumerate(befores_afters, 1):
        floor.before_event(before)
        if floor.too_few(after, soak.WINDOW_SECONDS):
            failed.append(event)
    return failed


class FramesTest(unittest.TestCase):
    def test_frames_after_an_event_are_asked_for_relative_to_those_before_the_first(self):
        cases = [
            # before the first event (None: the start), after, over seconds, enough
            ("a small machine, one frame a second", 8, 3, 8, True),
            ("a small machine, nearly still after", 8, 1, 8, False),
            ("a slow machine, one frame in 8 s after", 4, 1, 8, False),
            ("a fast machine", 240, 60, 8, True),
            ("a fast machine, crawling after", 240, 20, 8, False),
            ("held still", 16, 0, 8, False),
            ("held still at a fraction of a frame a second", 2, 0, 8, False),
            ("a shell that hangs for 10 s", 16, 5, 10, True),
            ("the start", None, 4, 8, True),
            ("the start, nearly still", None, 3, 8, False),
        ]
        for name, before, after, seconds, enough in cases:
            self.assertEqual(not floor_after(before).too_few(after, seconds), enough, name)

    def test_a_rate_that_falls_by_three_quarters_at_each_event_fails_and_a_steady_one_passes(self):
        # Each event keeps a quarter of the frames drawn just before it.
        self.assertEqual(failed_events([(240, 60), (60, 15), (15, 4), (4, 1)]), [2, 3, 4])
        # A slow machine that stays slow, and a fast one that wavers.
        self.assertEqual(failed_events([(8, 7), (7, 9), (9, 6), (6, 8)]), [])
        self.assertEqual(failed_events([(240, 180), (180, 250), (250, 90), (90, 200)]), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
