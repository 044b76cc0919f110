#!/usr/bin/env python3
"""The upload over a link that loses datagrams: Movaran's fixed and adaptive retransmission,
atftp and curl, each sending the same image to a simulated router through the same lossy path.

Runs inside a network namespace of its own (bench/run-loss makes it). An nftables rule on the
namespace's input hook drops each UDP datagram with the given probability, in both directions
alike, write requests included; the login (TCP) is spared. Every run has a router of its own, a
fresh qrv508-sim process on an address not used before, so that no run inherits another's
lingering transfer. The clients take turns within each loss level, the first one moving round
by round. Time: the write request's arrival at the router to the last ACK's leaving it (the
router's own clock, the same span for every client). A run that has not ended by the cap is
stopped and shown as ">CAP s": no figure is made up for it.
"""
import argparse
import hashlib
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TABLE = "movaran_loss_bench"


def set_loss(per_mille):
    subprocess.run(["nft", "delete", "table", "inet", TABLE], stderr=subprocess.DEVNULL)
    if per_mille == 0:
        return
    rules = ("table inet %s {\n chain input {\n  type filter hook input priority 0; policy accept;\n"
             "  meta l4proto udp numgen random mod 1000 < %d drop\n }\n}\n" % (TABLE, per_mille))
    subprocess.run(["nft", "-f", "-"], input=rules.encode(), check=True)


def serving(address):
    with socket.socket() as probe:
        probe.settimeout(0.2)
        return probe.connect_ex((address, 23)) == 0


class Router:
    def __init__(self, sim, address):
        self.address = address
        self.process = subprocess.Popen([sim, "--address", address], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not serving(address):
            if time.monotonic() > deadline or self.process.poll() is not None:
                sys.exit("the simulated router on %s did not start" % address)
            time.sleep(0.02)

    def finish(self):
        self.process.send_signal(signal.SIGTERM)
        out, _ = self.process.communicate(timeout=30)
        lines = out.decode(errors="replace").strip().splitlines()
        return json.loads(lines[-1]) if lines else {}


def clients(movaran, image_path):
    def program(mode):
        return lambda a: [movaran, "update", "--user", "admin", "--retransmit", mode,
                          "--stall-timeout", "86400", a]
    return [
        ("movaran fixed", program("fixed")),
        ("movaran adaptive", program("adaptive")),
        ("atftp", lambda a: ["atftp", "--option", "blksize 4096", "-p", "-l", image_path, "-r",
                             "TROUTER.BIN", a]),
        ("curl", lambda a: ["curl", "-sS", "--noproxy", "*", "--tftp-blksize", "4096", "-T",
                            image_path, "tftp://%s/TROUTER.BIN" % a]),
    ]


def run_one(sim, command, address, cap, image_sha256, image_size):
    router = Router(sim, address)
    env = dict(os.environ, MOVARAN_PASSWORD="admin")
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
    try:
        status = process.wait(timeout=cap)
        capped = False
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status, capped = None, True
    wall = time.monotonic() - started
    result = router.finish()
    identical = result.get("sha256") == image_sha256 and result.get("bytes") == image_size
    transfer_us = result.get("transfer_us", -1)
    return {"capped": capped, "status": status, "wall": wall, "identical": identical,
            "complete": result.get("state") == "complete",
            "seconds": transfer_us / 1e6 if transfer_us is not None and transfer_us >= 0 else None,
            "client_retransmissions": result.get("retransmissions"),
            "state": result.get("state")}


def cell(runs, cap):
    """Median time of the runs that finished with the image whole; the rest named."""
    done = [r["seconds"] for r in runs if not r["capped"] and r["identical"]
            and r["seconds"] is not None and r["status"] == 0]
    capped = sum(r["capped"] for r in runs)
    failed = len(runs) - len(done) - capped
    parts = []
    if done:
        parts.append("%.1f s" % statistics.median(done) if len(done) == 1 else
                     "%.1f s (%.1f-%.1f)" % (statistics.median(done), min(done), max(done)))
    if capped:
        parts.append(">%d s" % cap if len(runs) == 1 else "%d x >%d s" % (capped, cap))
    if failed:
        parts.append("failed" if len(runs) == 1 else "%d failed" % failed)
    whole = sum(r["identical"] for r in runs)
    return " / ".join(parts), "%d/%d" % (whole, len(runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--movaran", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--loss", default="0.5,2,5",
                        help="percent of datagrams dropped each way, comma-separated")
    parser.add_argument("--runs", type=int, default=1, help="rounds (default 1)")
    parser.add_argument("--cap", type=int, default=120, help="seconds a run may take")
    parser.add_argument("--raw", help="write every run as JSON to this file")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="movaran-loss-bench-") as folder:
        # The program's own image, so that every client sends the same bytes.
        data = embedded_image(args.movaran, args.sim, folder)
        image_path = os.path.join(folder, "image.bin")
        with open(image_path, "wb") as image:
            image.write(data)
        image_sha256, image_size = hashlib.sha256(data).hexdigest(), len(data)

        losses = [float(x) for x in args.loss.split(",")]
        kinds = clients(args.movaran, image_path)
        results = {}
        serial = 0
        print("Upload of the %d-byte image in 4096-byte blocks through loopback with random "
              "datagram loss\n(nftables numgen, each way), a fresh router process per run, "
              "%d round(s), cap %d s per run.\nTime: write request's arrival at the router to its "
              "last ACK. Whole: runs whose image arrived\nidentical.\n" % (image_size, args.runs,
                                                                          args.cap), flush=True)
        for round_index in range(args.runs):
            for loss_index, loss in enumerate(losses):
                set_loss(round(loss * 10))
                order = kinds[round_index % len(kinds):] + kinds[:round_index % len(kinds)]
                for name, command in order:
                    serial += 1
                    address = "127.0.%d.%d" % (100 + serial // 250, 1 + serial % 250)
                    run = run_one(args.sim, command(address), address, args.cap, image_sha256,
                                  image_size)
                    run.update({"client": name, "loss": loss, "round": round_index})
                    results.setdefault((loss, name), []).append(run)
                    print("  round %d, %.1f %% loss, %-16s %s" % (
                        round_index + 1, loss, name,
                        ">%d s" % args.cap if run["capped"] else "%.1f s wall, exit %s, %s" % (
                            run["wall"], run["status"],
                            "identical" if run["identical"] else "image NOT identical")),
                          flush=True)
        set_loss(0)

    print("\n%-18s" % "loss each way" + "".join("%-26s" % ("%.1f %%" % l) for l in losses))
    for name, _ in kinds:
        row = "%-18s" % name
        for loss in losses:
            time_text, whole = cell(results[(loss, name)], args.cap)
            row += "%-26s" % ("%s, whole %s" % (time_text, whole))
        print(row)
    if args.raw:
        with open(args.raw, "w") as raw:
            json.dump([r for runs in results.values() for r in runs], raw, indent=1)


def embedded_image(movaran, sim, folder):
    """The image the program carries, as a clean update into a simulated router saves it."""
    address = "127.0.99.1"
    saved = os.path.join(folder, "saved.bin")
    router = subprocess.Popen([sim, "--address", address, "--save", saved],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not serving(address):
        if time.monotonic() > deadline:
            sys.exit("the simulated router did not start")
        time.sleep(0.02)
    subprocess.run([movaran, "update", "--user", "admin", address], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, MOVARAN_PASSWORD="admin"))
    router.send_signal(signal.SIGTERM)
    router.wait(timeout=30)
    with open(saved, "rb") as image:
        return image.read()


if __name__ == "__main__":
    main()
