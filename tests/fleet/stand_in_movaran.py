#!/usr/bin/python3
"""A stand-in for `movaran update`, for the module's unit tests: it does what the JSON plan named
by MOVARAN_STAND_IN_PLAN says, and records what it was given and what befell it.

The plan: `record` (a file this program keeps its record in, as JSON: argv, pid, the password it
got from the environment or its file, the signals it received), `stdout` and `stderr` (texts to
print), `summary` (a summary to write to --summary-json at start; none when absent), `logs`
(write ADDRESS.log in --log-dir for each address), `then`: `exit` (with the status `exit`),
`wait` (for a signal, which it honours as movaran does: its summary says interrupted, its status
is 128 + the signal) or `ignore` (SIGINT, SIGTERM and SIGHUP, until it is killed). It never lives
longer than a minute. Its record also keeps what lay at --summary-json when it started
(`summary_before`). `--version` names the image of SHA-256 `sha256` (5e... by default) and records
nothing."""

import json
import os
import signal
import sys
import time

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
LIFETIME_S = 60

record = {}


def keep_record():
    temporary = PLAN["record"] + ".new"
    with open(temporary, "w") as out:
        json.dump(record, out)
    os.replace(temporary, PLAN["record"])


def option(name):
    argv = sys.argv
    return argv[argv.index(name) + 1] if name in argv else None


def addresses():
    words = sys.argv[2:]
    skip = False
    found = []
    for word in words:
        if skip:
            skip = False
        elif word.startswith("--"):
            skip = True
        else:
            found.append(word)
    return found


def write_summary(summary):
    path = option("--summary-json")
    if path is not None:
        with open(path + ".tmp", "w") as out:
            json.dump(summary, out)
        os.replace(path + ".tmp", path)


def interrupted(signum, _frame):
    name = signal.Signals(signum).name
    record["signals"].append(name)
    record["ppid_at_signal"] = os.getppid()
    keep_record()
    summary = PLAN.get("summary")
    if summary is not None:
        summary = dict(summary)
        summary["run"] = dict(state="interrupted", exit_status=128 + signum, signal=name)
        summary["routers"] = [dict(entry, outcome="interrupted",
                                   reason="the run was interrupted (%s)" % name)
                              if entry["outcome"] in ("running", "pending") else entry
                              for entry in summary["routers"]]
        write_summary(summary)
    os._exit(128 + signum)


def main():
    if sys.argv[1:] == ["--version"]:
        print("movaran 1.0\nFirmware image: 1720313 bytes, SHA-256 %s\n"
              % PLAN.get("sha256", "5e" * 32))
        sys.exit(0)
    password_file = option("--password-file")
    record.update(argv=sys.argv, pid=os.getpid(), signals=[],
                  env_password=os.environ.get("MOVARAN_PASSWORD"))
    summary_path = option("--summary-json")
    try:
        with open(summary_path) as before:
            record["summary_before"] = before.read()
    except (TypeError, OSError):
        record["summary_before"] = None
    if password_file is not None:
        with open(password_file) as given:
            record["file_password"] = given.read()
        record["password_file_mode"] = os.stat(password_file).st_mode & 0o777
    for signum in SIGNALS:
        signal.signal(signum, signal.SIG_IGN if PLAN["then"] == "ignore" else interrupted)
    if PLAN.get("summary") is not None:
        write_summary(PLAN["summary"])
    log_dir = option("--log-dir")
    if PLAN.get("logs") and log_dir is not None:
        for address in addresses():
            with open(os.path.join(log_dir, address + ".log"), "w") as log:
                log.write("Connecting ...\r\n")
    sys.stdout.write(PLAN.get("stdout", ""))
    sys.stderr.write(PLAN.get("stderr", ""))
    sys.stdout.flush()
    sys.stderr.flush()
    keep_record()  # running: the test may signal it from now on
    if PLAN["then"] == "exit":
        sys.exit(PLAN["exit"])
    deadline = time.monotonic() + LIFETIME_S
    while time.monotonic() < deadline:
        time.sleep(0.05)
    sys.exit(99)


with open(os.environ["MOVARAN_STAND_IN_PLAN"]) as plan_file:
    PLAN = json.load(plan_file)

if __name__ == "__main__":
    main()
