#!/usr/bin/env python3
"""Runs the LAN and level-disc tests many times on a loaded machine.

    python3 scripts/lan_stress.py [--build DIR] [--runs N] [--jobs J] [--load L] [--cpus LIST]
                                  [--entries REGEX] [--exclude REGEX] [--case EXECUTABLE:FILTER ...]
                                  [--keep FOLDER]

A load generator (stress-ng --cpu L, by default three times the cores)
runs for as long as the tests do. With --cpus (a list such as 10-14 or
0,2,4-6) the load generator and every test process are held to those cores
and "the cores" are those; without it, the machine's. Each test runs N
times (default 20), J runs at once (default: half the cores), and a table says how many
runs of each passed, with their median and longest times. The runs of one
CTest entry come one after another (an entry's scripts keep their work in
a folder of the build tree of their own), those of a --case side by side
(each test of an executable makes its own temporary folder). Without --case the tests
are the CTest entries whose names match --entries and not --exclude
(default: every LAN and level-disc entry of the build, the LAN tests, the
LAN level's console processes and hostile joiners, the level-disc
executables and their shards, but not the fixtures' start and stop entries,
which CTest runs with the tests that need them, the network namespace tests,
which change the machine's network, nor the two-player roads, which play in
real time on a screen of their own and run alone); each --case
is one executable of the build (a path below it) run with a GoogleTest
filter instead. The output of every failed run is kept in FOLDER (default
BUILD/lan-stress). Exits 0 when every run passed; a case that skipped
itself (no X server, say) did not run and is no pass.

A LAN run's consoles step together on the run's one clock, so a run's result
does not depend on the load: a failure here is a fault to mend, not a flake.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_ENTRIES = r"^tovik_(lan_|level_disc_)"
DEFAULT_EXCLUDE = r"(_start|_stop)$|netns|^tovik_lan_road"


def ctest_entries(build, pattern, exclude):
    listed = subprocess.run(["ctest", "--test-dir", build, "-N", "-R", pattern, "-E", exclude],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", listed, re.M)


def run_once(build, test, keep, number):
    """One run of `test` (("entry", name) or ("case", path, filter)): (label, passed, seconds, skipped)."""
    if test[0] == "entry":
        command = ["ctest", "--test-dir", build, "-R", "^" + re.escape(test[1]) + "$", "--output-on-failure"]
        label = test[1]
    else:
        command = [os.path.join(build, test[1]), "--gtest_filter=" + test[2], "--gtest_color=no"]
        label = os.path.basename(test[1]) + ":" + test[2]
    began = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace")
    seconds = time.monotonic() - began
    # A case that skipped itself (no X server, no python3 with its modules)
    # exits 0 with "[  PASSED  ] 0 tests": it did not run, so it is no pass.
    skipped = test[0] == "case" and "[  SKIPPED ]" in done.stdout
    passed = done.returncode == 0 and (test[0] == "entry" or "[  PASSED  ]" in done.stdout) and not skipped
    if not passed:
        os.makedirs(keep, exist_ok=True)
        name = re.sub(r"[^A-Za-z0-9_.-]+", "_", label)[:150] + ".run%d.log" % number
        with open(os.path.join(keep, name), "w") as out:
            out.write(" ".join(command) + "\n" + done.stdout)
    return label, passed, seconds, skipped


def cpu_list(text):
    """The cores of a list such as "10-14" or "0,2,4-6"."""
    cpus = set()
    for part in text.split(","):
        low, dash, high = part.partition("-")
        if not low.isdigit() or (dash and (not high.isdigit() or int(high) < int(low))):
            raise argparse.ArgumentTypeError("a list of cores such as 10-14 or 0,2,4-6, not " + text)
        cpus.update(range(int(low), int(high if dash else low) + 1))
    if not cpus:
        raise argparse.ArgumentTypeError("no core in " + text)
    return cpus


def main():
    # The defaults count the cores the runs are held to, so --cpus is read first.
    first = argparse.ArgumentParser(add_help=False)
    first.add_argument("--cpus", type=cpu_list)
    cpus = first.parse_known_args()[0].cpus
    cores = len(cpus) if cpus else os.cpu_count() or 1
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=max(1, cores // 2))
    parser.add_argument("--load", type=int, default=3 * cores)
    parser.add_argument("--cpus", type=cpu_list)
    parser.add_argument("--entries", default=DEFAULT_ENTRIES)
    parser.add_argument("--exclude", default=DEFAULT_EXCLUDE)
    parser.add_argument("--case", action="append", default=[])
    parser.add_argument("--keep")
    a = parser.parse_args()
    keep = a.keep or os.path.join(a.build, "lan-stress")
    if a.case:
        tests = []
        for case in a.case:
            path, _, pattern = case.partition(":")
            if not pattern or not os.path.isfile(os.path.join(a.build, path)):
                sys.exit("lan_stress: --case wants EXECUTABLE:FILTER with an executable of the build, not " + case)
            tests.append(("case", path, pattern))
    else:
        tests = [("entry", name) for name in ctest_entries(a.build, a.entries, a.exclude)]
    if not tests:
        sys.exit("lan_stress: no test to run")
    if a.cpus:
        # The load generator and the tests inherit the script's cores.
        try:
            os.sched_setaffinity(0, a.cpus)
        except OSError as error:
            sys.exit("lan_stress: cannot hold the runs to cores %s: %s" % (sorted(a.cpus), error))
    load = None
    if a.load > 0:
        if not shutil.which("stress-ng"):
            sys.exit("lan_stress: stress-ng is not installed (scripts/packages/lan.txt)")
        load = subprocess.Popen(["stress-ng", "--cpu", str(a.load), "--quiet"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    print("lan_stress: %d tests, %d runs each, %d at once, load %s on %d cores%s" %
          (len(tests), a.runs, a.jobs, "stress-ng --cpu %d" % a.load if load else "none", cores,
           " (%s)" % ",".join(str(cpu) for cpu in sorted(a.cpus)) if a.cpus else ""), flush=True)
    results = {}
    began = time.monotonic()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            def entry_runs(test):
                return [run_once(a.build, test, keep, n) for n in range(a.runs)]

            if a.case:
                runs = [pool.submit(lambda t=test, n=n: [run_once(a.build, t, keep, n)])
                        for n in range(a.runs) for test in tests]
            else:
                runs = [pool.submit(entry_runs, test) for test in tests]
            for run in concurrent.futures.as_completed(runs):
                for label, passed, seconds, skipped in run.result():
                    results.setdefault(label, []).append((passed, seconds))
                    if not passed:
                        print("lan_stress: a run of %s %s (kept in %s)" %
                              (label, "skipped itself instead of running" if skipped else "failed", keep), flush=True)
    finally:
        if load:
            os.killpg(load.pid, signal.SIGTERM)
            load.wait()
    failed = 0
    width = max(len(label) for label in results)
    print("%-*s  passed  median s  longest s" % (width, "test"))
    for label in sorted(results):
        outcomes = results[label]
        passes = sum(1 for passed, _ in outcomes if passed)
        failed += len(outcomes) - passes
        times = [seconds for _, seconds in outcomes]
        print("%-*s  %2d/%-3d  %8.1f  %9.1f" % (width, label, passes, len(outcomes), statistics.median(times),
                                                 max(times)))
    print("lan_stress: %d passed, %d failed in %.0f s" % (sum(len(r) for r in results.values()) - failed, failed,
                                                         time.monotonic() - began))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
