"""The module movaran.fleet.update run as Ansible runs it on a managed host (python3 with the
arguments' file), with a stand-in for movaran that does as each test plans: what reaches movaran,
how its summary and exit status become the task's result, signals, and the folders of
summary_path and log_dir.

Usage: module_test.py --module UPDATE_PY [unittest args]"""

import argparse
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_movaran.py")
ROUTERS = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]
IMAGE = {"size": 1720313, "sha256": "5e" * 32, "test_image": True}
IMAGE_SIZE = IMAGE["size"]
SECRET = "pw-Stand-1n"
# The module's wait for movaran to end after a forwarded signal, and some slack.
STOP_GRACE_S = 10


def router(address, outcome, reason=None, size=0):
    return {"address": address, "outcome": outcome, "reason": reason, "bytes": size}


def summary(routers, state="ended", exit_status=0):
    return {"image": IMAGE, "run": {"state": state, "exit_status": exit_status, "signal": None},
            "routers": routers}


def all_finished():
    return summary([router(a, "finished", size=IMAGE_SIZE) for a in ROUTERS])


def option_values(argv):
    """The options of an update's command line, by name, and its addresses."""
    options, addresses = {}, []
    words = iter(argv[2:])
    for word in words:
        if word.startswith("--"):
            options[word] = next(words)
        else:
            addresses.append(word)
    return options, addresses


