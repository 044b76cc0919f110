# -*- coding: utf-8 -*-
# Copyright: 2026 The Movaran developers

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r"""
---
module: update
short_description: Write Movaran's firmware image into the QRV508 routers of a site
version_added: 1.0.0
description:
  - Runs C(movaran update) on the managed host, a machine on the routers' network segment where
    Movaran is installed, and returns its summary (per router the outcome, the reason of a
    failure, the bytes acknowledged and the time taken; the image's size and SHA-256).
  - The routers are named by I(routers), or found by a search (C(movaran search --all), which
    waits its full 10 seconds) with I(search=true).
  - The task is C(changed) when any router acknowledged image bytes, and C(failed) when any
    router did not finish; its message names each such router with the reason.
  - The password goes to Movaran through its environment or through a file only the managed
    host's user can read, removed afterwards; never on a command line, which other users can
    read.
  - In check mode nothing logs in and nothing is written. With I(routers) the module opens a TCP
    connection to each router's login port (23) and closes it at once, and says which routers
    answer; with I(search=true) it says which routers answered the search. A router that does not
    answer fails the task, as it would fail the update. With I(resume=true) it also lists which
    routers the update would write, and asks only those.
  - With I(wait_back), each router that took the image is watched until it is back from its
    restart; one that is not back within the window fails the task.
  - With I(resume=true) the task is idempotent. Routers that the summary at I(summary_path) shows
    finished with Movaran's image are not contacted, so that a second run of the same play reports
    C(changed=false) and contacts no router.
author:
  - Movaran maintainers
requirements:
  - Movaran on the managed host (the C(movaran) Debian package or a build of it).
options:
  routers:
    description:
      - The routers' IPv4 addresses, updated in the order given.
      - Give either this or I(search=true).
    type: list
    elements: str
  search:
    description:
      - Update every router that answers a search from the managed host instead of a list.
      - The search sends its probe on every network of the managed host; a host that sits on
        more networks than the routers' may find routers that are not meant.
    type: bool
    default: false
  user:
    description:
      - The answer to the router's user-ID prompt (C(movaran update --user)).
      - Without it a router that asks for the user ID fails, as there is no terminal to ask on.
    type: str
  password:
    description:
      - The answer to the router's password prompt. It is never logged nor shown, and goes to
        Movaran as I(password_via) says.
      - Without it, C(MOVARAN_PASSWORD) from the task's environment (the C(environment) keyword)
        is used, if there is one.
    type: str
  password_via:
    description:
      - How the password reaches Movaran. C(environment) sets C(MOVARAN_PASSWORD) for Movaran's
        process alone; C(file) writes it to a file of mode 0600 in the module's private temporary
        folder, hands it over with C(--password-file), and removes it when Movaran has ended.
    type: str
    choices: [environment, file]
    default: environment
  jobs:
    description:
      - How many routers are updated at the same time (C(movaran update --jobs)).
      - Without it Movaran's own default applies.
    type: int
  max_failures:
    description:
      - Stop starting routers once this many have failed (C(movaran update --max-failures)); the
        routers not started are reported as skipped.
    type: int
  stall_timeout:
    description:
      - Give a router up after this many seconds without acknowledgement progress
        (C(movaran update --stall-timeout)).
    type: int
  interface:
    description:
      - The managed host's network interface to search and update through, alone
        (C(movaran search --interface), C(movaran update --interface)). A host with two
        interfaces on the routers' network needs it; otherwise everything for that network
        leaves by the first of them.
      - In check mode the routers' login ports are asked through it too.
    type: str
  retransmit:
    description:
      - When a block is sent again (C(movaran update --retransmit)). C(fixed) waits the router's
        10 seconds each time; C(adaptive) waits what the router's acknowledgements have shown it
        needs, for links that lose datagrams.
      - Without it Movaran's own default (C(fixed)) applies.
    type: str
    choices: [fixed, adaptive]
  log_dir:
    description:
      - A folder on the managed host where Movaran keeps each router's log
        (C(movaran update --log-dir)).
      - The folder and those above it are made when missing, with mode 0750.
    type: path
  summary_path:
    description:
      - Keep Movaran's JSON summary at this path on the managed host. Movaran writes it as each
        router ends, so it tells how far a run that was cut short got.
      - Without it the summary is written to the module's temporary folder and removed.
      - The folders above it are made when missing, with mode 0750. A summary of an earlier run
        there is removed before Movaran starts, unless I(resume=true) goes on from it; a folder
        or another kind of file there fails the task.
    type: path
  wait_back:
    description:
      - Seconds to wait, from each router's last acknowledgement, for it to come back from the
        restart that writes the image into its flash (C(movaran update --wait-back)). Movaran
        watches it without logging in; a router not back by then fails the task with the reason.
      - 0 does not wait. Some routers restart only on a power cycle; they are reported as not
        seeming to restart, and do not fail the task.
    type: int
    default: 0
  resume:
    description:
      - Go on with the run that the summary at I(summary_path) records (C(movaran update
        --resume)), which is then kept instead of removed. Routers it shows finished with
        Movaran's image (and, with I(wait_back), back) are not contacted and are returned with
        the outcome C(already_finished). Every other router is updated as usual.
      - Needs I(summary_path). A summary there that Movaran cannot go on with (written for
        another image, cut off, not a summary) fails the task before any router is contacted.
    type: bool
    default: false
  executable:
    description:
      - The movaran program to run, a name looked up on the managed host's C(PATH), or a path.
    type: path
    default: movaran
  connect_timeout:
    description:
      - In check mode, how many seconds to wait for each router's login port to answer.
    type: float
    default: 5
notes:
  - An update of many routers takes as long as Movaran needs for all of them; give the task
    C(async) and C(poll) when that is longer than the SSH connection may stay idle.
  - When the task is interrupted (the module gets SIGINT, SIGTERM or SIGHUP), the signal is passed
    on to Movaran, which ends its transfers and reports the routers as interrupted.
  - When the module's process is killed, as an C(async) time-out kills it, Movaran gets SIGTERM
    and ends too, its summary (kept with I(summary_path)) saying C(interrupted); it never goes on
    writing routers after the task has failed.
  - Supports check mode.
  - The manual page movaran(1) on the managed host describes the command, its options and its
    summary.
"""

