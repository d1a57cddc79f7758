#!/usr/bin/env python3
"""scripts/wine-session with a prefix of its own, under the outer session's
name with "-sessions" appended, and a virtual screen of its own each time:
a session killed with its process tree, as CTest kills a test on its
time-out, leaves no Wine process of its prefix behind, a second session
on a busy prefix says so and leaves the first one's server running, and the
session's backtraces name the function and source line where a program of
the project stalls.

    VELUNARS_STALL_PROBE=build/tests/WineSession/StallProbe.exe tests/WineSession/WineSessionTest.py
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "..", "..", "scripts", "wine-session")
# A session starts in seconds; a fresh prefix and a loaded machine take longer.
START_LIMIT = 600
# The watcher looks once a second; the server's processes then go at once.
END_LIMIT = 60
# The program that stalls in a function of its own (StallProbe/StallProbe.cpp).
PROBE = os.environ.get("VELUNARS_STALL_PROBE")
PROBE_SOURCE = os.path.join(HERE, "StallProbe", "StallProbe.cpp")


def base_prefix():
    cache = os.environ.get("VELUNARS_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "velunars")
    return os.environ.get("WINEPREFIX") or os.environ.get("VELUNARS_WINEPREFIX") or os.path.join(cache, "wineprefix")


PREFIX = base_prefix() + "-sessions"


def prefix_processes():
    """Names of the processes started for the prefix, by process id."""
    wanted = b"WINEPREFIX=" + PREFIX.encode() + b"\0"
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if wanted not in f.read() + b"\0":
                    continue
            with open("/proc/%s/comm" % pid) as f:
                found[int(pid)] = f.read().strip()
        except OSError:
            pass
    return found


def servers():
    return {pid for pid, name in prefix_processes().items() if name.startswith("wineserver")}


def children(pid):
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def kill_tree(pid):
    """As CTest ends a test that ran out of time: the process is stopped,
    its children are killed, then it is."""
    try:
        os.kill(pid, signal.SIGSTOP)
    except ProcessLookupError:
        return
    for child in children(pid):
        kill_tree(child)
    os.kill(pid, signal.SIGKILL)


def wait_for(condition, limit):
    end = time.monotonic() + limit
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.5)
    return True


class WineSessionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.env = dict(os.environ, VELUNARS_WINEPREFIX=PREFIX)
        # Its own virtual screen: nothing it shows reaches the outer session's.
        self.env.pop("DISPLAY", None)
        self.env.pop("WINEPREFIX", None)
        self.sessions = []
        self.assertEqual(prefix_processes(), {}, "a session of the prefix was left by an earlier run")

    def tearDown(self):
        for session in self.sessions:
            if session.poll() is None:
                kill_tree(session.pid)
                session.communicate()

    def start(self, command, *args):
        """A session running a shell command, which is told its marks' folder
        (then args)."""
        session = subprocess.Popen([SESSION, "bash", "-c", command, "command", self.folder, *args], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.sessions.append(session)
        return session

    def wait_ready(self, session):
        ready = os.path.join(self.folder, "ready")
        self.assertTrue(wait_for(lambda: os.path.exists(ready) or session.poll() is not None, START_LIMIT),
                        "the session did not start its command")
        if session.poll() is not None:
            self.fail("the session ended: %s" % (session.communicate(),))
        self.assertTrue(servers(), "no Wine server runs for the session's prefix")

    def test_a_killed_session_leaves_no_wine_process_of_its_prefix(self):
        session = self.start('touch "$1/ready"; sleep 600')
        self.wait_ready(session)
        kill_tree(session.pid)
        session.communicate()
        self.assertTrue(wait_for(lambda: not prefix_processes(), END_LIMIT),
                        "left running: %s" % prefix_processes())

    def test_a_second_session_on_a_busy_prefix_says_so_and_leaves_the_first_one_running(self):
        first = self.start('touch "$1/ready"; while [ ! -e "$1/go" ]; do sleep 0.2; done; '
                           '/usr/lib/wine/wine64 cmd.exe /c exit 7')
        self.wait_ready(first)
        server = servers()

        second = self.start("echo not reached")
        out, err = second.communicate(timeout=START_LIMIT)
        self.assertEqual(second.returncode, 2)
        self.assertNotIn("not reached", out)
        self.assertIn(PREFIX, err)
        self.assertIn("VELUNARS_WINEPREFIX", err)

        # The first session's own server still runs its programs.
        self.assertEqual(servers(), server)
        open(os.path.join(self.folder, "go"), "w").close()
        first.communicate(timeout=START_LIMIT)
        self.assertEqual(first.returncode, 7)
        self.assertTrue(wait_for(lambda: not prefix_processes(), END_LIMIT),
                        "left running: %s" % prefix_processes())

    def test_a_stalled_program_s_backtrace_names_its_function_and_source_line(self):
        self.assertTrue(PROBE and os.path.isfile(PROBE), "VELUNARS_STALL_PROBE names no program: %r" % PROBE)
        # The line of the probe's wait, where its stalled frame must point.
        with open(PROBE_SOURCE) as f:
            wait_line = next(n for n, line in enumerate(f, 1) if "WaitForSingleObject(" in line)
        session = self.start('/usr/lib/wine/wine64 "$2" >"$1/probe.out" 2>&1 </dev/null & '
                             'until grep -qs ready "$1/probe.out"; do kill -0 $! || exit 1; sleep 0.2; done; '
                             '"$VELUNARS_SESSION_BACKTRACE" "$1/backtraces.txt"', PROBE)
        out, err = session.communicate(timeout=START_LIMIT)
        self.assertEqual(session.returncode, 0, (out, err))
        with open(os.path.join(self.folder, "backtraces.txt")) as f:
            text = f.read()

        # Each thread's backtrace starts with a line naming its process.
        threads = re.split(r"^(?=Backtracing for thread )", text, flags=re.MULTILINE)
        probe = [thread for thread in threads if re.match(r".*\\StallProbe\.exe\):$", thread.split("\n")[0], re.I)]
        self.assertTrue(probe, "no thread of the probe in:\n" + text)
        self.assertRegex("".join(probe),
                         r"StallProbeWaitsForNothing\b.* at .*StallProbe\.cpp:%d\b" % wait_line)


if __name__ == "__main__":
    unittest.main(verbosity=2)
