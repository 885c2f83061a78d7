#!/usr/bin/python3
"""scripts/run where it must stop before it starts anything: bad arguments, and no display.

usage: run_script_test.py REPO
"""

import os
import subprocess
import sys
import tempfile
import unittest

REPO = None


class RunScriptRefusals(unittest.TestCase):
    def test_refusals_start_nothing_and_leave_the_home_alone(self):
        cases = [  # (arguments, environment changes, exit status, words of the message)
            (["--port", "x"], {}, 2, "--port takes a number"),
            (["--port", "70000"], {}, 2, "--port takes a number"),
            (["--colour"], {}, 2, "unknown argument --colour"),
            (["--home"], {}, 2, "--home needs a folder"),
            ([], {"DISPLAY": None, "WAYLAND_DISPLAY": None}, 1, "no display"),
            (["--server"], {"DISPLAY": "", "WAYLAND_DISPLAY": ""}, 1, "no display"),
        ]
        for args, changes, status, words in cases:
            with tempfile.TemporaryDirectory() as parent:
                home = os.path.join(parent, "home")
                env = dict(os.environ, DISPLAY=":99")
                for key, value in changes.items():
                    if value is None:
                        env.pop(key, None)
                    else:
                        env[key] = value
                argv = [os.path.join(REPO, "scripts", "run"), "--no-build", "--home", home] + args
                if args == ["--home"]:
                    argv = [os.path.join(REPO, "scripts", "run"), "--no-build", "--home"]
                out = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual(out.returncode, status, (args, out.stderr))
                self.assertIn(words, out.stderr, args)
                self.assertFalse(os.path.exists(home), "%s touched the home" % (args,))
                self.assertNotIn("quote simulator", out.stdout, args)

    def test_help_prints_the_usage_and_nothing_of_the_script(self):
        out = subprocess.run([os.path.join(REPO, "scripts", "run"), "--help"], capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        self.assertTrue(lines and lines[0].startswith("Starts the terminal"), out.stdout)
        self.assertIn("--port N", out.stdout)
        self.assertIn("example -- --wall-clock or -- --seed 7.", lines[-1])
        self.assertNotIn("set -euo", out.stdout)
        self.assertFalse(any(line.startswith("#") for line in lines), out.stdout)


if __name__ == "__main__":
    REPO = sys.argv.pop(1)
    unittest.main(verbosity=2)
