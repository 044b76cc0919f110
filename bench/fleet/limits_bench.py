#!/usr/bin/env python3
"""Fleets under open-file limits: whether every router of `movaran update` finishes.

Each row runs N routers (each a qrv508-sim process of its own on 127.0.x.y) at a --jobs value
under an open-file limit set as `ulimit -n L` sets it (soft and hard alike), and tells whether
every router finished, what movaran said about --jobs, and the wall time from start to exit.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

from fleet_bench import start_routers


def run_row(movaran, addresses, jobs, limit, password_file):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as summary:
        summary_path = summary.name
    log_dir = tempfile.mkdtemp(prefix="limits-logs-")
    command = [movaran, "update", "--jobs", str(jobs), "--user", "admin", "--password-file",
               password_file, "--summary-json", summary_path, "--log-dir", log_dir] + addresses

    def limited():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

    started = time.monotonic()
    process = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=limited, text=True, errors="replace")
    seconds = time.monotonic() - started
    with open(summary_path) as f:
        result = json.load(f)
    os.unlink(summary_path)
    subprocess.run(["rm", "-rf", log_dir], check=True)
    outcomes = {}
    for router in result["routers"]:
        outcomes[router["outcome"]] = outcomes.get(router["outcome"], 0) + 1
    cut = [line for line in process.stderr.splitlines() if "is cut to" in line]
    words = "too many open files" in process.stderr.lower()
    return process.returncode, outcomes, cut, words, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--movaran", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--routers", type=int, default=1000)
    parser.add_argument("--limits", default="256,1024")
    parser.add_argument("--jobs", type=int, default=1000)
    args = parser.parse_args()

    with tempfile.NamedTemporaryFile("w", delete=False) as password:
        password.write("admin\n")
    os.chmod(password.name, 0o600)
    routers = start_routers(args.sim, args.routers, 0)
    addresses = [address for address, _ in routers]
    rows = []
    try:
        for limit in [int(l) for l in args.limits.split(",")]:
            status, outcomes, cut, words, seconds = run_row(args.movaran, addresses, args.jobs,
                                                            limit, password.name)
            rows.append((limit, status, outcomes, cut, words, seconds))
            print("ulimit -n %d: exit %d, %s, %.1f s" % (limit, status, outcomes, seconds),
                  flush=True)
    finally:
        for _, process in routers:
            process.terminate()
        for _, process in routers:
            process.wait()
        os.unlink(password.name)

    print("\n| routers | ulimit -n | --jobs | outcome | exit | what movaran said | wall time |")
    print("|---|---|---|---|---|---|---|")
    for limit, status, outcomes, cut, words, seconds in rows:
        outcome = ", ".join("%d %s" % (n, name) for name, n in sorted(outcomes.items()))
        said = cut[0].replace("movaran: ", "") if cut else "(no cut)"
        if words:
            said += "; too many open files"
        print("| %d | %d | %d | %s | %d | %s | %.1f s |" %
              (args.routers, limit, args.jobs, outcome, status, said, seconds))
    if any(status != 0 or set(outcomes) != {"finished"} for _, status, outcomes, *_ in rows):
        sys.exit(1)


if __name__ == "__main__":
    main()
