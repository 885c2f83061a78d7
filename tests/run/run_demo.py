#!/usr/bin/python3
"""The README's run command as a user meets it, on a display of its own (run under xvfb-run):
scripts/run --no-build on a temporary home and a free port, logon by keyboard, the quote board
moving by itself, F6, Escape and Enter ending both programs; then a second run that keeps a
changed layout, and one with --reset that restores it and is left by the caption's close button.

usage: run_demo.py REPO ARTIFACTS
Pictures: run_logon.png, run_welcome.png (when the server's welcome is due), run_quote_board_0s.png,
run_quote_board_3s.png, run_watch_list.png.
"""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")))
import end_with_parent  # noqa: E402

REPO = ARTIFACTS = None
# The longest wait for one thing to show on the screen: a loaded two-core machine can starve the
# terminal and the simulator for many seconds, and a passing run never waits this long.
WAIT = 90


def xdotool(*args, check=True):
    out = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and out.returncode:
        raise AssertionError("xdotool %s: %s" % (" ".join(args), out.stderr.strip()))
    return out.stdout


def windows():
    """Visible named windows of the display (the root has no name): [(id, x, y, width, height)]."""
    out = []
    for wid in xdotool("search", "--onlyvisible", "--name", ".", check=False).split():
        geometry = xdotool("getwindowgeometry", wid, check=False)
        pos = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if pos and size:
            w, h = int(size.group(1)), int(size.group(2))
            if w > 1 and h > 1:
                out.append((wid, int(pos.group(1)), int(pos.group(2)), w, h))
    return out


def screen_size():
    m = re.search(r"(\d+) (\d+)", xdotool("getdisplaygeometry"))
    return int(m.group(1)), int(m.group(2))


