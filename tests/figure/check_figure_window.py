#!/usr/bin/python3
"""Figure windows under a real display: an X server of our own (Xvfb), a
Wine prefix of our own with Wine's normal graphics driver (the project's
prefix draws nothing, by design), the host's command window fed through
its standard input, and screenshots of the screen read back as pixels.
The line must show where the data put it, the window must follow a new
plot, and draw itself again at a new size.

Usage: check_figure_window.py WINE_RUN TARVEK_EXE PREFIX
"""
import os
import subprocess
import sys
import time

RED = (255, 0, 0)
BLUE = (0, 0, 255)


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise AssertionError("the X server did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def screenshot(display):
    """The screen as (width, height, rows of (r, g, b))."""
    data = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, check=True, timeout=60).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


def close(a, b, tolerance=60):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def white_box(shot):
    """The bounding box of pure white: the axes' paper."""
    width, height, at = shot
    left, top, right, bottom = width, height, -1, -1
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if at(x, y) == (255, 255, 255):
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    return (left, top, right, bottom) if right > left else None


def ink_near(shot, x, y, color):
    _, _, at = shot
    return any(close(at(x + dx, y + dy), color) for dx in range(-3, 4) for dy in range(-3, 4))


def along(box, fraction, rising):
    left, top, right, bottom = box
    x = left + fraction * (right - left)
    y = bottom - fraction * (bottom - top) if rising else top + fraction * (bottom - top)
    return int(round(x)), int(round(y))


def wait_for(display, predicate, what, seconds=90):
    deadline = time.time() + seconds
    while time.time() < deadline:
        shot = screenshot(display)
        box = white_box(shot)
        if box and predicate(shot, box):
            return shot, box
        time.sleep(1)
    raise AssertionError("timed out waiting for " + what)


def line_shows(color, rising):
    def check(shot, box):
        return all(ink_near(shot, *along(box, f, rising), color) for f in (0.2, 0.4, 0.6, 0.8))
    return check


class Host:
    def __init__(self, wine_run, tarvek, env):
        self.process = subprocess.Popen([wine_run, tarvek], stdin=subprocess.PIPE, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def finish(self):
        try:
            self.send("exit")
            self.process.stdin.close()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def prepare_prefix(env, prefix):
    """A prefix of its own, made once, with Wine's default (X11) graphics driver."""
    ready = os.path.join(prefix, ".tarvek-display-ready")
    if os.path.exists(ready):
        return
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=240)
    subprocess.run(["wineserver", "-w"], env=env, timeout=240)
    open(ready, "w").close()


def check_windows(wine_run, tarvek, env, display):
    host = Host(wine_run, tarvek, env)
    try:
        host.send("plot([0 10], [0 10], 'r', 'LineWidth', 4)")
        shot, box = wait_for(display, line_shows(RED, True), "the red rising line")
        _, _, at = shot
        x, y = along(box, 0.8, False)
        assert at(x, y) == (255, 255, 255), "paper away from the line, saw %s" % (at(x, y),)
        first_width = box[2] - box[0]

        host.send("plot([0 10], [10 0], 'b', 'LineWidth', 4)")
        shot, box = wait_for(display, lambda s, b: line_shows(BLUE, False)(s, b) and
                             not any(ink_near(s, *along(b, f, True), RED) for f in (0.2, 0.8)),
                             "the blue falling line in place of the red one")

        host.send("set(gcf, 'Position', [0 0 760 520])")
        shot, box = wait_for(display, lambda s, b: b[2] - b[0] > first_width + 150 and
                             line_shows(BLUE, False)(s, b), "the window drawn again at its new size")
    finally:
        host.finish()


def main():
    wine_run, tarvek, prefix = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    server, display = start_x_server()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, TARVEK_WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    failed = 0
    try:
        prepare_prefix(env, prefix)
        check_windows(wine_run, tarvek, env, display)
        print("ok check_windows")
    except AssertionError as e:
        failed = 1
        print("FAILED check_windows", e)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=60)
        server.terminate()
        server.wait()
    print("%d passed, %d failed" % (1 - failed, failed))
    return failed


if __name__ == "__main__":
    sys.exit(main())