EXAMPLES = r"""
- name: Update the three routers of a site
  movaran.fleet.update:
    routers: [192.168.1.11, 192.168.1.12, 192.168.1.13]
    user: admin
    password: "{{ vault_router_password }}"
    summary_path: /var/log/movaran/last-update.json

- name: Update every router that answers a search, four at a time, through a password file
  movaran.fleet.update:
    search: true
    user: admin
    password: "{{ vault_router_password }}"
    password_via: file
    jobs: 4
    max_failures: 3
    log_dir: /var/log/movaran
  register: site_update

- name: Say which routers answer, without logging in to any
  movaran.fleet.update:
    routers: "{{ site_routers }}"
  check_mode: true

- name: Update the routers not yet updated, and wait up to 5 minutes for each to come back
  movaran.fleet.update:
    routers: "{{ site_routers }}"
    user: admin
    password: "{{ vault_router_password }}"
    summary_path: /var/log/movaran/last-update.json
    resume: true
    wait_back: 300
"""

RETURN = r"""
routers:
  description:
    - One entry per router, in Movaran's order, as Movaran's summary has it (entries may carry
      more fields than those listed here).
    - In check mode each entry has only C(address), C(answers) and C(reason), and with
      I(resume=true) C(already_finished).
  returned: always, when a router was named or found
  type: list
  elements: dict
  contains:
    address:
      description: The router's IPv4 address.
      type: str
      sample: 192.168.1.11
    outcome:
      description: C(finished), C(failed), C(not_back) (finished, but not back from its restart
        within I(wait_back)), C(already_finished) (finished in the run resumed, not contacted),
        C(interrupted), C(skipped), C(pending) or C(running).
      type: str
      sample: finished
    reason:
      description: Why the router did not finish; null when it did.
      type: str
      sample: the router refused the login
    bytes:
      description: Image bytes the router acknowledged.
      type: int
      sample: 1720313
    seconds:
      description: How long the router's update took.
      type: float
      sample: 0.42
    back_after:
      description: Seconds from the router's last acknowledgement until it was back from its
        restart; null when it was not waited for (I(wait_back) 0) or not seen back.
      type: float
      sample: 47.2
    gone_after:
      description: Seconds from the last acknowledgement until the router was first seen gone for
        its restart; null when it was not seen gone.
      type: float
      sample: 2.1
    answers:
      description: In check mode, whether the router answered; null for a router not asked,
        which the update would not contact.
      type: bool
      sample: true
    already_finished:
      description: In check mode with I(resume=true), whether the summary shows the router
        finished with Movaran's image, so that the update would not contact it.
      type: bool
      sample: false
image:
  description: The image Movaran carries, from its summary.
  returned: when Movaran wrote a summary
  type: dict
  contains:
    size:
      description: Its size in bytes.
      type: int
    sha256:
      description: Its SHA-256, in hexadecimal.
      type: str
    test_image:
      description: Whether it is the generated test image, which is not firmware.
      type: bool
run:
  description: Movaran's account of the run (state, start and end, exit status, signal).
  returned: when Movaran's summary has it
  type: dict
update:
  description: In check mode with I(resume=true), the routers the update would write.
  returned: in check mode with I(resume=true)
  type: list
  elements: str
  sample: [192.168.1.12]
found:
  description: The addresses that answered the search.
  returned: when I(search=true)
  type: list
  elements: str
  sample: [192.168.1.11, 192.168.1.12]
exit_status:
  description: Movaran's exit status (0 every router finished, 1 some did not, 2 bad argument,
    129, 130 or 143 interrupted by SIGHUP, SIGINT or SIGTERM).
  returned: when Movaran ran
  type: int
  sample: 0
cmd:
  description: The command that ran; it never holds the password.
  returned: when Movaran ran
  type: list
  elements: str
stdout:
  description: What Movaran printed on standard output, the routers' login text among it.
  returned: when Movaran ran
  type: str
stderr:
  description: What Movaran printed on standard error, its progress and summary.
  returned: when Movaran ran
  type: str
summary_path:
  description: Where the JSON summary was kept.
  returned: when I(summary_path) was given
  type: str
"""

