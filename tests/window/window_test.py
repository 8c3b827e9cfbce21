#!/usr/bin/python3
"""The game in a real window, played with synthetic mouse and keyboard events.

Starts an X server of its own (Xvfb, on the display number it picks itself,
so that runs side by side never meet), opens `citydrive window --trace` on it
and plays as a person would with xdotool: the first-run screen, a
registration typed into its fields, the vehicle selection, the level list,
level 0; holds the up arrow and sees the vehicle move, presses Escape and sees
the pause screen. Then it stops the window and opens it again on the same
data folder: the player is still logged in, on the local backend kept there;
with --fresh the first-run screen shows again.

Every step waits for what the window's transcript says (the controls drawn,
the scenes loaded, the vehicle's place), never for a fixed time; each wait is
bounded, and the whole run by the test's timeout.
"""
import argparse
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

WAIT_SECONDS = 90
EMAIL = "window-player@citydrive.test"
PASSWORD = "Pw-Window-Player-42"


class Failure(Exception):
    pass


def start_x_server(log):
    """Xvfb on a free display; the display's name once it accepts clients."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT_SECONDS
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(left, 0))
        if not ready:
            xvfb.kill()
            raise Failure("Xvfb named no display")
        chunk = os.read(read_end, 16)
        if not chunk:
            raise Failure("Xvfb stopped before naming its display")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


class Window:
    """One `citydrive window` process and what its transcript has said."""

    def __init__(self, game, display, data_dir, log, *extra):
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        self.display = display
        self.env = env
        self.lines = []
        self.changed = threading.Condition()
        self.process = subprocess.Popen(
            [game, "window", "--data-dir", data_dir, "--size", "1024x640", "--trace", *extra],
            env=env, stdout=subprocess.PIPE, stderr=log, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.id = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^citydrive$").split()[0]

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)  # the window has ended
            self.changed.notify_all()

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=WAIT_SECONDS)
        if done.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def wait_for(self, what, test):
        """The first answer of test(lines) that is not None, waiting as lines come."""
        deadline = time.monotonic() + WAIT_SECONDS
        with self.changed:
            while True:
                found = test(self.lines)
                if found is not None:
                    return found
                if self.lines and self.lines[-1] is None:
                    raise Failure("the window ended while waiting for " + what)
                left = deadline - time.monotonic()
                if left <= 0:
                    tail = "\n  ".join(str(line) for line in self.lines[-15:])
                    raise Failure("no %s within %d s; the transcript ended with:\n  %s"
                                  % (what, WAIT_SECONDS, tail))
                self.changed.wait(left)

    @staticmethod
    def controls_of(line):
        """name -> (kind, x, y, w, h, enabled) from a "controls:" line."""
        text = line.split("] controls: ", 1)[1]
        controls = {}
        if text == "none":
            return controls
        for entry in text.split("; "):
            words = entry.split(" ")
            controls[words[1]] = (words[0], *map(int, words[2:6]), words[-1] != "off")
        return controls

    def controls_with(self, name, enabled=True):
        def test(lines):
            for line in reversed(lines):
                if line is not None and "] controls: " in line:
                    controls = self.controls_of(line)
                    shown = controls.get(name)
                    ok = shown is not None and (not enabled or shown[5])
                    return controls if ok else None
            return None
        return self.wait_for('"%s" on the screen' % name, test)

    def click(self, name):
        kind, x, y, w, h, _ = self.controls_with(name)[name]
        self.xdotool("mousemove", "--window", self.id, str(x + w // 2), str(y + h // 2),
                     "click", "1")

    def type_into(self, field, text):
        self.click(field)
        self.xdotool("type", "--delay", "15", text)

    def line_after(self, start, what, test):
        def find(lines):
            for line in lines[start:]:
                if line is not None and test(line):
                    return line
            return None
        return self.wait_for(what, find)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the window did not stop on SIGTERM")


def vehicle_place(line):
    words = line.split("] vehicle at ", 1)[1].split()
    return float(words[0]), float(words[1])


def play_into_a_level(window):
    window.click("FirstRunSignUpButton")
    window.type_into("RegisterEmailField", EMAIL)
    window.type_into("RegisterPasswordField", PASSWORD)
    window.type_into("RegisterRetryPasswordField", PASSWORD)
    window.click("RegisterButton")
    window.controls_with("LoggedInView", enabled=False)
    print("registered and logged in through the window")

    window.click("PlayButton")
    window.click("VehicleSelectButton")
    start = len(window.lines)
    window.click("LevelButton0")
    loaded = window.line_after(start, "the level scene", lambda l: "] scene \"Level\"" in l)
    print("screen changed:", loaded.split("] ", 1)[1])

    first = window.line_after(start, "the vehicle's place", lambda l: "] vehicle at " in l)
    before = vehicle_place(first)
    start = window.lines.index(first) + 1
    window.xdotool("mousemove", "--window", window.id, "5", "5", "keydown", "Up")
    try:
        moved = window.line_after(
            start, "the vehicle 5 m from where it stood",
            lambda l: "] vehicle at " in l and math.dist(vehicle_place(l), before) >= 5)
    finally:
        window.xdotool("keyup", "Up")
    print("vehicle moved from %.1f %.1f to %.1f %.1f" % (*before, *vehicle_place(moved)))

    start = len(window.lines)
    window.xdotool("key", "Escape")
    paused = window.line_after(start, "a pause screen",
                               lambda l: "] controls: " in l and "Resume" in l)
    print("Escape showed:", [n for n in window.controls_of(paused) if "Resume" in n])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--game", required=True, help="the citydrive executable")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print("window_test: %s is missing; run scripts/bootstrap" % tool, file=sys.stderr)
            return 2
    folder = tempfile.mkdtemp(prefix="citydrive-window-test-")
    log = open(os.path.join(folder, "log"), "w")
    xvfb = None
    windows = []
    try:
        xvfb, display = start_x_server(log)
        data_dir = os.path.join(folder, "device")
        windows.append(Window(args.game, display, data_dir, log))
        play_into_a_level(windows[-1])
        windows[-1].stop()

        # The next run continues: the account is remembered by the device
        # and known to the local backend kept in its folder.
        windows.append(Window(args.game, display, data_dir, log))
        windows[-1].controls_with("LoggedInView", enabled=False)
        print("opened again: still logged in")
        windows[-1].stop()

        # --fresh starts over: the first-run screen again.
        windows.append(Window(args.game, display, data_dir, log, "--fresh"))
        windows[-1].controls_with("FirstRunSignUpButton")
        print("opened with --fresh: the first-run screen")
        windows[-1].stop()
        print("window test passed")
        return 0
    except Failure as failure:
        log.flush()
        with open(os.path.join(folder, "log")) as text:
            sys.stderr.write(text.read()[-4000:])
        print("window test FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        for window in windows:
            if window.process.poll() is None:
                window.process.kill()
                window.process.wait()
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
