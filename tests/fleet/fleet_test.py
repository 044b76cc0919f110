"""Fleets through Ansible, end to end: ansible-playbook on the control node (this test's own
network namespace) reaches two sites over real SSH, each site a network namespace with its own
sshd and three simulated routers, and the collection's module runs the build's movaran there.

Usage: fleet_test.py --movaran PROGRAM --sim QRV508_SIM --collection ANSIBLE_DIR [unittest args]
Run as root inside the test namespace (`unshare --net scripts/in-test-namespace ctest ...`)."""

import argparse
import json
import os
import re
import secrets
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from control import ControlNode
from sites import Site, enter_own_network, processes_in_namespace, wait_until

ROUTERS = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]
SITES = ["site-a", "site-b"]

PLAYBOOK = """\
- name: Update the routers of every site
  hosts: sites
  gather_facts: false
  tasks:
    - name: Write the image into the site's routers
      movaran.fleet.update:
        routers: "{{ site_routers | default(omit) }}"
        search: "{{ site_search | default(false) }}"
        user: admin
        password: "{{ router_password }}"
        password_via: "{{ password_via | default('environment') }}"
        jobs: "{{ jobs | default(omit) }}"
        max_failures: "{{ max_failures | default(omit) }}"
        log_dir: "{{ log_dir | default(omit) }}"
        summary_path: "{{ summary_path | default(omit) }}"
        executable: "{{ movaran_program }}"
"""

# The same task, left to run in the background for at most 5 s, its result polled every second.
ASYNC_PLAYBOOK = PLAYBOOK + """\
      async: 5
      poll: 1
"""

# The same task, waiting for each router's restart and going on from the summary of a run before.
RESUME_PLAYBOOK = PLAYBOOK + """\
        wait_back: "{{ wait_back | default(omit) }}"
        resume: "{{ resume | default(omit) }}"
"""

# ansible-playbook's exit statuses.
ALL_OK, HOST_FAILED, HOST_UNREACHABLE = 0, 2, 4

ARGS = None


def program_says(*arguments):
    return subprocess.run([ARGS.movaran] + list(arguments), capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, check=True).stdout


def readme_playbook(path):
    """The playbook a README shows under `# update-routers.yml`, as a reader would copy it."""
    with open(path) as readme:
        lines = readme.read().splitlines()
    block = []
    for line in lines[lines.index("    # update-routers.yml") + 1:]:
        if line.strip() and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).strip("\n") + "\n"


def live_movaran(site):
    """The movaran processes that run at the site (an ended one waiting to be reaped has no
    command line)."""
    found = []
    for pid in processes_in_namespace(site.namespace):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                program = cmdline.read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(program) == b"movaran":
            found.append(pid)
    return found