import ctypes
import ipaddress
import json
import os
import re
import signal
import stat
import socket
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from ansible.module_utils.basic import AnsibleModule

LOGIN_PORT = 23
# Linux's value, for Pythons whose socket module does not name it.
SO_BINDTODEVICE = getattr(socket, "SO_BINDTODEVICE", 25)
FORWARDED_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# Movaran's exit statuses for the signals that interrupt it.
INTERRUPTED_BY = {129: "SIGHUP", 130: "SIGINT", 143: "SIGTERM"}
PR_SET_PDEATHSIG = 1
# How long movaran may take to end after a forwarded signal before it is killed.
STOP_GRACE_S = 10
# The folders the module makes for the summary and the logs.
FOLDER_MODE = 0o750
# The outcomes of a router that has the image; the second from a run that was resumed.
FINISHED = ("finished", "already_finished")
RUN_STATES = ("starting", "running", "ended", "interrupted")


def die_with_module():
    """A function for the child to run before movaran starts: the kernel sends movaran SIGTERM
    when this module's process ends, however it ends. An `async` time-out kills the module's
    process group with SIGKILL, which movaran's own session would escape; SIGTERM lets it end
    its transfers and write its summary. None where prctl is not to be had."""
    try:
        prctl = ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError):
        return None
    parent = os.getpid()

    def in_child():
        prctl(PR_SET_PDEATHSIG, ctypes.c_ulong(signal.SIGTERM), ctypes.c_ulong(0),
              ctypes.c_ulong(0), ctypes.c_ulong(0))
        # The module may have ended before the request took hold: nobody is left to wait.
        if os.getppid() != parent:
            os._exit(128 + signal.SIGTERM)

    return in_child