def wait_for(condition, what, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("%s within %d s" % (what, seconds))
        time.sleep(0.02)


def process_ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as status:
            return status.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def end_run(run):
    """Kills what a failed test left running: the module, and the stand-in, which may ignore
    signals."""
    if run.process.poll() is None:
        run.process.kill()
        run.process.communicate()
    record = run.record()
    if record is not None and not process_ended(record["pid"]):
        try:
            os.kill(record["pid"], signal.SIGKILL)
        except ProcessLookupError:
            pass


class ModuleRun:
    """One run of the module: its process, then its result."""

    def __init__(self, folder, args, plan, check_mode=False):
        own = tempfile.mkdtemp(prefix="run-", dir=folder)
        self.record_path = os.path.join(own, "record.json")
        plan = dict(plan, record=self.record_path)
        plan_path = os.path.join(own, "plan.json")
        with open(plan_path, "w") as out:
            json.dump(plan, out)
        module_args = dict(args)
        module_args.setdefault("routers", ROUTERS)
        module_args.setdefault("executable", STAND_IN)
        module_args.update(_ansible_remote_tmp=os.path.join(folder, "remote-tmp"),
                           _ansible_keep_remote_files=False, _ansible_check_mode=check_mode)
        args_path = os.path.join(own, "args.json")
        with open(args_path, "w") as out:
            json.dump({"ANSIBLE_MODULE_ARGS": module_args}, out)
        env = dict(os.environ, MOVARAN_STAND_IN_PLAN=plan_path)
        # A strict umask, as root's may be: the folders' modes must not depend on it.
        self.process = subprocess.Popen([sys.executable, ARGS.module, args_path],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, cwd=folder,
                                        preexec_fn=lambda: os.umask(0o077))
        self.stdout = self.stderr = None

    def record(self):
        try:
            with open(self.record_path) as record:
                return json.load(record)
        except FileNotFoundError:
            return None

    def wait_until_movaran_runs(self):
        wait_for(lambda: self.record() is not None or self.process.poll() is not None,
                 "the stand-in started")
        if self.record() is None:
            raise AssertionError("the module ended before movaran ran: %s" % self.finish())

    def finish(self, seconds=60):
        out, err = self.process.communicate(timeout=seconds)
        self.stdout, self.stderr = out.decode(), err.decode()
        try:
            return json.loads(self.stdout)
        except ValueError:
            raise AssertionError("the module ended with status %d and printed %r, %r"
                                 % (self.process.returncode, self.stdout, self.stderr))


class ModuleBranches(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="movaran-module-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def start_module(self, args, plan, check_mode=False):
        run = ModuleRun(self.folder, args, plan, check_mode)
        self.addCleanup(end_run, run)
        return run

    def run_module(self, args, plan, check_mode=False):
        run = self.start_module(args, plan, check_mode)
        result = run.finish()
        self.assertNotIn("Traceback", run.stdout + run.stderr)
        return result, run.record()

    def test_options_and_password_reach_movaran_and_its_summary_is_the_result(self):
        summary_path = self.path("summary.json")
        args = dict(user="admin", password=SECRET, jobs=4, max_failures=2, stall_timeout=7,
                    log_dir=self.path("logs"), summary_path=summary_path)
        result, record = self.run_module(args, {"summary": all_finished(), "then": "exit",
                                                "exit": 0, "logs": True,
                                                "stdout": "USER_ID:", "stderr": "3 finished\n"})

        options, addresses = option_values(record["argv"])
        self.assertEqual(record["argv"][:2], [STAND_IN, "update"])
        self.assertEqual(options, {"--user": "admin", "--jobs": "4", "--max-failures": "2",
                                   "--stall-timeout": "7", "--log-dir": self.path("logs"),
                                   "--summary-json": summary_path})
        self.assertEqual(addresses, ROUTERS)
        self.assertEqual(record["env_password"], SECRET)
        self.assertNotIn(SECRET, " ".join(record["argv"]))

        self.assertFalse(result.get("failed"), result)
        self.assertTrue(result["changed"])
        self.assertEqual(result["msg"], "3 of 3 routers finished")
        self.assertEqual(result["routers"], all_finished()["routers"])
        self.assertEqual(result["image"], IMAGE)
        self.assertEqual(result["run"]["state"], "ended")
        self.assertEqual((result["exit_status"], result["stdout"], result["stderr"]),
                         (0, "USER_ID:", "3 finished\n"))
        self.assertEqual(result["summary_path"], summary_path)
        self.assertEqual(result["cmd"], record["argv"])

    def test_the_password_file_is_private_and_removed(self):
        result, record = self.run_module(dict(password=SECRET, password_via="file"),
                                         {"summary": all_finished(), "then": "exit", "exit": 0})
        self.assertFalse(result.get("failed"), result)
        self.assertIsNone(record["env_password"])
        self.assertEqual((record["file_password"], record["password_file_mode"]),
                         (SECRET + "\n", 0o600))
        password_file = option_values(record["argv"])[0]["--password-file"]
        self.assertFalse(os.path.exists(password_file))
        self.assertNotIn(SECRET, " ".join(record["argv"]))

    def test_routers_that_did_not_finish_fail_the_task_with_their_reasons(self):
        skipped = "not started: 1 routers had failed (--max-failures 1)"
        stalled = "no acknowledgement for 7 s (100 blocks acknowledged)"
        cases = [
            ("max_failures stops the run, nothing was written", dict(max_failures=1),
             [router("127.0.0.2", "failed", "the router refused the login"),
              router("127.0.0.3", "skipped", skipped), router("127.0.0.4", "skipped", skipped)],
             False,
             "3 of 3 routers did not finish: 127.0.0.2: the router refused the login; "
             "127.0.0.3: %s; 127.0.0.4: %s" % (skipped, skipped)),
            ("stall_timeout gives a router up, the others were written", dict(stall_timeout=7),
             [router("127.0.0.2", "finished", size=IMAGE_SIZE),
              router("127.0.0.3", "failed", stalled, 409600),
              router("127.0.0.4", "finished", size=IMAGE_SIZE)],
             True, "1 of 3 routers did not finish: 127.0.0.3: " + stalled),
        ]
        for name, args, routers, changed, message in cases:
            with self.subTest(name):
                result, record = self.run_module(
                    args, {"summary": summary(routers, exit_status=1), "then": "exit", "exit": 1})
                option, value = next(iter(args.items()))
                self.assertEqual(
                    option_values(record["argv"])[0]["--" + option.replace("_", "-")], str(value))
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], message)
                self.assertEqual(result["changed"], changed)
                self.assertEqual(result["routers"], routers)
                self.assertEqual(result["exit_status"], 1)

    def test_retransmit_reaches_movaran_only_when_given(self):
        for args, expected in ((dict(retransmit="adaptive"), "adaptive"),
                               (dict(retransmit="fixed"), "fixed"), (dict(), None)):
            with self.subTest(args):
                result, record = self.run_module(
                    args, {"summary": all_finished(), "then": "exit", "exit": 0})
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(option_values(record["argv"])[0].get("--retransmit"), expected)

    def test_arguments_movaran_refuses_fail_with_its_first_line_and_no_routers(self):
        said = "movaran: --stall-timeout: Value 0 not in range 1 to 86400\nUsage: movaran ...\n"
        # Whatever lies at the summary's path is not this run's.
        result, _ = self.run_module(dict(stall_timeout=0, summary_path=self.path("s.json")),
                                    {"summary": all_finished(), "then": "exit", "exit": 2,
                                     "stderr": said})
        self.assertTrue(result["failed"])
        self.assertEqual(result["msg"], "movaran refused its arguments: " + said.splitlines()[0])
        self.assertEqual(result["exit_status"], 2)
        self.assertNotIn("routers", result)
        self.assertFalse(result["changed"])

    def test_no_summary_fails_with_movarans_last_words_and_an_earlier_summary_is_not_taken(self):
        said = "3 routers\nmovaran: cannot write the summary: No space left on device\n"
        for kind in ("file", "link"):
            with self.subTest(kind):
                summary_path = self.path("last-%s.json" % kind)
                elsewhere = self.path("earlier-%s.json" % kind)
                with open(elsewhere if kind == "link" else summary_path, "w") as out:
                    json.dump(all_finished(), out)
                if kind == "link":
                    os.symlink(elsewhere, summary_path)
                result, _ = self.run_module(dict(summary_path=summary_path),
                                            {"then": "exit", "exit": 1, "stderr": said})
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], "movaran ended with exit status 1 and wrote no "
                                 "summary: movaran: cannot write the summary: No space left on "
                                 "device")
                self.assertNotIn("routers", result)
                self.assertFalse(os.path.lexists(summary_path))
                if kind == "link":  # the link went, not what it pointed to
                    with open(elsewhere) as earlier:
                        self.assertEqual(json.load(earlier), all_finished())

    def interrupted_plan(self):
        routers = [router("127.0.0.2", "finished", size=IMAGE_SIZE),
                   router("127.0.0.3", "running", size=40960), router("127.0.0.4", "pending")]
        return {"summary": summary(routers, state="running"), "then": "wait"}

    def test_a_signal_to_the_module_is_passed_on_and_the_routers_reported_as_interrupted(self):
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            name = signal.Signals(signum).name
            with self.subTest(name):
                summary_path = self.path("summary-%s.json" % name)
                run = self.start_module(dict(summary_path=summary_path),
                                self.interrupted_plan())
                run.wait_until_movaran_runs()
                run.process.send_signal(signum)
                result = run.finish()

                self.assertEqual(run.record()["signals"], [name])
                self.assertTrue(result["failed"])
                self.assertEqual(result["exit_status"], 128 + signum)
                self.assertEqual(
                    result["msg"],
                    "movaran was interrupted by %s; 1 of 3 routers finished: "
                    "127.0.0.3: the run was interrupted (%s); "
                    "127.0.0.4: the run was interrupted (%s)" % (name, name, name))
                self.assertEqual(result["run"]["state"], "interrupted")
                self.assertEqual([e["outcome"] for e in result["routers"]],
                                 ["finished", "interrupted", "interrupted"])
                self.assertTrue(result["changed"])

    def test_a_movaran_that_does_not_end_after_the_signal_is_killed(self):
        plan = dict(self.interrupted_plan(), then="ignore")
        run = self.start_module(dict(summary_path=self.path("summary.json")), plan)
        run.wait_until_movaran_runs()
        signalled = time.monotonic()
        run.process.send_signal(signal.SIGTERM)
        result = run.finish()
        waited = time.monotonic() - signalled

        self.assertGreaterEqual(waited, STOP_GRACE_S)
        self.assertLess(waited, STOP_GRACE_S + 5)
        self.assertTrue(process_ended(run.record()["pid"]))
        self.assertTrue(result["failed"])
        self.assertEqual(result["exit_status"], -signal.SIGKILL)
        # The summary is the last one movaran wrote.
        self.assertEqual(result["msg"],
                         "movaran was interrupted by SIGTERM, and killed when it had not ended "
                         "%d s later; 1 of 3 routers finished: 127.0.0.3: running; "
                         "127.0.0.4: pending" % STOP_GRACE_S)

    def test_movaran_ends_when_the_module_is_killed(self):
        # As an async time-out kills the module's process group, which movaran's session
        # escapes.
        summary_path = self.path("summary.json")
        run = self.start_module(dict(summary_path=summary_path), self.interrupted_plan())
        run.wait_until_movaran_runs()
        module_pid = run.process.pid
        run.process.kill()
        run.process.communicate()

        wait_for(lambda: run.record()["signals"], "movaran signalled")
        record = run.record()
        self.assertEqual(record["signals"], ["SIGTERM"])
        self.assertNotEqual(record["ppid_at_signal"], module_pid)
        wait_for(lambda: process_ended(record["pid"]), "movaran ended")
        with open(summary_path) as written:
            self.assertEqual(json.load(written)["run"]["state"], "interrupted")

    def test_missing_folders_are_made_with_mode_0750(self):
        summary_path = self.path("var", "log", "movaran", "last-update.json")
        log_dir = self.path("logs", "site")
        result, record = self.run_module(dict(summary_path=summary_path, log_dir=log_dir),
                                         {"summary": all_finished(), "then": "exit", "exit": 0,
                                          "logs": True})
        self.assertFalse(result.get("failed"), result)
        self.assertIsNotNone(record)
        for made in ("var", "var/log", "var/log/movaran", "logs", "logs/site"):
            self.assertEqual(stat.S_IMODE(os.stat(self.path(made)).st_mode), 0o750, made)
        self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o700, "was there before")
        self.assertEqual(sorted(os.listdir(log_dir)), [a + ".log" for a in ROUTERS])
        self.assertTrue(os.path.isfile(summary_path))

    def test_paths_that_name_something_else_fail_cleanly_before_movaran_runs(self):
        os.mkdir(self.path("folder"))
        open(self.path("file"), "w").close()
        os.mkfifo(self.path("fifo"))
        os.symlink(self.path("nowhere"), self.path("dangling"))
        cases = [
            ("summary_path", "folder", False, "summary_path: %s is a folder; give the path of "
                                              "a file in it"),
            ("summary_path", "folder", True, "summary_path: %s is a folder; give the path of "
                                             "a file in it"),
            ("summary_path", "fifo", False, "summary_path: %s is not a regular file"),
            ("summary_path", "file/summary.json", False, "summary_path: {file} is not a folder"),
            ("summary_path", "dangling/summary.json", False,
             "summary_path: {dangling} is not a folder"),
            ("log_dir", "file", False, "log_dir: %s is not a folder"),
            ("log_dir", "file/logs", False, "log_dir: {file} is not a folder"),
        ]
        for option, name, check_mode, message in cases:
            with self.subTest(option=option, name=name, check_mode=check_mode):
                given = self.path(name)
                result, record = self.run_module({option: given},
                                                 {"summary": all_finished(), "then": "exit",
                                                  "exit": 0}, check_mode)
                self.assertTrue(result["failed"])
                expected = message.format(file=self.path("file"),
                                          dangling=self.path("dangling"))
                self.assertEqual(result["msg"], expected.replace("%s", given))
                self.assertIsNone(record, "movaran ran")

    def test_interface_reaches_search_update_and_the_check(self):
        result, record = self.run_module(dict(interface="eth1"),
                                         {"summary": all_finished(), "then": "exit", "exit": 0})
        self.assertFalse(result.get("failed"), result)
        self.assertEqual(option_values(record["argv"])[0]["--interface"], "eth1")

        unsent = ("movaran: no search probe could leave this machine: interface eth1 has no "
                  "link (is the cable plugged in?)\n")
        result, record = self.run_module(dict(routers=[], search=True, interface="eth1"),
                                         {"stderr": unsent, "then": "exit", "exit": 1})
        self.assertEqual(record["argv"][1:], ["search", "--all", "--interface", "eth1"])
        self.assertTrue(result.get("failed"), result)
        self.assertEqual(result["msg"], unsent[len("movaran: "):-1])

        # The login ports are asked through the interface: one that does not exist fails each.
        result, record = self.run_module(dict(routers=["127.0.0.1"], connect_timeout=2,
                                              interface="nosuch0"),
                                         {"then": "exit", "exit": 0}, check_mode=True)
        self.assertIsNone(record)
        self.assertEqual(result["routers"], [dict(address="127.0.0.1", answers=False,
                                                  reason="port 23: no such device")])

    def test_check_mode_makes_no_folder(self):
        # Nothing serves 127.0.0.1's login port here: the router does not answer.
        result, record = self.run_module(dict(routers=["127.0.0.1"], connect_timeout=2,
                                              summary_path=self.path("new", "summary.json"),
                                              log_dir=self.path("logs")),
                                         {"then": "exit", "exit": 0}, check_mode=True)
        self.assertIn("routers", result)
        self.assertIsNone(record)
        self.assertFalse(os.path.lexists(self.path("new")))
        self.assertFalse(os.path.lexists(self.path("logs")))


    def earlier_summary(self, name, routers, sha256=IMAGE["sha256"]):
        """A summary of an earlier run at a path of the test's own."""
        path = self.path(name)
        with open(path, "w") as out:
            json.dump(dict(summary(routers, state="interrupted", exit_status=130),
                           image=dict(IMAGE, sha256=sha256)), out)
        return path

    def test_wait_back_and_resume_reach_movaran_which_finds_the_earlier_summary_there(self):
        earlier = self.earlier_summary("resumed.json", [router("127.0.0.2", "finished",
                                                               size=IMAGE_SIZE)])
        with open(earlier) as kept:
            earlier_text = kept.read()
        for args, words in ((dict(summary_path=earlier, resume=True, wait_back=30),
                             ["--wait-back=30", "--resume"]),
                            (dict(summary_path=self.path("fresh.json")), [])):
            with self.subTest(args):
                result, record = self.run_module(
                    args, {"summary": all_finished(), "then": "exit", "exit": 0})
                self.assertFalse(result.get("failed"), result)
                self.assertEqual([w for w in record["argv"] if w.startswith("--wait-back") or
                                  w == "--resume"], words)
                if words:
                    self.assertEqual(record["summary_before"], earlier_text)
                else:
                    self.assertIsNone(record["summary_before"])

    def test_resumed_routers_are_no_change_and_one_not_back_fails_the_task(self):
        back = dict(router("127.0.0.2", "finished", size=IMAGE_SIZE), back_after=47.2,
                    gone_after=2.1)
        earlier = dict(router("127.0.0.3", "already_finished", size=IMAGE_SIZE),
                       back_after=12.5)
        not_back = dict(router("127.0.0.4", "not_back",
                               "did not come back within 300 s after its restart",
                               IMAGE_SIZE), back_after=None, gone_after=3.0)
        cases = [
            ("every router finished before: no change",
             [dict(earlier, address=a) for a in ROUTERS], 0, False, False,
             "3 of 3 routers finished (3 in an earlier run)"),
            ("one finished before, two now", [earlier, dict(back, address="127.0.0.4"), back],
             0, True, False, "3 of 3 routers finished (1 in an earlier run)"),
            ("a router not back fails the task", [back, earlier, not_back], 1, True, True,
             "1 of 3 routers did not finish: 127.0.0.4: did not come back within 300 s after its "
             "restart"),
        ]
        for name, routers, status, changed, failed, message in cases:
            with self.subTest(name):
                result, _ = self.run_module(
                    dict(summary_path=self.path("summary.json"), resume=True, wait_back=300),
                    {"summary": summary(routers, exit_status=status), "then": "exit",
                     "exit": status})
                self.assertEqual((result["changed"], bool(result.get("failed")), result["msg"]),
                                 (changed, failed, message))
                self.assertEqual([e.get("back_after") for e in result["routers"]],
                                 [e.get("back_after") for e in routers])

    def test_resume_and_wait_back_are_checked_before_movaran_runs(self):
        cases = [
            (dict(resume=True), "resume needs summary_path, the summary of the run to go on "
                                "with"),
            (dict(wait_back=-1), "wait_back is the seconds to wait for each router's restart, "
                                 "or 0 not to wait; not -1"),
        ]
        for args, message in cases:
            with self.subTest(args):
                result, record = self.run_module(args, {"summary": all_finished(),
                                                        "then": "exit", "exit": 0})
                self.assertTrue(result["failed"])
                self.assertEqual(result["msg"], message)
                self.assertIsNone(record, "movaran ran")

    def test_check_mode_resuming_asks_only_the_routers_it_would_update(self):
        # Only 127.0.36.4's login port answers: asking either of the others fails the task.
        addresses = ["127.0.36.2", "127.0.36.3", "127.0.36.4"]
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.36.4", 23))
        listener.listen(8)
        routers = [dict(router(addresses[0], "finished", size=IMAGE_SIZE), back_after=3.0),
                   router(addresses[1], "already_finished", size=IMAGE_SIZE),
                   router(addresses[2], "failed", "the router refused the login")]
        earlier = self.earlier_summary("check.json", routers)
        other = self.earlier_summary("other-image.json", routers, sha256="ab" * 32)
        refused = "port 23: connection refused"
        cases = [
            ("the router that failed", dict(summary_path=earlier), addresses, {}, False,
             "1 routers would be updated, 2 finished already; none was logged in to",
             [addresses[2]]),
            ("no earlier summary: all of them", dict(summary_path=self.path("none.json")),
             addresses[2:], {}, False,
             "1 routers would be updated, 0 finished already; none was logged in to",
             addresses[2:]),
            ("every router finished before: no change", dict(summary_path=earlier),
             addresses[:2], {}, False,
             "0 routers would be updated, 2 finished already; none was logged in to", []),
            ("waiting for restarts, one not seen back is updated",
             dict(summary_path=earlier, wait_back=60), addresses, {}, True,
             "1 of 3 routers do not answer: 127.0.36.3: " + refused,
             [addresses[1], addresses[2]]),
            ("a summary of another image", dict(summary_path=other), addresses, {}, True,
             "cannot resume from %s: it records a run with another image (SHA-256 %s...)"
             % (other, "ab" * 8), None),
        ]
        for name, args, asked_for, plan, failed, message, update in cases:
            with self.subTest(name):
                result, record = self.run_module(
                    dict(args, routers=asked_for, resume=True, connect_timeout=2),
                    dict(plan, then="exit", exit=0), check_mode=True)
                self.assertIsNone(record, "movaran updated")
                self.assertEqual((bool(result.get("failed")), result["msg"]), (failed, message))
                self.assertEqual(result.get("update"), update)
                if update is not None and not failed:
                    self.assertEqual(result["changed"], bool(update))
                    self.assertEqual(
                        [(e["address"], e["answers"], e["already_finished"])
                         for e in result["routers"]],
                        [(a, True if a in update else None, a not in update)
                         for a in asked_for])


class ModuleDocumentation(unittest.TestCase):
    """What validate-modules would compare, were its packages at hand: the documented options
    are the module's arguments, with their types, defaults and choices."""

    def test_the_documented_options_are_the_arguments(self):
        import importlib.util
        import yaml

        loader_spec = importlib.util.spec_from_file_location("movaran_update", ARGS.module)
        module = importlib.util.module_from_spec(loader_spec)
        loader_spec.loader.exec_module(module)
        captured = {}

        class Captured(Exception):
            pass

        def capture(argument_spec, **_):
            captured.update(argument_spec)
            raise Captured()

        module.AnsibleModule = capture
        with self.assertRaises(Captured):
            module.main()
        documented = yaml.safe_load(module.DOCUMENTATION)["options"]
        self.assertEqual(sorted(documented), sorted(captured))
        for name, argument in captured.items():
            with self.subTest(name):
                doc = documented[name]
                for field, default in (("type", "str"), ("default", None), ("choices", None),
                                       ("elements", None), ("required", False)):
                    self.assertEqual(doc.get(field, default), argument.get(field, default),
                                     field)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.module = os.path.abspath(ARGS.module)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
