"""Runs jt6400-cli serve --web against jt6400-sim for the web tests, and a
few plain HTTP and WebSocket clients for them. Every wait is for a condition,
bounded in time; everything started here is ended by its owner."""
import base64
import http.client
import json
import os
import re
import signal
import socket
import subprocess

from serve_support import BIN, WAIT, Output, Simulator, wait_for  # noqa: F401  (re-exported for the tests)


class WebServe(Output):
    """jt6400-cli serve --web on COM1 of Sim (the port the system chooses),
    with the SCPI socket too when Scpi is set."""

    def __init__(self, sim, *options, web="127.0.0.1:0", scpi=True, allow=()):
        env = dict(os.environ, JT6400_PORT_DIR=sim.ports)
        self.log_path = os.path.join(sim.dir.name, "web-traffic.txt")
        command = [os.path.join(BIN, "jt6400-cli"), "--port", "1", "--log", self.log_path, *options, "serve",
                   "--web", web]
        if scpi:
            command += ["--remote", "127.0.0.1:0"]
        for network in allow:
            command += ["--allow", network]
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self.scpi_port = None
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("serve --web did not start: %r %r" % (lines, self.proc.stderr.read()))
            lines.append(line.strip())
            match = re.match(r"^listening on (\S+):(\d+)$", line.strip())
            if match:
                self.scpi_port = int(match.group(2))
            match = re.match(r"^web page on (\S+):(\d+): (http://\S+)$", line.strip())
            if match:
                self.host = match.group(1).strip("[]")
                self.port = int(match.group(2))
                self.url = match.group(3)
                self.token = re.search(r"token=([0-9a-f]+)$", self.url).group(1)
            if line.startswith("serving the "):
                break
        self.started = lines
        self.read_output()

    def address(self):
        return "%s:%d" % (self.host, self.port)

    def request(self, method, path, body=None, token=True, headers=None):
        """One request on a connection of its own: (status, headers, body bytes)."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=WAIT)
        try:
            sent = dict(headers or {})
            if token is True:
                sent.setdefault("X-Access-Token", self.token)
            elif token:
                sent.setdefault("X-Access-Token", token)
            if body is not None and not isinstance(body, (bytes, str)):
                body = json.dumps(body)
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, body=body, headers=sent)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def json(self, method, path, body=None, **kwargs):
        status, _, data = self.request(method, path, body, **kwargs)
        return status, json.loads(data) if data else None

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            code = self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("serve did not end on SIGINT")
        for reader in self._readers:
            reader.join(timeout=WAIT)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code


def raw(host, port, data, timeout=WAIT):
    """Sends Data on a connection of its own and returns all it gets back
    until the server closes it."""
    sock = socket.create_connection((host, port), timeout=timeout)
    try:
        sock.sendall(data)
        received = b""
        while True:
            try:
                chunk = sock.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            received += chunk
        return received
    finally:
        sock.close()


class LivePage:
    """A WebSocket client of /live, reading the server's text frames."""

    def __init__(self, host, port, origin=None, host_header=None):
        self.sock = socket.create_connection((host, port), timeout=WAIT)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /live HTTP/1.1", "Host: %s" % (host_header or "%s:%d" % (host, port)), "Upgrade: websocket",
                 "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.buffer += chunk
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1]) if head else 0

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def message(self):
        """The next text message as JSON (pings are answered on the way)."""
        while True:
            b0, b1 = self._read(2)
            length = b1 & 0x7F
            if length == 126:
                length = int.from_bytes(self._read(2), "big")
            elif length == 127:
                length = int.from_bytes(self._read(8), "big")
            payload = self._read(length)
            opcode = b0 & 0x0F
            if opcode == 0x9:  # ping: a masked pong back
                mask = os.urandom(4)
                masked = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
                self.sock.sendall(bytes([0x8A, 0x80 | len(payload)]) + mask + masked)
                continue
            if opcode == 0x8:
                raise ConnectionError("closed by the server")
            if opcode == 0x1:
                return json.loads(payload.decode())

    def close(self):
        self.sock.close()