def run_movaran(module, argv, extra_env):
    """Runs movaran without a terminal and passes on a signal that stops this module, so that
    movaran ends its transfers and reports them instead of being orphaned; should the module be
    killed, movaran gets SIGTERM all the same."""
    env = dict(os.environ)
    env.update(extra_env)
    # A new session and no standard input: with no terminal movaran never waits for typing.
    try:
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, start_new_session=True,
                                 preexec_fn=die_with_module())
    except OSError as error:
        module.fail_json(msg="cannot run %s: %s" % (argv[0], error.strerror), cmd=argv)

    forwarded = []

    def forward(signum, _frame):
        if not forwarded:
            forwarded.append((signal.Signals(signum).name, time.monotonic()))
        child.send_signal(signum)

    # A movaran that does not end after a forwarded signal (a hung write, say) must not hold the
    # task for ever: it is killed once the grace has run out.
    killed_after = None
    previous = {signum: signal.signal(signum, forward) for signum in FORWARDED_SIGNALS}
    try:
        while True:
            try:
                out, err = child.communicate(timeout=0.5)
                break
            except subprocess.TimeoutExpired:
                if forwarded and killed_after is None and \
                        time.monotonic() - forwarded[0][1] > STOP_GRACE_S:
                    killed_after = forwarded[0][0]
                    child.kill()
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)
    return (child.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
            killed_after)


def last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def bad_argument(text):
    """What movaran said of a bad argument: its first line, which the usage follows."""
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[0] if lines else ""


def search(module, movaran):
    """The addresses of the routers that answer `movaran search --all`."""
    argv = [movaran, "search", "--all"]
    if module.params["interface"] is not None:
        argv += ["--interface", module.params["interface"]]
    status, out, err, _ = run_movaran(module, argv, {})
    if status == 1:
        said = last_line(err)
        # Not the routers' silence: the probes never left the host.
        if "could leave this machine" in said:
            prefix = "movaran: "
            module.fail_json(msg=said[len(prefix):] if said.startswith(prefix) else said,
                             routers=[], found=[], stderr=err)
        return []
    if status != 0:
        said = bad_argument(err) if status == 2 else last_line(err)
        module.fail_json(msg="movaran search ended with exit status %d: %s" % (status, said),
                         exit_status=status, stderr=err)
    found = []
    for line in out.splitlines():
        try:
            found.append(str(ipaddress.IPv4Address(line.strip())))
        except ValueError:
            module.fail_json(msg="movaran search printed %r, not an address" % line, stdout=out)
    return found


def login_port_answers(address, timeout, interface=None):
    """Connects to the router's login port and closes at once: (answers, reason)."""
    try:
        if interface is not None:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
                sock.setsockopt(socket.SOL_SOCKET, SO_BINDTODEVICE, interface.encode())
                sock.settimeout(timeout)
                sock.connect((address, LOGIN_PORT))
            return True, None
        with socket.create_connection((address, LOGIN_PORT), timeout=timeout):
            return True, None
    except socket.timeout:
        return False, "no answer on port %d within %g s" % (LOGIN_PORT, timeout)
    except OSError as error:
        what = os.strerror(error.errno) if error.errno else str(error)
        return False, "port %d: %s" % (LOGIN_PORT, what.lower())


def image_sha256(module, movaran):
    """The SHA-256 of the image the managed host's movaran carries, as --version says it."""
    status, out, err = module.run_command([movaran, "--version"])
    said = re.search(r"SHA-256 ([0-9a-f]{64})", out or "")
    if status != 0 or said is None:
        module.fail_json(msg="%s --version did not name its image: %s" % (movaran, last_line(err)))
    return said.group(1)


