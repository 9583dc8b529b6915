#!/usr/bin/env python3
"""jt6400-tango against the serial line, side by side in one run: two
simulated 6404+ generators paced at line rate (jt6400-sim --pace), one served
by jt6400-tango (-nodb) to a PyTango client, the other asked directly on its
port by this script with the program's 1 ms pause before each exchange.
Passes alternate so that both see the same machine.

- an attribute read (ChA_Width) against the same query on the line; the
  device answers from what its read-backs and status poll keep, so this
  shows what a client pays for Tango;
- a write and its read-back (ChA_Width = v: the set command and the query)
  against the same two exchanges on the line; target <= 1.25;
- the server's CPU while nobody asks anything (its status poll runs);
  target < 1 %;
- the time from the generator's port vanishing to the device's FAULT;
  target <= 2 s.
Usage: bench_tango.py [BUILD_DIR] [--count N]"""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

import tango

COUNT = 500
PASSES = 5


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_sim(binary, link):
    proc = subprocess.Popen([binary, "--model", "6404+", "--pace", "--link", link],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if not proc.stdout.readline().strip():
        raise SystemExit("bench_tango: the simulator did not start")
    return proc


class Line:
    """The serial line as the program uses it: 1 ms before each exchange,
    the answer up to its CR."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        # The echo of this line comes first (ended CR LF), then its answer.
        os.write(self.fd, b":SYST:COMM:USB:ECH OFF\r\n")
        data = b""
        while not data.endswith(b"ok\r"):
            data += os.read(self.fd, 256)

    def exchange(self, line):
        time.sleep(0.001)
        os.write(self.fd, line.encode() + b"\r\n")
        data = b""
        while not data.endswith(b"\r"):
            data += os.read(self.fd, 256)
        return data.decode().strip()

    def close(self):
        os.close(self.fd)


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def cpu_seconds(pid):
    """The time every thread of the process has run, in seconds."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def main():
    args = sys.argv[1:]
    count = COUNT
    if "--count" in args:
        i = args.index("--count")
        count = max(PASSES * 2, int(args[i + 1]))
        del args[i:i + 2]
    if args and args[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    build = args[0] if args else "build"
    binaries = os.path.join(build, "bin")
    work = tempfile.TemporaryDirectory(prefix="bench-tango-")
    served_ports = os.path.join(work.name, "served")
    direct_ports = os.path.join(work.name, "direct")
    os.mkdir(served_ports)
    os.mkdir(direct_ports)
    served_sim = start_sim(os.path.join(binaries, "jt6400-sim"), os.path.join(served_ports, "COM1"))
    direct_sim = start_sim(os.path.join(binaries, "jt6400-sim"), os.path.join(direct_ports, "COM1"))
    port = free_port()
    server = subprocess.Popen(
        [os.path.join(binaries, "jt6400-tango"), "bench", "-nodb", "-dlist", "lab/timing/gen1",
         "-ORBendPoint", "giop:tcp:127.0.0.1:%d" % port],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, JT6400_PORT_DIR=served_ports))
    wrong = []
    try:
        device = None
        end = time.monotonic() + 60
        while device is None:
            try:
                device = tango.DeviceProxy("tango://127.0.0.1:%d/lab/timing/gen1#dbase=no" % port)
                device.ping()
            except tango.DevFailed:
                device = None
                if time.monotonic() > end:
                    raise SystemExit("bench_tango: the device server did not answer")
                time.sleep(0.05)
        while device.state() != tango.DevState.ON:
            if time.monotonic() > end:
                raise SystemExit("bench_tango: the device did not read its generator back")
            time.sleep(0.05)
        line = Line(os.path.join(direct_ports, "COM1"))

        reads = {"direct": [], "tango": []}
        writes = {"direct": [], "tango": []}
        per_pass = count // PASSES
        for p in range(PASSES):
            for i in range(per_pass):
                t0 = time.perf_counter()
                answer = line.exchange(":PULS1:WIDT?")
                reads["direct"].append((time.perf_counter() - t0) * 1000)
                if not answer.startswith("0.000001"):
                    wrong.append("line read " + answer)
            for i in range(per_pass):
                t0 = time.perf_counter()
                value = device.ChA_Width
                reads["tango"].append((time.perf_counter() - t0) * 1000)
                if abs(value - 1e-6) > 1e-12:
                    wrong.append("attribute read %g" % value)
            for i in range(per_pass):
                text = "0.%09d" % (1000 + (i % 2) * 1000)
                t0 = time.perf_counter()
                reply = line.exchange(":PULS1:WIDT " + text)
                answer = line.exchange(":PULS1:WIDT?")
                writes["direct"].append((time.perf_counter() - t0) * 1000)
                if reply != "ok" or abs(float(answer) - float(text)) > 1e-12:
                    wrong.append("line write %s: %s, %s" % (text, reply, answer))
            for i in range(per_pass):
                value = (1 + (i % 2)) * 1e-6
                t0 = time.perf_counter()
                device.ChA_Width = value
                writes["tango"].append((time.perf_counter() - t0) * 1000)
            device.ChA_Width = 1e-6
            line.exchange(":PULS1:WIDT 0.000001000")
        line.close()

        print("Tango device server: ChA_Width against jt6400-sim paced at 115200 baud, %d of each, %d passes "
              "in turns\n" % (per_pass * PASSES, PASSES))
        print("%-44s %9s %9s %9s" % ("path", "mean ms", "p50 ms", "p95 ms"))
        rows = [("read: query on the serial line", reads["direct"]),
                ("read: attribute through Tango", reads["tango"]),
                ("write + read-back on the serial line", writes["direct"]),
                ("write + read-back through Tango", writes["tango"])]
        for name, values in rows:
            print("%-44s %9.3f %9.3f %9.3f" % (name, statistics.mean(values), quantile(values, 0.5),
                                               quantile(values, 0.95)))
        read_ratio = statistics.mean(reads["tango"]) / statistics.mean(reads["direct"])
        write_ratio = statistics.mean(writes["tango"]) / statistics.mean(writes["direct"])
        print("\nread: Tango / line (mean): %.3f   target <= 1.25   %s" %
              (read_ratio, "met" if read_ratio <= 1.25 else "MISSED"))
        print("write + read-back: Tango / line (mean): %.3f   target <= 1.25   %s" %
              (write_ratio, "met" if write_ratio <= 1.25 else "MISSED"))

        # Idle: nobody asks; the status poll and the watch go on.
        seconds = 10
        before = cpu_seconds(server.pid)
        t0 = time.monotonic()
        time.sleep(seconds)
        used = (cpu_seconds(server.pid) - before) / (time.monotonic() - t0) * 100
        print("idle CPU of jt6400-tango over %d s: %.2f %%   target < 1 %%   %s" %
              (seconds, used, "met" if used < 1 else "MISSED"))

        # The generator's port vanishes: how long until the device says FAULT.
        t0 = time.monotonic()
        served_sim.send_signal(signal.SIGUSR1)
        while device.state() != tango.DevState.FAULT and time.monotonic() - t0 < 30:
            time.sleep(0.01)
        lost = time.monotonic() - t0
        print("port vanished -> FAULT: %.2f s   target <= 2 s   %s" % (lost, "met" if lost <= 2 else "MISSED"))
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=60)
        for sim in (served_sim, direct_sim):
            sim.terminate()
            sim.wait(timeout=60)
            sim.stdout.close()
            sim.stdin.close()
        work.cleanup()
    if wrong:
        print("(FAILED: %d wrong answers, e.g. %s)" % (len(wrong), wrong[0]))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
