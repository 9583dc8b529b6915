"""Runs jt6400-tango without a database (-nodb) against jt6400-sim, for the
tests of the device server with PyTango as its client. Every wait is for a
condition, bounded in time; every process started here is ended by its
owner."""
import os
import signal
import socket
import subprocess
import sys

import tango

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "remote"))
from serve_support import BIN, WAIT, Simulator, wait_for  # noqa: E402,F401

DEVICE = "lab/timing/gen1"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def send_to_simulator(sim, lines):
    """Sets the simulated generator straight through its port, before a
    server holds it: each line is sent and its answer read."""
    import tty
    fd = os.open(os.path.join(sim.ports, "COM1"), os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(fd)
        for line in [":SYST:COMM:USB:ECH OFF"] + list(lines):
            os.write(fd, line.encode() + b"\r\n")
            data = b""
            while not data.endswith(b"\r"):
                data += os.read(fd, 256)
    finally:
        os.close(fd)


class SecondSimulator:
    """Another jt6400-sim in the port folder of Sim, linked as Name (COM2)."""

    def __init__(self, sim, name, *options):
        self.trace_path = os.path.join(sim.dir.name, "trace-%s.txt" % name)
        self.proc = subprocess.Popen(
            [os.path.join(BIN, "jt6400-sim"), "--link", os.path.join(sim.ports, name), "--trace", self.trace_path,
             *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if not self.proc.stdout.readline().strip():
            raise AssertionError("the second simulator did not start")

    def received(self):
        try:
            with open(self.trace_path, encoding="latin-1") as f:
                return [line.rstrip("\n").split(" RX ", 1)[1] for line in f if " RX " in line]
        except FileNotFoundError:
            return []

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=WAIT)
        self.proc.stdout.close()
        self.proc.stdin.close()


class TangoServer:
    """jt6400-tango serving DEVICE on a port of its own, its generator found
    through the simulator's port folder (or as Arguments say)."""

    def __init__(self, sim, *arguments, device=DEVICE, env=None, wait_served=True):
        self.port = free_port()
        self.device = device
        environment = dict(os.environ, JT6400_PORT_DIR=sim.ports)
        environment.update(env or {})
        command = [os.path.join(BIN, "jt6400-tango"), "test"]
        command += list(arguments) or ["-nodb", "-dlist", device]
        command += ["-ORBendPoint", "giop:tcp:127.0.0.1:%d" % self.port]
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=environment)
        self.proxy = wait_for(self._connect, "the device server to answer")
        if wait_served:
            wait_for(lambda: self.proxy.state() in (tango.DevState.ON, tango.DevState.RUNNING,
                                                     tango.DevState.ALARM),
                     "the device to have read its generator back")

    def name(self):
        return "tango://127.0.0.1:%d/%s#dbase=no" % (self.port, self.device)

    def _connect(self):
        if self.proc.poll() is not None:
            raise AssertionError("jt6400-tango ended: %s" % self.proc.stdout.read())
        try:
            proxy = tango.DeviceProxy(self.name())
            proxy.ping()
            proxy.set_timeout_millis(int(WAIT * 1000))
            return proxy
        except tango.DevFailed:
            return None

    def end(self):
        """Ends the server as a site's tools do (SIGTERM); its exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("jt6400-tango did not end on SIGTERM")
        self.output = self.proc.stdout.read()
        self.proc.stdout.close()
        return code


class Events:
    """Attribute's change events, kept by the client library and taken in
    here (no callback runs on the library's own threads): values() is every
    value that has arrived so far, an error as None."""

    def __init__(self, proxy, attribute):
        self.proxy = proxy
        self.arrived = []
        self.subscription = proxy.subscribe_event(attribute, tango.EventType.CHANGE_EVENT, 1000)

    def values(self):
        for event in self.proxy.get_events(self.subscription):
            self.arrived.append(None if event.err or event.attr_value is None else event.attr_value.value)
        return self.arrived

    def changes(self):
        """The values with a repeated one told once: a subscription's first
        change may come twice (the client library reads the attribute again
        when it has missed the pushes made before it subscribed)."""
        changes = []
        for value in self.values():
            if not changes or changes[-1] != value:
                changes.append(value)
        return changes

    def last(self):
        values = self.values()
        return values[-1] if values else None

    def close(self):
        self.proxy.unsubscribe_event(self.subscription)