def finished_before(module, movaran):
    """The routers that the summary at summary_path shows finished with movaran's image (and,
    with wait_back, back), as movaran --resume takes them; the task fails, as the update would,
    when the summary is not one movaran can go on with. None are finished when there is none."""
    p = module.params
    path = os.path.abspath(p["summary_path"])
    prefix = "cannot resume from %s: it " % path
    try:
        if stat.S_ISLNK(os.lstat(path).st_mode):
            module.fail_json(msg=prefix + "is a symbolic link, not a summary")
        with open(path, encoding="utf-8") as earlier:
            text = earlier.read()
    except FileNotFoundError:
        return set()
    except (OSError, UnicodeDecodeError) as error:
        module.fail_json(msg=prefix + "cannot be read: %s" % getattr(error, "strerror", error))
    try:
        summary = json.loads(text)
    except ValueError:
        module.fail_json(msg=prefix + ("is empty" if not text else "is cut off or is not JSON"))
    image = summary.get("image") if isinstance(summary, dict) else None
    run = summary.get("run") if isinstance(summary, dict) else None
    routers = summary.get("routers") if isinstance(summary, dict) else None
    if not (isinstance(image, dict) and isinstance(image.get("sha256"), str) and
            isinstance(run, dict) and run.get("state") in RUN_STATES and
            isinstance(routers, list) and
            all(isinstance(e, dict) and isinstance(e.get("address"), str) and
                isinstance(e.get("outcome"), str) for e in routers)):
        module.fail_json(msg=prefix + "is not a summary of movaran update")
    if image["sha256"] != image_sha256(module, movaran):
        module.fail_json(msg=prefix + "records a run with another image (SHA-256 %s...)"
                         % image["sha256"][:16])
    return set(e["address"] for e in routers
               if e["outcome"] in FINISHED and
               (not p["wait_back"] or isinstance(e.get("back_after"), (int, float))))


def check(module, movaran, routers, found):
    """Check mode: says which routers answer, logs in to none and writes nothing. Resuming, it
    says which routers the update would write, and asks only those."""
    done = finished_before(module, movaran) if module.params["resume"] else set()
    asked = [address for address in routers if address not in done]
    if found is not None:
        answers = [(True, None)] * len(asked)
    else:
        timeout = module.params["connect_timeout"]
        interface = module.params["interface"]
        with ThreadPoolExecutor(max_workers=max(1, min(32, len(asked) or 1))) as pool:
            answers = list(pool.map(lambda a: login_port_answers(a, timeout, interface), asked))
    answered = dict(zip(asked, answers))
    entries = []
    for address in routers:
        ok, reason = answered.get(address, (None, None))
        entry = dict(address=address, answers=ok, reason=reason)
        if module.params["resume"]:
            entry["already_finished"] = address in done
        entries.append(entry)
    silent = [e for e in entries if e["answers"] is False]
    answering = len(asked) - len(silent)
    result = dict(changed=answering > 0, routers=entries)
    if found is not None:
        result["found"] = found
    if module.params["resume"]:
        result["update"] = asked
    if silent:
        module.fail_json(msg="%d of %d routers do not answer: %s" % (
            len(silent), len(entries),
            "; ".join("%s: %s" % (e["address"], e["reason"]) for e in silent)), **result)
    if module.params["resume"]:
        module.exit_json(msg="%d routers would be updated, %d finished already; none was logged "
                         "in to" % (len(asked), len(routers) - len(asked)), **result)
    module.exit_json(msg="%d routers answer; none was logged in to" % answering, **result)


def check_folder(module, folder, option):
    """Fails the task unless the folder, or the nearest one above it that exists, is a folder."""
    while not os.path.lexists(folder) and os.path.dirname(folder) != folder:
        folder = os.path.dirname(folder)
    if not os.path.isdir(folder):
        module.fail_json(msg="%s: %s is not a folder" % (option, folder))


def make_folders(module, folder, option):
    """Makes the folder and the missing ones above it, each of mode 0750 whatever the umask (a
    fresh host has no /var/log/movaran)."""
    missing = []
    while not os.path.isdir(folder) and os.path.dirname(folder) != folder:
        missing.append(folder)
        folder = os.path.dirname(folder)
    for folder in reversed(missing):
        try:
            os.mkdir(folder, FOLDER_MODE)
            os.chmod(folder, FOLDER_MODE)
        except FileExistsError:
            if not os.path.isdir(folder):
                module.fail_json(msg="%s: %s is not a folder" % (option, folder))
        except OSError as error:
            module.fail_json(msg="%s: cannot make the folder %s: %s"
                             % (option, folder, error.strerror))


