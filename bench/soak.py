#!/usr/bin/env python3
"""Soak of the network server: a script sets a width and reads it back about
ten times a second on a simulated 6424 for a while, and the memory and CPU of
the program that serves it are read at the start and every minute. Run once
for the panel (--remote, with its traffic log on) and once for jt6400-cli
serve (--log). Every answer is checked; a wrong or missing one fails the run.

    soak.py BUILD_DIR [--minutes N] [--rate PAIRS_PER_SECOND] [--only panel|serve]

Target: resident memory from the end of the first minute to the end of the
run grows by no more than 5 MiB, and the CPU time of the last minute is no
more than 1.15 x that of the second minute (the cost per line stays flat).
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from perf import cpu_seconds, memory_kib, stop

GROWTH_MIB = 5.0
CPU_RATIO = 1.15


def rss_mib(pid):
    return memory_kib(pid, "VmRSS") / 1024


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, program, deadline):
    """The server's socket once it takes clients (after the read-back)."""
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise RuntimeError("the program ended before it served (exit %s)" % program.returncode)
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            f = s.makefile("rwb", buffering=0)
            f.write(b"*IDN?\n")
            if f.readline().startswith(b"JT,6424"):
                return s, f
            s.close()
        except OSError:
            pass
        time.sleep(0.2)
    raise RuntimeError("the server did not answer within the start-up time")


def soak(name, program, port, minutes, rate):
    """Drives one program; returns (rows of (minute, rss, cpu of that minute), pairs, ok)."""
    s, f = connect(port, program, time.monotonic() + 30)
    # As a VISA library's default socket: Nagle's algorithm stays on.
    rows = [(0, rss_mib(program.pid), 0.0)]
    started = time.monotonic()
    cpu_mark = cpu_seconds(program.pid)
    next_minute = started + 60
    pairs = 0
    ok = True
    period = 1.0 / rate
    due = started
    while time.monotonic() < started + 60 * minutes:
        width = (pairs % 900 + 100) * 1e-9
        f.write((":PULS1:WIDT %.9f\n" % width).encode())
        f.write(b":PULS1:WIDT?\n")
        reply = f.readline().decode().strip()
        pairs += 1
        try:
            right = abs(float(reply) - width) < 1e-12
        except ValueError:
            right = False
        if not right:
            print("%s: pair %d: %r read back for %.9f" % (name, pairs, reply, width), file=sys.stderr)
            ok = False
            break
        now = time.monotonic()
        if now >= next_minute:
            cpu = cpu_seconds(program.pid)
            rows.append((len(rows), rss_mib(program.pid), cpu - cpu_mark))
            print("%s: minute %d: %.1f MiB, %.2f s CPU, %d pairs" % (name, len(rows) - 1, rows[-1][1], rows[-1][2],
                                                                   pairs), file=sys.stderr, flush=True)
            cpu_mark = cpu
            next_minute += 60
        due += period
        if due > now:
            time.sleep(due - now)
    f.write(b"SYST:ERR?\n")
    if not f.readline().startswith(b"0,"):
        ok = False
    s.close()
    return rows, pairs, ok


def main():
    # Stopped from outside, the programs it started end with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--rate", type=float, default=10.0)
    parser.add_argument("--only", choices=["panel", "serve"])
    args = parser.parse_args()
    minutes = max(3, args.minutes)
    binary = os.path.abspath(os.path.join(args.build, "bin"))
    work = tempfile.mkdtemp(prefix="jt6400-soak.")
    results = []
    try:
        for name in ["panel", "serve"]:
            if args.only and args.only != name:
                continue
            ports = os.path.join(work, name)
            os.mkdir(ports)
            sim = subprocess.Popen([os.path.join(binary, "jt6400-sim"), "--model", "6424", "--pace", "--link",
                                    os.path.join(ports, "COM3")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
            sim.stdout.readline()
            port = free_port()
            env = dict(os.environ, JT6400_PORT_DIR=ports)
            xvfb = None
            if name == "panel":
                xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten",
                                         "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                env.update(DISPLAY=":" + xvfb.stdout.readline().strip(), QT_QPA_PLATFORM="xcb")
                command = [os.path.join(binary, "jt6400"), "-log", "--remote", "127.0.0.1:%d" % port]
            else:
                command = [os.path.join(binary, "jt6400-cli"), "serve", "127.0.0.1:%d" % port, "--port", "3",
                           "--log", os.path.join(work, "serve.log")]
            program = subprocess.Popen(command, env=env, cwd=ports, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                rows, pairs, ok = soak(name, program, port, minutes, args.rate)
            except RuntimeError as e:
                print("%s: %s" % (name, e), file=sys.stderr)
                rows, pairs, ok = [(0, 0.0, 0.0)], 0, False
            finally:
                stop(program, xvfb, sim)
            # The panel writes its traffic log into its working folder.
            logs = ([os.path.join(work, "serve.log")] if name == "serve" else
                    [os.path.join(ports, n) for n in os.listdir(ports) if n.startswith("JT6400LogFile_")])
            log_lines = 0
            for path in logs:
                with open(path, "rb") as f:
                    log_lines += f.read().count(b":PULS1:WIDT?")
            results.append((name, rows, pairs, ok, log_lines))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("Network soak: width set + read-back at %.0f pairs/s on a simulated 6424 paced at 115200 baud, %d min"
          % (args.rate, minutes))
    print()
    failed = False
    for name, rows, pairs, ok, log_lines in results:
        print("%s: minute, resident MiB, CPU s in that minute" % name)
        for minute, rss, cpu in rows:
            print("  %3d  %7.1f  %6.2f" % (minute, rss, cpu))
        if len(rows) < 3 or not ok:
            print("  FAILED: %s" % ("a wrong or missing answer" if not ok else "too short a run"))
            failed = True
            continue
        growth = rows[-1][1] - rows[1][1]
        ratio = rows[-1][2] / rows[2][2] if rows[2][2] > 0 else 0.0
        grown_ok = growth <= GROWTH_MIB
        cpu_ok = ratio <= CPU_RATIO
        logged_ok = log_lines >= pairs
        failed = failed or not (grown_ok and cpu_ok and logged_ok)
        print("  %d pairs, every answer right; the traffic log holds %d read-backs %s" %
              (pairs, log_lines, "(all)" if logged_ok else "(MISSING some)"))
        print("  memory growth after the first minute: %.1f MiB   target <= %.0f MiB   %s" %
              (growth, GROWTH_MIB, "met" if grown_ok else "MISSED"))
        print("  CPU of the last minute / the second: %.2f   target <= %.2f   %s" %
              (ratio, CPU_RATIO, "met" if cpu_ok else "MISSED"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
