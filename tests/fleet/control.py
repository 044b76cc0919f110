"""The control node of a fleet test: a throwaway client key, known hosts from the sites'
throwaway host keys, the collection built by ansible-galaxy and installed into a temporary
collections path, and ansible-playbook runs over real SSH during which the command line of every
process the test started (and every file of the managed hosts' temporary folder) is watched for
the password."""

import json
import os
import re
import signal
import subprocess
import time

from sites import adopt_orphans, net_namespace, run, spawn

# A line of the PLAY RECAP: "site-a  : ok=1 changed=1 unreachable=0 failed=0 ...".
RECAP = re.compile(r"^(\S+)\s+:\s+(ok=\d+.*)$", re.MULTILINE)


class PlaybookRun:
    """What one ansible-playbook run left: its exit status and output, each host's result (from
    the tree callback, which drops `failed`: the recap says that), its recap, and what the watch
    saw while it ran."""

    def __init__(self):
        self.exit_status = None
        self.output = ""
        self.results = {}
        self.recap = {}            # host: its PLAY RECAP counts, which alone say what failed
        self.seconds = 0.0
        self.leaks = []            # command lines that held the password
        self.movaran_lines = []    # command lines of movaran runs seen
        self.password_files = {}   # path: mode, of files that held the password alone


class ControlNode:
    def __init__(self, folder, collection_source, secret):
        # Every process a run starts on either side descends from this one, even one whose
        # parent ends first: the watch walks this process's tree alone, not all of /proc.
        adopt_orphans()
        self._folder = folder
        self._secret = secret
        self.key = os.path.join(folder, "client_key")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "control", "-f", self.key])
        with open(self.key + ".pub") as key:
            self.public_key = key.read()
        self.known_hosts = os.path.join(folder, "known_hosts")
        # The managed hosts are this machine seen from other network namespaces: their
        # temporary folders land in the test's folder, not in root's home.
        self.remote_tmp = os.path.join(folder, "remote-tmp")
        self.collections = os.path.join(folder, "collections")
        self._secrets = os.path.join(folder, "secrets.yml")
        with open(os.open(self._secrets, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write("router_password: %s\n" % json.dumps(secret))
        config = os.path.join(folder, "ansible.cfg")
        open(config, "w").close()
        self._env = dict(os.environ)
        self._env.update({
            "ANSIBLE_CONFIG": config,
            "ANSIBLE_HOME": os.path.join(folder, "ansible-home"),
            "ANSIBLE_LOCAL_TEMP": os.path.join(folder, "ansible-local-tmp"),
            "ANSIBLE_COLLECTIONS_PATH": self.collections,
            # No master connection that would outlive the run, and no user or system ssh
            # configuration: the inventory says everything.
            "ANSIBLE_SSH_ARGS": "-F /dev/null -o ControlMaster=no -o BatchMode=yes "
                                "-o ConnectTimeout=10",
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_RETRY_FILES_ENABLED": "0",
            "ANSIBLE_CALLBACKS_ENABLED": "tree",
            "PYTHONDONTWRITEBYTECODE": "1",
        })
        self._install_collection(collection_source)

    def _install_collection(self, source):
        dist = os.path.join(self._folder, "dist")
        self._galaxy(["collection", "build", source, "--output-path", dist])
        archives = [os.path.join(dist, name) for name in os.listdir(dist)]
        self._galaxy(["collection", "install", "--offline", "--no-deps", "-p", self.collections]
                     + archives)

    def _galaxy(self, arguments):
        done = subprocess.run(["ansible-galaxy"] + arguments, env=self._env, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, cwd=self._folder)
        if done.returncode != 0:
            raise RuntimeError("ansible-galaxy %s: %s%s" % (" ".join(arguments), done.stdout,
                                                            done.stderr))

    def write_known_hosts(self, sites):
        with open(self.known_hosts, "w") as out:
            for site in sites:
                out.write(site.known_hosts_line())

    def inventory(self, hosts, common):
        """An inventory of the group `sites`: the connection over the throwaway keys, then the
        given variables for every host and for each one."""
        connection = {
            "ansible_user": "root",
            "ansible_ssh_private_key_file": self.key,
            "ansible_ssh_common_args": "-o UserKnownHostsFile=%s -o GlobalKnownHostsFile=/dev/null "
                                       "-o StrictHostKeyChecking=yes -o IdentitiesOnly=yes"
                                       % self.known_hosts,
            "ansible_python_interpreter": "/usr/bin/python3",
            "ansible_remote_tmp": self.remote_tmp,
        }
        connection.update(common)
        return {"sites": {"vars": connection, "hosts": hosts}}

    def run_playbook(self, name, playbook, inventory, site_namespaces, options=(),
                     spared_pids=()):
        """Runs ansible-playbook with the password from a vars file, watching the command lines
        of all the processes below this one until it ends. Processes in spared_pids (the
        simulated routers, which hold their password as routers do) are not watched; movaran
        runs are noted from the sites' network namespaces alone, where other tests' runs never
        are."""
        work = os.path.join(self._folder, name)
        os.makedirs(work)
        playbook_path = os.path.join(work, "playbook.yml")
        with open(playbook_path, "w") as out:
            out.write(playbook)
        inventory_path = os.path.join(work, "inventory.yml")
        with open(inventory_path, "w") as out:
            json.dump(inventory, out, indent=2)  # JSON is YAML to the inventory's reader
        tree = os.path.join(work, "results")
        env = dict(self._env, ANSIBLE_CALLBACK_TREE_DIR=tree)
        output_path = os.path.join(work, "output.txt")
        argv = ["ansible-playbook", "-i", inventory_path, playbook_path,
                "-e", "@" + self._secrets] + list(options)
        result = PlaybookRun()
        started = time.monotonic()
        with open(output_path, "w") as output:
            playbook_process = spawn(argv, stdout=output, stderr=subprocess.STDOUT, env=env,
                                     cwd=work, start_new_session=True)
            try:
                while playbook_process.poll() is None:
                    self._watch(result, set(spared_pids), set(site_namespaces))
                    time.sleep(0.005)
            finally:
                if playbook_process.poll() is None:
                    os.killpg(playbook_process.pid, signal.SIGKILL)
                playbook_process.wait()
        result.seconds = time.monotonic() - started
        result.exit_status = playbook_process.returncode
        with open(output_path) as output:
            result.output = output.read()
        for match in RECAP.finditer(result.output):
            host, counts = match.group(1), match.group(2)
            result.recap[host] = {name: int(value) for name, value in
                                  re.findall(r"(\w+)=(\d+)", counts)}
        if os.path.isdir(tree):
            for host in os.listdir(tree):
                with open(os.path.join(tree, host)) as host_result:
                    result.results[host] = json.load(host_result)
        return result

    def _watch(self, result, spared, site_namespaces):
        secret = self._secret.encode()
        for entry in descendants(os.getpid()):
            if entry in spared:
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                    line = cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if self._secret in line and line not in result.leaks:
                result.leaks.append(line)
            words = line.split()
            if len(words) > 1 and os.path.basename(words[0]) == "movaran" and \
                    line not in result.movaran_lines and in_namespaces(entry, site_namespaces):
                result.movaran_lines.append(line)
        for folder, _, files in os.walk(self.remote_tmp):
            for name in files:
                path = os.path.join(folder, name)
                try:
                    status = os.lstat(path)
                    if status.st_size != len(secret) + 1:
                        continue
                    with open(path, "rb") as candidate:
                        if candidate.read() == secret + b"\n":
                            result.password_files[path] = status.st_mode & 0o777
                except OSError:
                    continue

    def leftovers(self):
        """Files left in the managed hosts' temporary folder."""
        found = []
        for folder, _, files in os.walk(self.remote_tmp):
            found += [os.path.join(folder, name) for name in files]
        return found


def descendants(root):
    """The processes below root, through each thread's list of children."""
    found = []
    pending = [root]
    while pending:
        pid = pending.pop()
        try:
            threads = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for thread in threads:
            try:
                with open("/proc/%d/task/%s/children" % (pid, thread)) as listed:
                    children = [int(word) for word in listed.read().split()]
            except OSError:
                continue
            found += children
            pending += children
    return found


def in_namespaces(pid, namespaces):
    try:
        return net_namespace(pid) in namespaces
    except OSError:
        return False