def check_paths(module):
    """Fails the task when summary_path or log_dir names something movaran could not write, before
    any router is contacted."""
    p = module.params
    if p["summary_path"]:
        summary_path = os.path.abspath(p["summary_path"])
        try:
            mode = os.lstat(summary_path).st_mode
        except (FileNotFoundError, NotADirectoryError):
            mode = None
        except OSError as error:
            module.fail_json(msg="summary_path: %s: %s" % (summary_path, error.strerror))
        # A link is replaced like a file, never followed.
        if mode is not None and stat.S_ISDIR(mode):
            module.fail_json(msg="summary_path: %s is a folder; give the path of a file in it"
                             % summary_path)
        if mode is not None and not (stat.S_ISREG(mode) or stat.S_ISLNK(mode)):
            module.fail_json(msg="summary_path: %s is not a regular file" % summary_path)
        check_folder(module, os.path.dirname(summary_path), "summary_path")
    if p["log_dir"]:
        check_folder(module, os.path.abspath(p["log_dir"]), "log_dir")


def prepare_paths(module):
    """The folders of summary_path and log_dir, made where missing, and no summary of an earlier
    run left at summary_path: one must not pass for this run's, should this one end before it
    writes its own."""
    p = module.params
    if p["log_dir"]:
        make_folders(module, os.path.abspath(p["log_dir"]), "log_dir")
    if p["summary_path"]:
        summary_path = os.path.abspath(p["summary_path"])
        make_folders(module, os.path.dirname(summary_path), "summary_path")
        # Resuming, it is what movaran goes on from.
        if p["resume"]:
            return
        try:
            os.unlink(summary_path)
        except FileNotFoundError:
            pass
        except OSError as error:
            module.fail_json(msg="summary_path: cannot remove the earlier summary %s: %s"
                             % (summary_path, error.strerror))


def read_summary(path):
    try:
        with open(path, encoding="utf-8") as summary:
            return json.load(summary)
    except (OSError, ValueError):
        return None


def why_not_finished(entry):
    return "%s: %s" % (entry.get("address"), entry.get("reason") or entry.get("outcome"))


def update_arguments(params, movaran, routers, summary_path):
    p = params
    argv = [movaran, "update"]
    for option, name in (("--jobs", "jobs"), ("--user", "user"),
                         ("--stall-timeout", "stall_timeout"), ("--max-failures", "max_failures"),
                         ("--log-dir", "log_dir"), ("--retransmit", "retransmit")):
        if p[name] is not None:
            argv += [option, str(p[name])]
    if p["interface"] is not None:
        argv += ["--interface", p["interface"]]
    if p["wait_back"]:
        argv += ["--wait-back=%d" % p["wait_back"]]
    if p["resume"]:
        argv += ["--resume"]
    return argv + ["--summary-json", summary_path] + routers


def update(module, movaran, routers, found):
    p = module.params
    prepare_paths(module)
    summary_path = p["summary_path"] or os.path.join(module.tmpdir, "summary.json")
    argv = update_arguments(p, movaran, routers, summary_path)
    extra_env = {}
    password_file = None
    if p["password"] is not None:
        if p["password_via"] == "file":
            descriptor, password_file = tempfile.mkstemp(prefix="password-", dir=module.tmpdir)
            with os.fdopen(descriptor, "w", encoding="utf-8") as out:
                out.write(p["password"] + "\n")
            argv[2:2] = ["--password-file", password_file]
        else:
            extra_env["MOVARAN_PASSWORD"] = p["password"]
    try:
        status, out, err, killed_after = run_movaran(module, argv, extra_env)
    finally:
        if password_file is not None:
            os.unlink(password_file)

    result = dict(cmd=argv, exit_status=status, stdout=out, stderr=err, changed=False)
    if found is not None:
        result["found"] = found
    if p["summary_path"]:
        result["summary_path"] = p["summary_path"]
    summary = read_summary(summary_path) if status != 2 else None
    if summary is not None:
        entries = summary.get("routers", [])
        result["routers"] = entries
        result["image"] = summary.get("image")
        if "run" in summary:
            result["run"] = summary["run"]
        # Only what this run wrote: a router finished in the run resumed is no change.
        result["changed"] = any((e.get("bytes") or 0) > 0 for e in entries
                                if e.get("outcome") != "already_finished")

    if status == 2:
        module.fail_json(msg="movaran refused its arguments: %s" % bad_argument(err), **result)
    interrupted = interrupting_signal(status)
    if killed_after:
        interrupted = "%s, and killed when it had not ended %d s later" % (killed_after,
                                                                           STOP_GRACE_S)
    if summary is None:
        if interrupted:
            module.fail_json(msg="movaran was interrupted by %s before any router ended"
                             % interrupted, **result)
        module.fail_json(msg="movaran ended with exit status %d and wrote no summary: %s"
                         % (status, last_line(err)), **result)
    entries = result["routers"]
    unfinished = [e for e in entries if e.get("outcome") not in FINISHED]
    reasons = "; ".join(why_not_finished(e) for e in unfinished)
    if interrupted:
        module.fail_json(msg="movaran was interrupted by %s; %d of %d routers finished: %s"
                         % (interrupted, len(entries) - len(unfinished), len(entries), reasons),
                         **result)
    if status != 0 and unfinished:
        module.fail_json(msg="%d of %d routers did not finish: %s"
                         % (len(unfinished), len(entries), reasons), **result)
    if status != 0:
        module.fail_json(msg="movaran ended with exit status %d: %s" % (status, last_line(err)),
                         **result)
    earlier = sum(e.get("outcome") == "already_finished" for e in entries)
    module.exit_json(msg="%d of %d routers finished%s" % (
        len(entries), len(entries), " (%d in an earlier run)" % earlier if earlier else ""),
        **result)


