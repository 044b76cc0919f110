"""ansible-test's sanity tests of the collection, those that run offline: the collection copied
under ansible_collections/movaran/fleet/ of a temporary tree, as ansible-test wants it, and
`ansible-test sanity --python X.Y` (this script's Python) run there with the tests skipped that install packages from
PyPI into a virtual environment of their own first.

Usage: sanity_test.py --collection ANSIBLE_DIR"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Each of these installs its requirements from PyPI before it runs.
NEED_PYPI = ["ansible-doc", "changelog", "import", "pep8", "pylint", "runtime-metadata",
             "validate-modules", "yamllint"]


def ansible_test(arguments, cwd, env):
    # The Python that runs this script: Debian's, which ansible-core is installed for.
    python = "%d.%d" % sys.version_info[:2]
    done = subprocess.run(["ansible-test", "sanity", "--python", python] + arguments, cwd=cwd,
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--collection", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="movaran-sanity-") as folder:
        tree = os.path.join(folder, "ansible_collections", "movaran", "fleet")
        shutil.copytree(args.collection, tree,
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
        # ansible-test keeps its caches in the home folder: the temporary one.
        env = dict(os.environ, HOME=folder, ANSIBLE_HOME=os.path.join(folder, ".ansible"))
        status, listed = ansible_test(["--list-tests"], tree, env)
        if status != 0:
            print(listed)
            sys.exit("FAIL: ansible-test cannot list its sanity tests")
        tests = [line for line in listed.splitlines() if re.fullmatch(r"[a-z0-9-]+", line)]
        offline = [test for test in tests if test not in NEED_PYPI]
        skipped = [test for test in tests if test in NEED_PYPI]
        arguments = []
        for test in skipped:
            arguments += ["--skip-test", test]
        status, output = ansible_test(arguments, tree, env)
        print(output)
        print("Skipped, as they need packages from PyPI: " + ", ".join(skipped))
        if status != 0:
            sys.exit("FAIL: ansible-test sanity ended with exit status %d" % status)
        not_run = [test for test in offline if 'Running sanity test "%s"' % test not in output]
        if not offline or not_run:
            sys.exit("FAIL: these sanity tests did not run: " + ", ".join(not_run or offline))
        print("The %d sanity tests that run offline passed." % len(offline))


if __name__ == "__main__":
    main()