class AnsibleFleet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="movaran-fleet-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.secret = "pw-" + secrets.token_hex(12)
        version = program_says("--version")
        cls.image_sha256 = re.search(r"SHA-256 ([0-9a-f]{64})", version).group(1)
        cls.image_size = int(re.search(r"Firmware image: (\d+) bytes", version).group(1))

        cls.control = ControlNode(cls.folder, ARGS.collection, cls.secret)
        # The managed hosts' sessions run the sanitized build as the tests do.
        session_env = {name: os.environ[name] for name in ("LSAN_OPTIONS", "ASAN_OPTIONS")
                       if name in os.environ}
        cls.sites = {}
        for index, name in enumerate(SITES, start=1):
            site = Site(index, name, cls.folder, ARGS.sim, session_env, cls.control.public_key,
                        ARGS.movaran)
            cls.addClassCleanup(site.close)
            site.start()
            cls.sites[name] = site
        cls.control.write_known_hosts(cls.sites.values())
        cls.runs = 0

    def setUp(self):
        for site in self.sites.values():
            if not site.sshd_running():
                site.start_sshd()
            self.addCleanup(site.finish_routers)

    def start_routers(self, site, options=None):
        """The site's three routers; options by address."""
        for address in ROUTERS:
            self.sites[site].start_router(
                address, ["--password", self.secret] + (options or {}).get(address, []))

    def finish_routers(self):
        return {name: site.finish_routers() for name, site in self.sites.items()}

    def run_playbook(self, hosts, options=(), playbook=PLAYBOOK):
        type(self).runs += 1
        inventory = self.control.inventory(hosts, {"movaran_program": ARGS.movaran})
        spared = set().union(*(site.simulator_pids() for site in self.sites.values()))
        namespaces = {site.namespace for site in self.sites.values()}
        run = self.control.run_playbook("run-%d" % self.runs, playbook, inventory, namespaces,
                                        options, spared)
        print("\n  %s: ansible-playbook %s took %.1f s" % (self.id().split(".")[-1],
                                                         " ".join(options), run.seconds),
              file=sys.stderr)
        return run

    def site_hosts(self, **per_site):
        hosts = {name: {"ansible_host": site.address, "site_routers": ROUTERS}
                 for name, site in self.sites.items()}
        for name, variables in per_site.items():
            hosts[name.replace("_", "-")].update(variables)
        return hosts

    def assert_recap(self, run, host, **counts):
        """The host's PLAY RECAP: the counts given, every other one 0."""
        expected = dict(ok=0, changed=0, unreachable=0, failed=0, skipped=0, rescued=0,
                        ignored=0)
        expected.update(counts)
        self.assertEqual(run.recap.get(host), expected, run.output[-3000:])

    def assert_image_arrived(self, result, where):
        self.assertEqual(result["sha256"], self.image_sha256, where)
        self.assertEqual(result["bytes"], self.image_size, where)
        self.assertEqual(result["login"]["outcome"], "accepted", where)
        self.assertEqual(result["login"]["user"], "admin", where)
        self.assertEqual(result["login"]["password"], self.secret, where)
        self.assertEqual(result["transfers"], 1, where)

    def assert_untouched(self, result, where):
        self.assertEqual(result["transfers"], 0, where)
        self.assertEqual(result["bytes"], 0, where)
        self.assertNotIn(result["login"]["outcome"], ("accepted", "refused"), where)
        self.assertEqual(result["login"]["user"], "", where)
        self.assertEqual(result["login"]["password"], "", where)

    def assert_routers_finished(self, host_result, addresses):
        entries = host_result["routers"]
        self.assertEqual([e["address"] for e in entries], addresses)
        for entry in entries:
            self.assertEqual((entry["outcome"], entry["reason"], entry["bytes"]),
                             ("finished", None, self.image_size), entry)

    def test_updates_all_six_routers_and_the_password_shows_nowhere(self):
        for name in SITES:
            self.start_routers(name)
        summaries = os.path.join(self.folder, "summaries")
        os.mkdir(summaries)
        site_a = {"password_via": "environment",
                  "summary_path": os.path.join(summaries, "site-a.json"),
                  "jobs": 3,
                  "log_dir": os.path.join(self.folder, "logs-site-a")}
        run = self.run_playbook(self.site_hosts(site_a=site_a, site_b={"password_via": "file"}),
                                ["-vvv"])
        routers = self.finish_routers()

        self.assertEqual(run.exit_status, ALL_OK, run.output)
        for name in SITES:
            self.assert_recap(run, name, ok=1, changed=1)
            result = run.results[name]
            self.assertEqual(result["msg"], "3 of 3 routers finished")
            self.assertEqual(result["exit_status"], 0)
            self.assertEqual(result["image"]["sha256"], self.image_sha256)
            self.assert_routers_finished(result, ROUTERS)
            for address in ROUTERS:
                self.assert_image_arrived(routers[name][address], "%s %s" % (name, address))
        self.assertEqual(run.results["site-a"]["summary_path"], site_a["summary_path"])
        self.assertTrue(os.path.isfile(site_a["summary_path"]), "the kept summary is missing")
        self.assertEqual(sorted(os.listdir(site_a["log_dir"])),
                         sorted(address + ".log" for address in ROUTERS))

        # The output is the verbose one, and no result, output nor command line held the password.
        self.assertIn("ESTABLISH SSH CONNECTION FOR USER: root", run.output)
        self.assertIn("VALUE_SPECIFIED_IN_NO_LOG_PARAMETER", run.output)
        self.assertNotIn(self.secret, run.output)
        for name in SITES:
            self.assertNotIn(self.secret, str(run.results[name]))
        self.assertEqual(run.leaks, [])
        # The watch saw both sites' movaran runs, so it watched while they ran: the password
        # went through the environment to one and through a file to the other.
        updates = [line for line in run.movaran_lines if " update " in line]
        self.assertEqual(len(updates), 2, run.movaran_lines)
        self.assertEqual(sum("--password-file" in line for line in updates), 1, updates)
        self.assertEqual(len(run.password_files), 1, run.password_files)
        self.assertEqual(list(run.password_files.values()), [0o600])
        self.assertEqual(self.control.leftovers(), [])

    def test_a_refusing_router_fails_only_its_sites_host_with_the_reason(self):
        self.start_routers("site-a", {"127.0.0.3": ["--login-mode", "refuse"]})
        self.start_routers("site-b")
        run = self.run_playbook(self.site_hosts())
        routers = self.finish_routers()

        self.assertEqual(run.exit_status, HOST_FAILED, run.output)
        self.assert_recap(run, "site-a", failed=1)
        self.assert_recap(run, "site-b", ok=1, changed=1)
        failed = run.results["site-a"]
        self.assertTrue(failed["changed"], "two of its routers were written")
        self.assertEqual(failed["msg"],
                         "1 of 3 routers did not finish: 127.0.0.3: the router refused the login")
        self.assertEqual(failed["exit_status"], 1)
        refused = [e for e in failed["routers"] if e["address"] == "127.0.0.3"]
        self.assertEqual([(e["outcome"], e["reason"]) for e in refused],
                         [("failed", "the router refused the login")])
        self.assertEqual(routers["site-a"]["127.0.0.3"]["login"]["outcome"], "refused")
        self.assertEqual(routers["site-a"]["127.0.0.3"]["transfers"], 0)
        for address in ("127.0.0.2", "127.0.0.4"):
            self.assert_image_arrived(routers["site-a"][address], "site-a " + address)

        self.assert_routers_finished(run.results["site-b"], ROUTERS)
        for address in ROUTERS:
            self.assert_image_arrived(routers["site-b"][address], "site-b " + address)

    def test_a_site_whose_sshd_is_down_is_unreachable_and_the_other_finishes(self):
        for name in SITES:
            self.start_routers(name)
        self.sites["site-b"].stop_sshd()
        run = self.run_playbook(self.site_hosts())
        routers = self.finish_routers()

        self.assertEqual(run.exit_status, HOST_UNREACHABLE, run.output)
        self.assert_recap(run, "site-a", ok=1, changed=1)
        self.assert_recap(run, "site-b", unreachable=1)
        self.assertIn("Connection refused", run.results["site-b"]["msg"])
        for address in ROUTERS:
            self.assert_untouched(routers["site-b"][address], "site-b " + address)
            self.assertEqual(routers["site-b"][address]["login"]["connections"], 0)
        self.assert_routers_finished(run.results["site-a"], ROUTERS)
        for address in ROUTERS:
            self.assert_image_arrived(routers["site-a"][address], "site-a " + address)

    def test_check_mode_logs_in_to_nothing_and_says_which_routers_answer(self):
        for name in SITES:
            self.start_routers(name)
        # Nothing serves 127.0.0.5 at site B: it does not answer.
        hosts = self.site_hosts(site_b={"site_routers": ROUTERS + ["127.0.0.5"]})
        run = self.run_playbook(hosts, ["--check"])
        routers = self.finish_routers()

        self.assertEqual(run.exit_status, HOST_FAILED, run.output)
        # An update would write the answering routers, and fail at the silent one.
        self.assert_recap(run, "site-a", ok=1, changed=1)
        self.assert_recap(run, "site-b", failed=1)
        answering = run.results["site-a"]
        self.assertEqual(answering["msg"], "3 routers answer; none was logged in to")
        self.assertEqual(answering["routers"],
                         [{"address": a, "answers": True, "reason": None} for a in ROUTERS])
        silent = run.results["site-b"]
        self.assertEqual(silent["msg"],
                         "1 of 4 routers do not answer: 127.0.0.5: port 23: connection refused")
        self.assertEqual(silent["routers"][-1],
                         {"address": "127.0.0.5", "answers": False,
                          "reason": "port 23: connection refused"})
        for name in SITES:
            for address in ROUTERS:
                where = "%s %s" % (name, address)
                self.assert_untouched(routers[name][address], where)
                # The one connection that asked whether it answers, and no other.
                self.assertEqual(routers[name][address]["login"]["connections"], 1, where)
        self.assertEqual(run.leaks, [])
        self.assertEqual(run.movaran_lines, [], "check mode ran movaran")

    def test_search_finds_the_sites_routers_for_check_mode_and_update(self):
        router = self.sites["site-a"].start_segment_router(["--password", self.secret])
        hosts = {"site-a": {"ansible_host": self.sites["site-a"].address, "site_search": True}}
        check = self.run_playbook(hosts, ["--check"])
        update = self.run_playbook(hosts)
        result = self.finish_routers()["site-a"][None]

        self.assertEqual(check.exit_status, ALL_OK, check.output)
        self.assert_recap(check, "site-a", ok=1, changed=1)
        self.assertEqual(check.results["site-a"]["found"], [router])
        self.assertEqual(check.results["site-a"]["routers"],
                         [{"address": router, "answers": True, "reason": None}])
        self.assertEqual(update.exit_status, ALL_OK, update.output)
        self.assert_recap(update, "site-a", ok=1, changed=1)
        self.assertEqual(update.results["site-a"]["found"], [router])
        self.assert_routers_finished(update.results["site-a"], [router])
        self.assertEqual(result["probes"], 2, "one search for each run")
        self.assert_image_arrived(result, "the segment's router")

    def test_max_failures_stops_starting_routers_and_the_rest_are_skipped_untouched(self):
        self.start_routers("site-a", {"127.0.0.2": ["--login-mode", "refuse"]})
        hosts = {"site-a": dict(self.site_hosts()["site-a"], jobs=1, max_failures=1)}
        run = self.run_playbook(hosts)
        routers = self.finish_routers()["site-a"]

        self.assertEqual(run.exit_status, HOST_FAILED, run.output)
        self.assert_recap(run, "site-a", failed=1)
        result = run.results["site-a"]
        skipped = "not started: 1 routers had failed (--max-failures 1)"
        self.assertEqual(result["msg"],
                         "3 of 3 routers did not finish: 127.0.0.2: the router refused the "
                         "login; 127.0.0.3: %s; 127.0.0.4: %s" % (skipped, skipped))
        self.assertEqual([(e["outcome"], e["reason"]) for e in result["routers"]],
                         [("failed", "the router refused the login"), ("skipped", skipped),
                          ("skipped", skipped)])
        self.assertFalse(result["changed"])
        self.assertEqual(result["exit_status"], 1)
        self.assertEqual(routers["127.0.0.2"]["login"]["outcome"], "refused")
        for address in ("127.0.0.3", "127.0.0.4"):
            self.assert_untouched(routers[address], address)
            self.assertEqual(routers[address]["login"]["connections"], 0, address)

    def test_an_async_time_out_ends_movaran_and_its_summary_says_interrupted(self):
        # Every answer 50 ms late: each router takes over 20 s, longer than the task may run.
        self.start_routers("site-a", {address: ["--delay-ms", "50"] for address in ROUTERS})
        summary_path = os.path.join(self.folder, "async", "summary.json")
        hosts = {"site-a": dict(self.site_hosts()["site-a"], summary_path=summary_path, jobs=3)}
        run = self.run_playbook(hosts, playbook=ASYNC_PLAYBOOK)
        # The task has failed; the time-out's kill of the module comes within 10 s of its start.
        wait_until(lambda: not live_movaran(self.sites["site-a"]), "movaran ended", 20)
        routers = self.finish_routers()["site-a"]

        self.assertEqual(run.exit_status, HOST_FAILED, run.output)
        self.assert_recap(run, "site-a", failed=1)
        self.assertRegex(run.results["site-a"]["msg"],
                         "async task did not complete within the requested time|"
                         "Timeout exceeded")
        updates = [line for line in run.movaran_lines if " update " in line]
        self.assertEqual(len(updates), 1, run.movaran_lines)
        with open(summary_path) as written:
            summary = json.load(written)
        self.assertEqual((summary["run"]["state"], summary["run"]["signal"],
                          summary["run"]["exit_status"]), ("interrupted", "SIGTERM", 143))
        self.assertEqual([e["address"] for e in summary["routers"]], ROUTERS)
        for entry in summary["routers"]:
            address = entry["address"]
            self.assertEqual((entry["outcome"], entry["reason"]),
                             ("interrupted", "the run was interrupted (SIGTERM)"), address)
            # Half written, and told so: movaran ended its transfer rather than vanish.
            self.assertGreater(routers[address]["bytes"], 0, address)
            self.assertLess(routers[address]["bytes"], self.image_size, address)
            self.assertIsNotNone(routers[address]["client_error"], address)

    def test_resume_is_changed_once_and_each_router_is_seen_back_from_its_restart(self):
        # Each router goes away 0.3 s after its image, for 1.5 s.
        self.start_routers("site-a", {address: ["--gone-after-ms", "300", "--back-after-ms",
                                                "1500"] for address in ROUTERS})
        summary_path = os.path.join(self.folder, "resumed", "summary.json")
        hosts = {"site-a": dict(self.site_hosts()["site-a"], summary_path=summary_path, jobs=3,
                                resume=True, wait_back=20)}
        first = self.run_playbook(hosts, playbook=RESUME_PLAYBOOK)
        second = self.run_playbook(hosts, playbook=RESUME_PLAYBOOK)
        check = self.run_playbook(hosts, ["--check"], playbook=RESUME_PLAYBOOK)
        routers = self.finish_routers()["site-a"]

        self.assertEqual(first.exit_status, ALL_OK, first.output)
        self.assert_recap(first, "site-a", ok=1, changed=1)
        self.assert_routers_finished(first.results["site-a"], ROUTERS)
        for entry in first.results["site-a"]["routers"]:
            self.assertGreater(entry["back_after"], entry["gone_after"], entry)
            self.assertGreater(entry["gone_after"], 0, entry)
        # Every router finished with this image: nothing to do, and nothing done.
        self.assertEqual(second.exit_status, ALL_OK, second.output)
        self.assert_recap(second, "site-a", ok=1)
        result = second.results["site-a"]
        self.assertFalse(result["changed"])
        self.assertEqual(result["msg"], "3 of 3 routers finished (3 in an earlier run)")
        self.assertEqual([(e["address"], e["outcome"], e["back_after"]) for e in result["routers"]],
                         [(e["address"], "already_finished", e["back_after"])
                          for e in first.results["site-a"]["routers"]])
        self.assertEqual(check.exit_status, ALL_OK, check.output)
        self.assert_recap(check, "site-a", ok=1)
        self.assertEqual(check.results["site-a"]["update"], [])
        # One image each, and one restart: the watch's connections, the latest the router saw,
        # sent nothing.
        for address in ROUTERS:
            got = routers[address]
            self.assertEqual((got["sha256"], got["bytes"], got["transfers"], got["images"],
                              got["restarts"]), (self.image_sha256, self.image_size, 1, 1, 1),
                             address)
            self.assertEqual((got["login"]["outcome"], got["login"]["user"]), ("incomplete", ""),
                             address)
        print("\n  resumed: first run changed=%s, second run changed=%s, check mode update=%s"
              % (first.results["site-a"]["changed"], result["changed"],
                 check.results["site-a"]["update"]), file=sys.stderr)

    def test_the_readmes_playbook_runs_on_a_fresh_host(self):
        playbook = readme_playbook(os.path.join(os.path.dirname(ARGS.collection), "README.md"))
        self.assertEqual(readme_playbook(os.path.join(ARGS.collection, "README.md")), playbook)
        site = self.sites["site-a"]
        kept = os.path.join(site.var_log, "movaran")
        self.assertFalse(os.path.lexists(kept), "the host is not fresh")
        self.start_routers("site-a")
        run = self.run_playbook({"site-a": {"ansible_host": site.address,
                                            "site_routers": ROUTERS}}, playbook=playbook)
        routers = self.finish_routers()["site-a"]

        self.assertEqual(run.exit_status, ALL_OK, run.output)
        self.assert_recap(run, "site-a", ok=1, changed=1)
        self.assert_routers_finished(run.results["site-a"], ROUTERS)
        for address in ROUTERS:
            self.assert_image_arrived(routers[address], address)
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o750)
        with open(os.path.join(kept, "last-update.json")) as written:
            summary = json.load(written)
        self.assertEqual([e["outcome"] for e in summary["routers"]], ["finished"] * 3)
        # The playbook names no program: the one on the host's PATH ran.
        updates = [line for line in run.movaran_lines if " update " in line]
        self.assertEqual([line.split()[0] for line in updates], ["/usr/local/bin/movaran"])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--movaran", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--collection", required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("movaran", "sim", "collection"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    enter_own_network()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
