#!/usr/bin/env python3
"""Many routers updated at once: the wall time and the peak memory of `movaran update`.

Every router is a qrv508-sim process of its own on 127.0.0.N, answering each block a few
milliseconds late so that one update takes about two seconds, as over a slow link. Measured:
one router alone, then all of them at each --jobs value, the runs of a round in a rotating
order so that a slow stretch of the machine falls on every kind alike. Wall time is from the
program's start to its exit (the same span for every kind); peak memory is the program's
maximum resident set, from the kernel's accounting of the finished process.

With --restart-s MIN-MAX every router restarts after each image as a router does: it goes away
1 s after its last acknowledgement and comes back after a restart of MIN to MAX seconds in all,
spread evenly over the routers. Each --jobs value is then timed without and with --wait-back, on
the same span; before each run every router is serving again.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


GONE_AFTER_MS = 1000


def restart_options(index, count, restart_s):
    """A router's restart: gone 1 s after its image, back after MIN to MAX s in all."""
    if restart_s is None:
        return []
    low, high = restart_s
    total_ms = 1000 * (low + (high - low) * index / max(count - 1, 1))
    return ["--gone-after-ms", str(GONE_AFTER_MS),
            "--back-after-ms", str(int(total_ms) - GONE_AFTER_MS)]


def start_routers(sim, count, delay_ms, restart_s=None):
    routers = []
    for i in range(count):
        address = "127.0.%d.%d" % (1 + i // 250, 2 + i % 250)
        process = subprocess.Popen([sim, "--address", address, "--delay-ms", str(delay_ms)] +
                                   restart_options(i, count, restart_s),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        routers.append((address, process))
    wait_until_serving([address for address, _ in routers], 20, "start")
    return routers


def wait_until_serving(addresses, seconds, what):
    deadline = time.monotonic() + seconds
    for address in addresses:
        while not serving(address):
            if time.monotonic() > deadline:
                sys.exit("the simulated router on %s did not %s" % (address, what))
            time.sleep(0.05)


def serving(address):
    import socket
    with socket.socket() as probe:
        probe.settimeout(0.2)
        return probe.connect_ex((address, 23)) == 0


def run_update(movaran, addresses, jobs, password_file, wait_back=None):
    """Seconds from start to exit, peak resident memory in MB, and the summary."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as summary:
        summary_path = summary.name
    command = [movaran, "update", "--jobs", str(jobs), "--user", "admin", "--password-file",
               password_file, "--summary-json", summary_path] + addresses
    if wait_back is not None:
        command.insert(2, "--wait-back=%d" % wait_back)
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - started
    with open(summary_path) as f:
        result = json.load(f)
    os.unlink(summary_path)
    finished = sum(r["outcome"] == "finished" and (wait_back is None or r["back_after"] is not None)
                   for r in result["routers"])
    if os.waitstatus_to_exitcode(status) != 0 or finished != len(addresses):
        sys.exit("a run did not finish every router%s: %d of %d"
                 % (" and see it back" if wait_back else "", finished, len(addresses)))
    return seconds, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--movaran", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--routers", type=int, default=50)
    parser.add_argument("--jobs", default="1,10,50")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--delay-ms", type=int, default=5)
    parser.add_argument("--restart-s", help="MIN-MAX: each router restarts after its image")
    args = parser.parse_args()
    jobs_list = [int(j) for j in args.jobs.split(",")]
    restart_s = tuple(float(s) for s in args.restart_s.split("-")) if args.restart_s else None

    with tempfile.NamedTemporaryFile("w", delete=False) as password:
        password.write("admin\n")
    routers = start_routers(args.sim, args.routers, args.delay_ms, restart_s)
    addresses = [address for address, _ in routers]
    if restart_s is None:
        kinds = [("one router", [addresses[0]], 1, None)] + [
            ("%d routers, --jobs %d" % (len(addresses), jobs), addresses, jobs, None)
            for jobs in jobs_list]
    else:
        # A window well past the longest restart: every router is seen back.
        window = int(restart_s[1]) + 60
        kinds = [("%d routers, --jobs %d%s" % (len(addresses), jobs, label), addresses, jobs,
                  wait_back) for jobs in jobs_list
                 for label, wait_back in (("", None), (", --wait-back", window))]
    figures = {kind[0]: [] for kind in kinds}
    try:
        for run in range(args.runs):
            # Each round starts with another kind.
            order = kinds[run % len(kinds):] + kinds[:run % len(kinds)]
            for name, targets, jobs, wait_back in order:
                if restart_s is not None:
                    # Those the last run updated are still restarting.
                    time.sleep(GONE_AFTER_MS / 1000 + 0.5)
                    wait_until_serving(addresses, restart_s[1] + 30, "come back")
                seconds, peak = run_update(args.movaran, targets, jobs, password.name, wait_back)
                figures[name].append((seconds, peak))
                print("round %d  %-24s %7.2f s  %6.1f MB" % (run + 1, name, seconds, peak),
                      flush=True)
    finally:
        for _, process in routers:
            process.terminate()
        for _, process in routers:
            process.wait()
        os.unlink(password.name)

    def median(name, index):
        return statistics.median(f[index] for f in figures[name])

    def spread(name, index):
        values = [f[index] for f in figures[name]]
        return "%.2f..%.2f" % (min(values), max(values))

    print("\n%d simulated routers, %d ms per block, %d runs of each, load %.1f" %
          (args.routers, args.delay_ms, args.runs, os.getloadavg()[0]))
    if restart_s is not None:
        print("each restarting %g to %g s after its image (gone after %g s)"
              % (restart_s[0], restart_s[1], GONE_AFTER_MS / 1000))
        print("| run | wall time, median (min..max) | peak memory |")
        print("|---|---|---|")
        for name, _, _, _ in kinds:
            print("| %s | %.2f s (%s) | %.2f MB (%s) |" % (name, median(name, 0), spread(name, 0),
                                                         median(name, 1), spread(name, 1)))
        return
    print("| run | wall time, median (min..max) | / one router | peak memory | per router beyond one |")
    print("|---|---|---|---|---|")
    one_time = median("one router", 0)
    one_peak = median("one router", 1)
    for name, _, jobs, _ in kinds:
        seconds = median(name, 0)
        peak = median(name, 1)
        in_flight = 1 if name == "one router" else min(jobs, args.routers)
        extra = "" if in_flight == 1 else "%.0f kB" % ((peak - one_peak) * 1024 / (in_flight - 1))
        print("| %s | %.2f s (%s) | %.2f | %.2f MB (%s) | %s |" %
              (name, seconds, spread(name, 0), seconds / one_time, peak, spread(name, 1), extra))


if __name__ == "__main__":
    main()
