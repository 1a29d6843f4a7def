"""The two front ends' LAN run's own machinery (frontend_lan_run.py).

A program the run stops for a while (the paused joiner's stall) resumes
and ends as it would have, even when the process group of whatever started
the run loses its last parent outside meanwhile, as a test command started
in the background does: the system hangs up a stopped process in such a
group. A program that is not stopped ends with its own code, and one still
running when the run's script ends is ended with it.

    frontend_lan_run_test.py
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import frontend_lan_run as run  # noqa: E402

# A program that waits a little and ends with code 3.
PROGRAM = [sys.executable, "-c", "import sys, time; time.sleep(1.5); sys.exit(3)"]


def stopped_while_orphaned(folder):
    """The return code of PROGRAM started by run.start_program, stopped and
    resumed while its starter's process group lost its last outside parent.

    A forks B; B leads a process group of its own (as a job a shell starts
    in the background does), starts PROGRAM, stops it and tells A, which
    ends then: B's group then has no parent outside it. B resumes the
    program and writes its code to the pipe."""
    codes_r, codes_w = os.pipe()
    ready_r, ready_w = os.pipe()
    a = os.fork()
    if a == 0:
        os.close(codes_r)
        b = os.fork()
        if b == 0:
            os.close(ready_r)
            code = "B failed"
            try:
                os.setpgid(0, 0)
                with open(os.path.join(folder, "out"), "wb") as out, open(os.path.join(folder, "err"), "wb") as err:
                    process = run.start_program(PROGRAM, folder, dict(os.environ), out, err)
                    os.kill(process.pid, signal.SIGSTOP)
                    os.write(ready_w, b"s")
                    # A ends meanwhile; B is given to another parent.
                    deadline = time.monotonic() + 30
                    while os.getppid() == a and time.monotonic() < deadline:
                        time.sleep(0.02)
                    time.sleep(0.2)
                    os.kill(process.pid, signal.SIGCONT)
                    code = str(process.wait(timeout=60))
            finally:
                os.write(codes_w, code.encode())
                os._exit(0)
        os.close(ready_w)
        os.read(ready_r, 1)
        os._exit(0)
    os.close(codes_w)
    os.close(ready_w)
    os.close(ready_r)
    os.waitpid(a, 0)
    chunks = []
    while True:
        chunk = os.read(codes_r, 64)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(codes_r)
    return b"".join(chunks).decode()


class StartProgramTest(unittest.TestCase):
    def test_a_stopped_program_resumes_though_its_starters_group_was_orphaned(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(stopped_while_orphaned(folder), "3")

    def test_a_program_ends_with_its_own_code_in_its_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "out"), "wb") as out, open(os.path.join(folder, "err"), "wb") as err:
                process = run.start_program(
                    [sys.executable, "-c", "import os, sys; print(os.getcwd()); sys.exit(5)"], folder,
                    dict(os.environ), out, err)
                self.assertEqual(process.wait(timeout=60), 5)
            with open(os.path.join(folder, "out"), encoding="utf-8") as f:
                self.assertEqual(os.path.realpath(f.read().strip()), os.path.realpath(folder))

    def test_a_program_still_running_ends_with_the_runs_script(self):
        with tempfile.TemporaryDirectory() as folder:
            script = ("import os, sys; sys.path.insert(0, %r); import frontend_lan_run as run; "
                      "p = run.start_program([sys.executable, '-c', 'import time; time.sleep(120)'], %r, "
                      "dict(os.environ), None, None); print(p.pid, flush=True)" % (here, folder))
            done = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True, timeout=60)
            pid = int(done.stdout.strip())
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                # A zombie waits for its new parent: read its state.
                try:
                    with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
                        if f.read().split(") ")[1].startswith("Z"):
                            break
                except OSError:
                    break
                time.sleep(0.05)
            else:
                os.kill(pid, signal.SIGKILL)
                self.fail("the program went on after the run's script ended")


if __name__ == "__main__":
    unittest.main()
