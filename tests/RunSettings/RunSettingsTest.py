#!/usr/bin/env python3
"""scripts/run-settings without a display, on the build's settings program,
in a Wine prefix of its own (the outer session's with "-settings"
appended) and with a shots folder of its own, a picture of an earlier run
already in it: the run passes only with a new picture of the dialog, taken
once its window is shown, and fails and leaves no picture when the screen
cannot be photographed.

    tests/RunSettings/RunSettingsTest.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run-settings")
BUILD = None
# What an earlier run left.
STALE = b"an earlier run's picture"


def base_prefix():
    cache = os.environ.get("VELUNARS_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "velunars")
    return os.environ.get("WINEPREFIX") or os.environ.get("VELUNARS_WINEPREFIX") or os.path.join(cache, "wineprefix")


class RunSettings(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        # A build folder of the test's own: the build's programs, its own shots.
        self.build = os.path.join(self.work, "build")
        os.makedirs(os.path.join(self.build, "shots"))
        os.symlink(os.path.join(os.path.abspath(BUILD), "bin"), os.path.join(self.build, "bin"))
        self.picture = os.path.join(self.build, "shots", "settings.png")
        with open(self.picture, "wb") as f:
            f.write(STALE)

    def stand_in(self, name, text):
        """A tool of the name on the stand-ins' folder, the returned path."""
        folder = os.path.join(self.work, "stand-ins")
        os.makedirs(folder, exist_ok=True)
        tool = os.path.join(folder, name)
        with open(tool, "w") as f:
            f.write("#!/bin/sh\n" + text)
        os.chmod(tool, 0o755)
        return folder

    def run_settings(self, path=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
        env["VELUNARS_WINEPREFIX"] = base_prefix() + "-settings"
        if path:
            env["PATH"] = path + os.pathsep + env["PATH"]
        run = subprocess.run([SCRIPT, self.build], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=300)
        return run.returncode, run.stdout

    def test_a_new_picture_of_the_dialog(self):
        # On a loaded machine the dialog's window exists a while before it is
        # shown: here for its first looks, then as the window manager has it.
        # The photographs say whether it had been seen shown.
        looks = os.path.join(self.work, "looks")
        shown = os.path.join(self.work, "shown")
        photographs = os.path.join(self.work, "photographs")
        self.stand_in("xwininfo", f"""out=$('{shutil.which("xwininfo")}' "$@") || exit
if [ "$1" = -id ]; then
  echo >>'{looks}'
  if [ $(wc -l <'{looks}') -le 3 ]; then
    out=$(printf '%s\\n' "$out" | sed s/IsViewable/IsUnMapped/)
  elif printf '%s\\n' "$out" | grep -q IsViewable; then
    touch '{shown}'
  fi
fi
printf '%s\\n' "$out"
""")
        stand_ins = self.stand_in("xwd", f"""if [ -f '{shown}' ]; then echo shown; else echo unshown; fi >>'{photographs}'
exec '{shutil.which("xwd")}' "$@"
""")
        code, output = self.run_settings(stand_ins)
        self.assertEqual(code, 0, output)
        with open(photographs) as f:
            self.assertEqual(f.read(), "shown\n", output)
        self.assertIn(self.picture, output.splitlines()[-1])
        with open(self.picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", output)
        # The dialog's text and controls over the desktop: a screen
        # photographed before the dialog drew is a colour or two.
        colours = subprocess.run(["identify", "-format", "%k", self.picture], capture_output=True, text=True,
                                 check=True, timeout=60).stdout
        self.assertGreater(int(colours), 50)

    def test_a_screen_that_cannot_be_photographed_fails_without_a_picture(self):
        code, output = self.run_settings(self.stand_in("xwd", "exit 1\n"))
        self.assertNotEqual(code, 0, output)
        self.assertFalse(os.path.exists(self.picture), output)
        self.assertNotIn("a picture of the virtual screen", output)


if __name__ == "__main__":
    BUILD = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