def wait_for(what, test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = test()
        if found:
            return found
        time.sleep(0.2)
    raise AssertionError("waited %d s for %s" % (seconds, what))


def screenshot(name):
    path = os.path.join(ARTIFACTS, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def differing_pixels(a, b, box):
    """Pixels that differ between two screenshots inside box (x, y, width, height)."""
    crop = "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1])
    out = subprocess.run(["compare", "-metric", "AE", "-extract", crop, a, b, "null:"],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def drawn_share(path, box):
    """The share of pixels inside box that are not the black background."""
    crop = "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1])
    out = subprocess.run(["convert", path, "-crop", crop, "+repage", "-colorspace", "Gray", "-threshold", "5%",
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True)
    return float(out.stdout)


class Run:
    """One scripts/run in a process group of its own, its output read as it comes."""

    def __init__(self, home, *args):
        self.proc = subprocess.Popen(
            [os.path.join(REPO, "scripts", "run"), "--no-build", "--home", home, "--port", "0", *args],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
            # Ends, stopping the terminal and the simulator, when this test does however it ends.
            preexec_fn=end_with_parent.leash(signal.SIGTERM))
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def value(self, pattern, seconds=30):
        def find():
            for line in self.lines:
                m = re.search(pattern, line)
                if m:
                    return m.group(1)
            return None
        return int(wait_for(pattern, find, seconds))

    def control(self, command):
        """The simulator's answer lines to one control command."""
        with socket.create_connection(("127.0.0.1", self.value(r"control port (\d+)"))) as s:
            s.sendall(command.encode() + b"\n")
            lines = []
            for line in s.makefile("rb"):
                line = line.decode().strip()
                if line == "OK":
                    return lines
                if line.startswith("ERR"):
                    raise AssertionError(line)
                lines.append(line)
        raise AssertionError("the simulator's control connection closed")

    def stats(self):
        words = self.control("stats")[0].split()
        return {k: int(v) for k, v in (w.split("=") for w in words[1:])}

    def ended(self, seconds):
        try:
            self.proc.wait(seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            if not self.ended(10):
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.reader.join(5)
        self.proc.stdout.close()

    def log(self):
        return "\n".join(self.lines)


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def watch_list_symbols():
    """"service:id" of each row of the shipped watch-list template (dBASE: header, then records)."""
    with open(os.path.join(REPO, "dist", "DB", "SSV_M.dbf"), "rb") as f:
        data = f.read()
    count, header, size = struct.unpack_from("<IHH", data, 4)
    fields, at = [], 32
    while data[at] != 0x0D:
        fields.append(data[at + 16])
        at += 32
    out = []
    for n in range(count):
        record = data[header + n * size:header + (n + 1) * size]
        cells, at = [], 1
        for length in fields:
            cells.append(record[at:at + length].decode("ascii", "replace").strip())
            at += length
        out.append("%s:%s" % (cells[3], cells[2]))
    return out


def welcome_due(home):
    """Whether the server's welcome box comes at this logon: the terminal shows it once a day and
    writes the date (YYYYMMDD) into Guest.ini only when the box has been answered."""
    try:
        with open(os.path.join(home, "Sys", "Guest.ini"), "rb") as f:
            text = f.read().decode("gbk", "replace")
    except OSError:
        return True
    m = re.search(r"^\s*RET_MESSAGE\s*=\s*(\d+)", text, re.MULTILINE)
    return not m or int(m.group(1)) != int(time.strftime("%Y%m%d"))


def wait_painted(what, box, seconds=WAIT):
    """Waits until the window at box (id, x, y, width, height) shows its light dialog face."""
    area = box[1:]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "screen.png")

        def painted():
            subprocess.run(["import", "-window", "root", path], check=True)
            return drawn_share(path, area) > 0.5
        wait_for(what, painted, seconds)


def new_window(what, known, seconds):
    """Waits for a visible window whose id is not among known."""
    return wait_for(what, lambda: next((w for w in windows() if w[0] not in known), None), seconds)


def log_on(run, home):
    """Waits for the logon window, types a user and a password, presses Enter; answers the
    server's welcome box when it is due. The frame and the logon window."""
    def logon_window():
        if run.proc.poll() is not None:
            raise AssertionError("scripts/run ended before the logon window:\n" + run.log())
        return windows()
    logon = wait_for("the logon window", logon_window, WAIT)[0]
    wait_painted("the logon window's paint", logon)
    screenshot("run_logon.png")
    width, height = screen_size()
    xdotool("key", "Tab")
    xdotool("type", "--delay", "20", "demo")
    xdotool("key", "Tab")
    xdotool("type", "--delay", "20", "any-password")
    xdotool("key", "Return")
    # The frame: a window at least as large as the screen's larger half.
    frame = wait_for("the main frame", lambda: next(
        (w for w in windows() if w[3] * w[4] >= width * height // 2), None), WAIT)
    # The box comes over the frame, and Guest.ini changes only once it is answered.
    if welcome_due(home):
        box = new_window("the server's welcome box", {frame[0], logon[0]}, WAIT)
        wait_painted("the welcome box's paint", box)
        screenshot("run_welcome.png")
        xdotool("key", "Return")
        wait_for("the welcome box to close", lambda: not any(w[0] == box[0] for w in windows()), WAIT)
    return frame, logon


class RunDemo(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="run_demo_home_")
        self.addCleanup(shutil.rmtree, self.home, True)

    def start(self, *args):
        run = Run(self.home, *args)
        self.addCleanup(run.kill)
        return run

    def quit(self, run, frame, by_close_button=False):
        """Escape in a quote layout, or the caption's close button, asks whether to leave; Enter
        answers OK. (On the first layout, opened before any quote layout, Escape has nowhere to
        lead and does nothing.)"""
        terminal = run.value(r"terminal pid (\d+)")
        simulator = run.value(r"quote simulator \(pid (\d+)\)")
        if by_close_button:
            _, x, y, w, _ = frame
            xdotool("mousemove", str(min(x + w, screen_size()[0]) - 13), str(max(y, 0) + 12))
            xdotool("click", "1")
        else:
            xdotool("key", "F6")  # a quote layout, where Escape leads out
            xdotool("key", "Escape")
        question = new_window("the exit question", {frame[0]}, WAIT)
        wait_painted("the exit question's paint", question)
        xdotool("key", "Return")
        self.assertTrue(run.ended(60), "scripts/run did not end after Escape and Enter:\n" + run.log())
        self.assertFalse(alive(terminal), "the terminal outlived scripts/run")
        self.assertFalse(alive(simulator), "the simulator outlived scripts/run")
        self.assertEqual(run.proc.returncode, 0, run.log())

    def test_the_logged_on_terminal_shows_moving_quotes_and_the_watch_list(self):
        run = self.start()
        frame, _ = log_on(run, self.home)
        _, x, y, w, h = frame
        sw, sh = screen_size()
        # The cells: the frame's client area on the screen, below its caption and bars, above its status line.
        left, top = max(x, 0), max(y, 0) + 80
        box = (left, top, min(x + w, sw) - left, min(y + h, sh) - 40 - top)
        wait_for("registered symbols", lambda: run.stats()["registered"] >= 20, WAIT)
        first = os.path.join(ARTIFACTS, "run_quote_board_0s.png")
        wait_for("the board's rows", lambda: drawn_share(screenshot("run_quote_board_0s.png"), box) > 0.05, WAIT)
        # Quotes come every three seconds; a loaded machine draws them when it can.
        later = os.path.join(ARTIFACTS, "run_quote_board_3s.png")
        wait_for("a cell of the board to change",
                 lambda: differing_pixels(first, screenshot("run_quote_board_3s.png"), box) > 0, WAIT)
        stats = run.stats()
        self.assertGreaterEqual(stats["registered"], 20, stats)
        self.assertGreater(stats["quotes"], 0, stats)

        xdotool("key", "F6")
        watch_list = set(watch_list_symbols())
        wait_for("the watch list's symbols registered",
                 lambda: len(watch_list & set(run.control("registered"))) >= 20, WAIT)
        # The symbols are asked for before the page is painted, and the board goes on moving until
        # it is: the page shows once the rows' numbers and codes, which no quote changes, are no
        # longer the board's, and most of its 30 rows have quotes (a row without one shows dashes:
        # about a fifth of the ink).
        codes = box[:2] + (100, box[3])

        def watch_list_shown():
            shot = screenshot("run_watch_list.png")
            return differing_pixels(later, shot, codes) > 0 and drawn_share(shot, box) > 0.05
        wait_for("the watch list's page with its quotes after F6", watch_list_shown, WAIT)
        self.quit(run, frame)

    def test_a_changed_layout_outlives_a_second_run_and_reset_restores_the_shipped_one(self):
        shipped = os.path.join(REPO, "build", "Sys", "VSptScheme.xml")
        layout = os.path.join(self.home, "Sys", "VSptScheme.xml")
        mine = os.path.join(self.home, "Sys", "MyNotes.txt")
        cases = [  # (arguments of the run, layout file kept as the user changed it, left by the close button)
            ((), True, False),
            (("--reset",), False, True),
        ]
        first = self.start()
        frame, _ = log_on(first, self.home)
        login = first.value(r"listening on 127\.0\.0\.1:(\d+)")
        with open(os.path.join(self.home, "Sys", "QVSock.ini"), "rb") as f:
            sock = f.read().decode("gbk")
        entry = re.search(r"SERVER_NAME_(\d+)=本机模拟行情", sock).group(1)
        self.assertIn("SERVER_PORT_%s=%d" % (entry, login), sock, "the free port is not in the entry")
        built = os.stat(os.path.join(REPO, "build", "Bin", "QVTerminal"))
        installed = os.stat(os.path.join(self.home, "Bin", "QVTerminal"))
        self.assertEqual((built.st_dev, built.st_ino), (installed.st_dev, installed.st_ino), "Bin is not linked")
        self.quit(first, frame)
        with open(layout, "ab") as f:
            f.write(b"<!-- changed by the user -->\n")
        with open(mine, "w") as f:
            f.write("a file the build does not ship\n")
        for args, kept, by_close_button in cases:
            run = self.start(*args)
            frame, _ = log_on(run, self.home)
            self.quit(run, frame, by_close_button)
            with open(layout, "rb") as f, open(shipped, "rb") as g:
                self.assertEqual(f.read() != g.read(), kept, args)
            self.assertTrue(os.path.exists(mine), "a file of the user's was removed by %s" % (args,))


if __name__ == "__main__":
    REPO, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
