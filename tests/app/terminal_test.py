#!/usr/bin/python3
"""tarvek.exe as a shell user meets it: through pipes (bare LF line ends,
errors and warnings on standard error, the exit status, the notice that
figures are drawn off screen) and at a terminal
(a pseudo-terminal in front of Wine's console: the continuation prompt,
Ctrl-C, also in a module call out of process, Ctrl-D, the history kept from
one session to the next).

    terminal_test.py TARVEK_EXE WINE_RUN
"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

TARVEK, WINE_RUN = sys.argv[1], sys.argv[2]
TIMEOUT = 30
CTRL_C, CTRL_D, UP = b"\x03", b"\x04", b"\x1b[A"


def run_piped(args, stdin=b""):
    return subprocess.run([WINE_RUN, TARVEK] + args, input=stdin, capture_output=True, timeout=TIMEOUT)


class ThroughPipes(unittest.TestCase):
    def test_batch_output_has_bare_line_ends_and_errors_go_to_standard_error(self):
        cases = [
            # args, stdout, stderr, exit status
            (["-r", "fprintf('%d\\n', 1:3)"], b"1\n2\n3\n", b"", 0),
            (["-r", "disp(1); error('boom'); disp(2)"], b"1\n", b"Error: boom\n", 1),
            (["-r", "disp(1); warning('careful'); disp(2)"], b"1\n2\n", b"Warning: careful\n", 0),
            (["-r", "x = [1 2"], b"", b"Error: Parse error at line 1: unbalanced brackets: '[' is not closed.\n", 1),
            (["-r", "disp('a'); exit(5)"], b"a\n", b"", 5),
            (["-x"], b"", None, 1),
        ]
        for args, out, err, status in cases:
            with self.subTest(args=args):
                r = run_piped(args)
                self.assertEqual(r.stdout, out)
                if err is not None:
                    self.assertEqual(r.stderr, err)
                else:
                    self.assertIn(b"usage: tarvek", r.stderr)
                    self.assertNotIn(b"\r", r.stderr)
                self.assertEqual(r.returncode, status)

    def test_a_script_file_prints_bare_line_ends(self):
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "s.tks")
            with open(script, "w") as f:
                f.write("a = 2 + 3\nerror('stopped')\n")
            r = run_piped([script])
        self.assertEqual((r.stdout, r.stderr, r.returncode), (b"a = 5\n", b"Error in s (line 2): stopped\n", 1))

    def test_the_command_window_on_a_pipe_continues_unfinished_commands(self):
        r = run_piped([], b"y = [1 2\n3 4]\nbad)\ndisp(7)\n")
        self.assertNotIn(b"\r", r.stdout + r.stderr)
        self.assertIn(b">> .. y =\n\n   1   2\n   3   4\n\n>> ", r.stdout)
        self.assertIn(b"7\n", r.stdout)
        self.assertIn(b"Error: Parse error", r.stderr)
        self.assertNotIn(b"Error", r.stdout)
        self.assertEqual(r.returncode, 0)

    def test_the_first_plot_at_the_prompt_says_once_that_figures_are_off_screen(self):
        r = run_piped([], b"plot(1:3)\nplot(3:-1:1)\ndisp(1)\n")
        notice = b"figures are drawn off screen; save one with print -dpng FILE or saveas(gcf, FILE).\n"
        self.assertEqual(r.stderr.count(notice), 1, r.stderr)
        self.assertNotIn(b"off screen", r.stdout)
        self.assertEqual(r.returncode, 0)


class AtATerminal(unittest.TestCase):
    """One session per test, its history in a file of its own."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.history = os.path.join(self.folder.name, "history")

    def tearDown(self):
        self.folder.cleanup()

    def start(self):
        env = dict(os.environ, TARVEK_HISTORY=self.history)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(WINE_RUN, [WINE_RUN, TARVEK], env)
        # Wide enough that no message wraps.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        self.seen = ""  # what the terminal showed, escapes and CRs taken out
        self.at = 0     # how far expect() has matched
        self.expect(r">>")

    def read_some(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 4096)
        except OSError:  # the session has ended and the terminal closed
            return False
        text = chunk.decode("latin-1")
        # The console draws a run of blanks as a cursor move.
        text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r", "", text)
        self.seen += text
        return bool(chunk)

    def expect(self, pattern):
        deadline = time.time() + TIMEOUT
        while True:
            m = re.compile(pattern).search(self.seen, self.at)
            if m:
                self.at = m.end()
                return m
            if time.time() > deadline or not self.read_some(deadline - time.time()):
                self.fail(f"no {pattern!r} in what the terminal showed:\n{self.seen[self.at:]!r}")

    def module_hosts(self):
        """The module hosts this session started: programs in module-host
        mode that inherited its history file's name."""
        mark = b"TARVEK_HISTORY=" + self.history.encode() + b"\0"
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"--module-host" not in f.read():
                        continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mark in f.read():
                        found.append(int(pid))
            except OSError:  # gone meanwhile, or not ours to read
                continue
        return found

    def type(self, keys):
        os.write(self.fd, keys)

    def ends_with(self, status):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            done, code = os.waitpid(self.pid, os.WNOHANG)
            if done:
                os.close(self.fd)
                self.assertEqual(os.waitstatus_to_exitcode(code), status)
                return
            self.read_some(0.2)
        os.kill(self.pid, 9)
        self.fail(f"the session did not end:\n{self.seen[self.at:]!r}")

    def test_an_unfinished_command_asks_for_more_and_ctrl_d_ends_the_session(self):
        self.start()
        for line in (b"y = [1 2", b"3 4]"):
            self.type(line + b"\r")
        self.expect(r"\.\. ?3 4\]\n")
        self.expect(r"y =\n\n +1 +2\n +3 +4\n")
        self.type(b"for k = 1:2\r")
        self.expect(r"\.\.")
        self.type(b"disp(k * 10)\r")
        self.expect(r"\.\.")
        self.type(b"end\r")
        self.expect(r"10\n20\n>>")
        self.type(b"s = 'abc' ...\r")
        self.expect(r"\.\.")
        self.type(b";\r")
        self.expect(r">>")
        self.type(CTRL_D)
        self.ends_with(0)

    def test_ctrl_c_clears_the_line_at_the_prompt_and_interrupts_a_running_command(self):
        self.start()
        self.type(b"never_run_this")
        self.expect(r"never_run_this")
        self.type(CTRL_C)
        self.expect(r"\^C\n>>")
        self.type(b"disp(41 + 1)\r")
        self.expect(r"\n42\n>>")
        self.type(b"x = [1 2")
        self.type(b"\r")
        self.expect(r"\.\.")
        self.type(CTRL_C)
        self.expect(r"\^C\n>>")  # what was gathered goes too: the next line starts afresh
        self.type(b"while true, end\r")
        time.sleep(1)
        self.type(CTRL_C)
        self.expect(r"Interrupted\.\n>>")
        self.type(b"exit(3)\r")
        self.ends_with(3)
        self.assertNotIn("never_run_this\n", self.seen)
        self.assertNotIn("Undefined", self.seen)

    def test_ctrl_c_ends_a_long_call_in_a_module_host_and_the_session_goes_on(self):
        self.start()
        self.type(b"x = 5; isolate faultprobe; isolate onedouble\r")
        self.expect(r">>")
        self.type(b"faultprobe('spin')\r")
        self.expect(r"spinning\n")
        self.type(CTRL_C)
        self.expect(r"Error: faultprobe was interrupted; its module host was restarted\n>>")
        self.type(b"y = onedouble(x)\r")
        self.expect(r"\ny = 10\n>>")
        self.type(b"faultprobe('usage')\r")
        self.expect(r"Error: Usage: faultprobe\(")
        self.assertEqual(len(self.module_hosts()), 1, "the interrupted module host is gone, the fresh one runs")
        self.type(b"exit(4)\r")
        self.ends_with(4)
        self.assertNotIn("Interrupted", self.seen)
        deadline = time.time() + TIMEOUT
        while self.module_hosts() and time.time() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.module_hosts(), [], "no module host outlives its session")

    def test_errors_and_output_keep_their_order_and_history_outlives_the_session(self):
        self.start()
        self.type(b"disp(1); warning('w'); disp(2); error('e')\r")
        self.expect(r"\n1\nWarning: w\n2\nError: e\n>>")
        self.type(b"disp(6 * 7)\r")
        self.expect(r"\n42\n>>")
        self.type(CTRL_D)
        self.ends_with(0)
        with open(self.history) as f:
            self.assertEqual(f.read().splitlines()[-1], "disp(6 * 7)")
        self.start()
        self.type(UP + b"\r")
        self.expect(r"\n42\n>>")
        self.type(CTRL_D)
        self.ends_with(0)

    def test_a_history_that_cannot_be_written_is_said_once(self):
        self.history = os.path.join(self.folder.name, "no-such-folder", "history")
        self.start()
        self.type(b"disp(1)\r")
        self.expect(r"tarvek: cannot write the command history to '.*no-such-folder.*'")
        self.type(b"disp(2)\r")
        self.expect(r"\n2\n>>")
        self.type(CTRL_D)
        self.ends_with(0)
        self.assertEqual(self.seen.count("cannot write the command history"), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