def interrupting_signal(status):
    """The signal that interrupted movaran, by its exit status (None: not interrupted)."""
    if status in INTERRUPTED_BY:
        return INTERRUPTED_BY[status]
    if status < 0:
        try:
            return signal.Signals(-status).name
        except ValueError:
            return "signal %d" % -status
    return None


def main():
    module = AnsibleModule(
        argument_spec=dict(
            routers=dict(type="list", elements="str"),
            search=dict(type="bool", default=False),
            user=dict(type="str"),
            password=dict(type="str", no_log=True),
            # Names the way, not the secret.
            password_via=dict(type="str", choices=["environment", "file"],
                              default="environment", no_log=False),
            jobs=dict(type="int"),
            max_failures=dict(type="int"),
            stall_timeout=dict(type="int"),
            interface=dict(type="str"),
            retransmit=dict(type="str", choices=["fixed", "adaptive"]),
            log_dir=dict(type="path"),
            summary_path=dict(type="path"),
            wait_back=dict(type="int", default=0),
            resume=dict(type="bool", default=False),
            executable=dict(type="path", default="movaran"),
            connect_timeout=dict(type="float", default=5),
        ),
        supports_check_mode=True,
    )
    p = module.params
    if p["search"] == bool(p["routers"]):
        module.fail_json(msg="give the routers' addresses (routers) or search: true, one of them")
    routers = []
    for text in p["routers"] or []:
        try:
            routers.append(str(ipaddress.IPv4Address(text.strip())))
        except ValueError:
            module.fail_json(msg="not an IPv4 address in routers: %r" % text)
    if p["password"] is not None and ("\n" in p["password"] or "\r" in p["password"]):
        module.fail_json(msg="the password holds a line break, which no login prompt takes")
    if p["wait_back"] < 0:
        module.fail_json(msg="wait_back is the seconds to wait for each router's restart, or 0 "
                         "not to wait; not %d" % p["wait_back"])
    if p["resume"] and not p["summary_path"]:
        module.fail_json(msg="resume needs summary_path, the summary of the run to go on with")

    movaran = p["executable"]
    if os.sep not in movaran:
        movaran = module.get_bin_path(movaran, required=True)
    elif not os.access(movaran, os.X_OK):
        module.fail_json(msg="%s is not an executable program" % movaran)
    check_paths(module)

    found = None
    if p["search"]:
        found = search(module, movaran)
        if not found:
            module.fail_json(msg="no router answered the search", routers=[], found=[])
        routers = found
    if module.check_mode:
        check(module, movaran, routers, found)
    update(module, movaran, routers, found)


if __name__ == "__main__":
    main()
