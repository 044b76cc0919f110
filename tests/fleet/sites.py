"""The sites of a fleet test. Each site is a network namespace of its own, held by an
`unshare --net --mount` process, joined to the test's namespace by a veth pair, with its own sshd
on the pair's far end and simulated routers on its own loopback. Its mount namespace gives the
site a /run and a root home of its own, so that neither the machine's /run nor root's dotfiles
take part, and a /var/log and /usr/local/bin of its own make it a fresh host with movaran
installed. Every process the test starts dies with the test (parent-death signal); a site's
teardown kills whatever runs in its namespace."""

import ctypes
import json
import os
import signal
import subprocess
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_CLONE_NEWNET = 0x40000000


def spawn(argv, stdout=subprocess.DEVNULL, stderr=None, **options):
    """Starts a process that is killed when the test's process ends, however it ends."""
    parent = os.getpid()

    def die_with_test():
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:
            os._exit(126)

    return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                            preexec_fn=die_with_test, **options)


def adopt_orphans():
    """Makes this process the parent of every orphan among its descendants, so that all that
    it starts stays below it."""
    if _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def run(argv):
    """Runs a command to its end; its output, or an exception that says what failed."""
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(argv), done.returncode,
                                                 done.stdout + done.stderr))
    return done.stdout


def wait_until(condition, what, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("%s within %d s" % (what, seconds))
        time.sleep(0.01)


def net_namespace(pid="self"):
    return os.stat("/proc/%s/ns/net" % pid).st_ino


def enter_own_network():
    """Refuses to run in the machine's own network namespace, then leaves the shared test
    namespace for a fresh one of the test's own, where its links and addresses are seen by no
    other test and vanish with the process."""
    refusal = ("FAIL: this test must start in a private network namespace (run it as `unshare "
               "--net scripts/in-test-namespace ctest ...`), and it finds itself in ")
    try:
        initial = os.stat("/proc/1/ns/net")
        ours = os.stat("/proc/self/ns/net")
        if (initial.st_dev, initial.st_ino) == (ours.st_dev, ours.st_ino):
            raise SystemExit(refusal + "the machine's own")
    except PermissionError:
        pass  # where init's namespace cannot be read, the interfaces tell
    # `unshare --net` gives a namespace with loopback alone; the machine's has its real links.
    with open("/proc/self/net/dev") as devices:
        links = [line.split(":")[0].strip() for line in devices if ":" in line]
    if [link for link in links if link != "lo"]:
        raise SystemExit(refusal + "one with the links " + ", ".join(links))
    before = net_namespace()
    if _libc.unshare(_CLONE_NEWNET) != 0:
        raise SystemExit("FAIL: cannot make a network namespace for the test: "
                         + os.strerror(ctypes.get_errno()))
    if net_namespace() == before:
        raise SystemExit("FAIL: the test's network namespace did not change")
    run(["ip", "link", "set", "lo", "up"])


def _hex_address(address, port):
    """How /proc/net/{tcp,udp} write an IPv4 address and port."""
    octets = [int(part) for part in address.split(".")]
    return "%02X%02X%02X%02X:%04X" % (octets[3], octets[2], octets[1], octets[0], port)


def _bound(pid, table, address, port, state=None):
    local = _hex_address(address, port) if address else ":%04X" % port
    try:
        with open("/proc/%d/net/%s" % (pid, table)) as lines:
            next(lines)
            for line in lines:
                fields = line.split()
                if (fields[1] == local or (not address and fields[1].endswith(local))) and \
                        (state is None or fields[3] == state):
                    return True
    except OSError:
        pass
    return False


_LISTEN = "0A"


class Simulator:
    """qrv508-sim, started in a network namespace by nsenter; its JSON line when it ends."""

    def __init__(self, program, namespace_pid, address, options, folder):
        self.address = address
        self._site_namespace = net_namespace(namespace_pid)
        self._output = os.path.join(folder, "sim-%s.json" % (address or "any"))
        where = ["--address", address] if address else ["--any"]
        argv = ["nsenter", "-t", str(namespace_pid), "-n", "--", program] + where + list(options)
        if address is None:  # a router of its own segment: a namespace of its own, too
            argv[5:5] = ["unshare", "--net", "--"]
        with open(self._output, "w") as out:
            self.process = spawn(argv, stdout=out)
        wait_until(self._serving, "qrv508-sim on %s serving" % (address or "a segment"))

    def _serving(self):
        if self.process.poll() is not None:
            raise RuntimeError("qrv508-sim on %s ended at start" % self.address)
        if self.address is None and net_namespace(self.process.pid) == self._site_namespace:
            return False  # not yet in a namespace of its own
        return _bound(self.process.pid, "udp", self.address, 69) and \
            _bound(self.process.pid, "tcp", self.address, 23, _LISTEN)

    def finish(self):
        """Stops it; what it received, from its JSON line."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        with open(self._output) as out:
            lines = [line for line in out.read().splitlines() if line.startswith("{")]
        if not lines:
            raise RuntimeError("qrv508-sim on %s printed no result" % self.address)
        return json.loads(lines[-1])


class Site:
    """A site: its namespace, its link to the control node, its sshd and its routers."""

    def __init__(self, index, name, folder, sim_program, session_env, authorized_key,
                 movaran_program):
        self.name = name
        self.address = "10.250.%d.2" % index
        self._control_cidr = "10.250.%d.1/24" % index
        self._link = "fleet%d" % index
        self._far_end = "fleet%ds" % index
        self._index = index
        self._folder = os.path.join(folder, name)
        os.makedirs(self._folder)
        self._sim_program = sim_program
        self._movaran_program = movaran_program
        self.var_log = os.path.join(self._folder, "var-log")
        self._holder = None
        self._sshd = None
        self.simulators = []
        self.host_key = os.path.join(self._folder, "host_key")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f", self.host_key])
        authorized = os.path.join(self._folder, "authorized_keys")
        with open(authorized, "w") as out:
            out.write(authorized_key)
        self._sshd_config = os.path.join(self._folder, "sshd_config")
        with open(self._sshd_config, "w") as out:
            out.write(self._sshd_settings(authorized, session_env))
        self.sshd_log = os.path.join(self._folder, "sshd.log")

    def _sshd_settings(self, authorized, session_env):
        settings = [
            "ListenAddress %s:22" % self.address,
            "HostKey %s" % self.host_key,
            "PidFile none",
            "AuthorizedKeysFile %s" % authorized,
            "PermitRootLogin prohibit-password",
            "PubkeyAuthentication yes",
            "PasswordAuthentication no",
            "KbdInteractiveAuthentication no",
            # Neither PAM's session modules nor the keys' folders' modes belong to the test.
            "UsePAM no",
            "StrictModes no",
            "PrintMotd no",
            "Subsystem sftp /usr/lib/openssh/sftp-server",
        ]
        if session_env:
            settings.append("SetEnv " + " ".join("%s=%s" % item for item in session_env.items()))
        return "\n".join(settings) + "\n"

    def known_hosts_line(self):
        with open(self.host_key + ".pub") as key:
            return "%s %s\n" % (self.address, " ".join(key.read().split()[:2]))

    def start(self):
        self._holder = spawn(["unshare", "--net", "--mount", "--propagation", "private", "--",
                              "sleep", "infinity"])
        ours = net_namespace()
        wait_until(lambda: self._holder.poll() is None and
                   net_namespace(self._holder.pid) != ours, "the site's namespace made")
        self.namespace = net_namespace(self._holder.pid)
        run(["ip", "link", "add", self._link, "type", "veth", "peer", "name", self._far_end])
        run(["ip", "addr", "add", self._control_cidr, "dev", self._link])
        run(["ip", "link", "set", self._link, "up"])
        run(["ip", "link", "set", self._far_end, "netns", str(self._holder.pid)])
        self.inside(["ip", "link", "set", "lo", "up"])
        self.inside(["ip", "addr", "add", self.address + "/24", "dev", self._far_end])
        self.inside(["ip", "link", "set", self._far_end, "up"])
        # sshd wants its own folder in /run, which the service's unit makes when it starts.
        self.inside(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"])
        self.inside(["mkdir", "-m", "755", "/run/sshd"])
        home = os.path.join(self._folder, "root-home")
        os.mkdir(home, 0o700)
        self.inside(["mount", "--bind", home, "/root"])
        # As on a fresh host with movaran installed: an empty /var/log, and movaran on the PATH.
        os.mkdir(self.var_log, 0o755)
        self.inside(["mount", "--bind", self.var_log, "/var/log"])
        programs = os.path.join(self._folder, "usr-local-bin")
        os.mkdir(programs, 0o755)
        os.symlink(self._movaran_program, os.path.join(programs, "movaran"))
        self.inside(["mount", "--bind", programs, "/usr/local/bin"])
        self.start_sshd()

    def _enter(self):
        return ["nsenter", "-t", str(self._holder.pid), "-n", "-m", "--"]

    def inside(self, argv):
        return run(self._enter() + argv)

    def start_sshd(self):
        with open(self.sshd_log, "a") as log:
            self._sshd = spawn(self._enter() + ["/usr/sbin/sshd", "-D", "-e", "-f",
                                                self._sshd_config], stderr=log)

        def listening():
            if self._sshd.poll() is not None:
                with open(self.sshd_log) as log:
                    raise RuntimeError("sshd of %s ended at start: %s" % (self.name, log.read()))
            return _bound(self._sshd.pid, "tcp", self.address, 22, _LISTEN)

        wait_until(listening, "sshd of %s listening" % self.name)

    def stop_sshd(self):
        """Stops the site's sshd: the site can no longer be reached."""
        self._sshd.terminate()
        self._sshd.wait(10)
        self._sshd = None

    def sshd_running(self):
        return self._sshd is not None and self._sshd.poll() is None

    def start_router(self, address, options=()):
        """A simulated router on the site's loopback address."""
        simulator = Simulator(self._sim_program, self._holder.pid, address, options,
                              self._folder)
        self.simulators.append(simulator)
        return simulator

    def start_segment_router(self, options=()):
        """A simulated router on a network segment of the site, behind a veth pair of its own,
        which only a search by broadcast finds. Its address."""
        simulator = Simulator(self._sim_program, self._holder.pid, None, options, self._folder)
        self.simulators.append(simulator)
        ours, theirs = "seg%d" % self._index, "seg%dr" % self._index
        router = "10.251.%d.2" % self._index
        self.inside(["ip", "link", "add", ours, "type", "veth", "peer", "name", theirs])
        self.inside(["ip", "addr", "add", "10.251.%d.1/24" % self._index, "dev", ours])
        self.inside(["ip", "link", "set", ours, "up"])
        self.inside(["ip", "link", "set", theirs, "netns", str(simulator.process.pid)])
        inside_router = ["nsenter", "-t", str(simulator.process.pid), "-n", "--"]
        run(inside_router + ["ip", "link", "set", "lo", "up"])
        run(inside_router + ["ip", "addr", "add", router + "/24", "dev", theirs])
        run(inside_router + ["ip", "link", "set", theirs, "up"])
        return router

    def finish_routers(self):
        """Stops the site's routers; what each received, by address."""
        results = {}
        for simulator in self.simulators:
            results[simulator.address] = simulator.finish()
        self.simulators = []
        return results

    def simulator_pids(self):
        return {simulator.process.pid for simulator in self.simulators}

    def close(self):
        """Kills every process of the site: whatever still runs in its namespace (sessions,
        movaran runs), its routers, its sshd, and the namespace's holder, with the link."""
        if self._holder is None:
            return
        for simulator in self.simulators:
            simulator.process.kill()
            simulator.process.wait()
        self.simulators = []
        for pid in processes_in_namespace(self.namespace):
            if pid != self._holder.pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if self._sshd is not None:
            self._sshd.wait()
        self._holder.kill()
        self._holder.wait()
        self._holder = None


def processes_in_namespace(namespace):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if net_namespace(entry) == namespace:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids
