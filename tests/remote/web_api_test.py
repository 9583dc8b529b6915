"""jt6400-cli serve --web against the simulated generator, with plain HTTP
clients: the JSON API, the identification document, edits that reach the
generator once and refusals that never reach it, and clients that send odd
or too much input, too slowly, or too many at once."""
import json
import socket
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

from serve_support import Client
from web_support import WAIT, LivePage, Simulator, WebServe, raw, wait_for


def sets(lines):
    """The set commands among the lines the generator received."""
    return [line for line in lines if not line.rstrip().endswith("?") and not line.startswith("*IDN")]


class WebApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()
        cls.server = WebServe(cls.sim)

    @classmethod
    def tearDownClass(cls):
        code = cls.server.end()
        cls.sim.close()
        assert code == 0, "serve ended with %d: %s" % (code, cls.server.complained())

    def test_the_address_with_its_token_and_the_identity(self):
        self.assertRegex(self.server.url, r"^http://127\.0\.0\.1:%d/\?token=[0-9a-f]{32}$" % self.server.port)
        self.assertEqual(self.server.complained(), "")
        status, identity = self.server.json("GET", "/api/identity", token=False)
        self.assertEqual(status, 200)
        self.assertEqual((identity["model"], identity["serialNumber"], identity["firmware"], identity["port"]),
                         ("6404+", 1234, "2.1.0", "COM1"))
        self.assertEqual(identity["scpi"], "TCPIP::127.0.0.1::%d::SOCKET" % self.server.scpi_port)
        status, settings = self.server.json("GET", "/api/settings", token=False)
        self.assertEqual(status, 200)
        # Channels A to D and the virtual channels E to H; these have no output stage.
        self.assertEqual(len(settings["width"]), 8)
        self.assertEqual(settings["amplitude"][4:], [None] * 4)
        self.assertIsInstance(settings["period"], float)
        status, table = self.server.json("GET", "/api/table", token=False)
        rows = {row["name"]: row for row in table["rows"]}
        self.assertEqual(rows["width"]["accessible"][0], "Ch A Width")
        self.assertEqual(rows["period"]["accessible"], ["T0 Period"])
        self.assertEqual(rows["mode"]["accessible"][1], "Ch B Mode")
        self.assertEqual(rows["systemMode"]["items"], ["Continuous", "Single Shot", "Burst", "Duty Cycle"])
        # HEAD gives GET's headers without the body.
        status, headers, body = self.server.request("HEAD", "/api/identity", token=False)
        self.assertEqual((status, body), (200, b""))
        self.assertGreater(int(headers["Content-Length"]), 0)
        # The status is read for the request, page or no page.
        status, statusJson = self.server.json("GET", "/api/status", token=False)
        self.assertEqual(status, 200)
        self.assertTrue(statusJson["known"], statusJson)
        self.assertEqual((statusJson["running"], statusJson["error"]), (False, 0))

    def test_the_timing_diagram_follows_the_settings(self):
        status, headers, before = self.server.request("GET", "/api/diagram.svg", token=False)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/svg+xml")
        self.assertIn(b"<svg", before)
        self.assertIn(b"Ch A", before)
        self.assertEqual(self.server.json("PUT", "/api/settings/width", {"value": 9e-6, "channel": 3})[0], 200)
        after = self.server.request("GET", "/api/diagram.svg", token=False)[2]
        self.assertNotEqual(before, after)

    def test_identification_document(self):
        status, headers, body = self.server.request("GET", "/lxi/identification", token=False)
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/xml"), headers)
        root = ElementTree.fromstring(body)
        ns = "{http://www.lxistandard.org/InstrumentIdentification/1.0}"
        order = [child.tag.replace(ns, "") for child in root]
        self.assertEqual(order[:4], ["Manufacturer", "Model", "SerialNumber", "FirmwareRevision"])
        self.assertLess(order.index("IdentificationURL"), order.index("Interface"))
        self.assertEqual(order[-1], "LXIVersion")
        self.assertEqual(root.find(ns + "Model").text, "6404+")
        self.assertEqual(root.find(ns + "Interface").find(ns + "InstrumentAddressString").text,
                         "TCPIP::127.0.0.1::%d::SOCKET" % self.server.scpi_port)
        # No CORS header on anything.
        self.assertFalse(any(h.lower().startswith("access-control") for h in headers))

    def test_an_edit_goes_to_the_generator_once_rounded_and_read_back(self):
        for value, sent, shown in [(2e-6, ":PULS1:WIDT 0.000002000", 2e-6),
                                   (2.0025e-6, ":PULS1:WIDT 0.000002005", 2.005e-6),
                                   ("3E-6", ":PULS1:WIDT 0.000003000", 3e-6)]:
            before = len(self.sim.received())
            status, answer = self.server.json("PUT", "/api/settings/width", {"value": value, "channel": 1})
            self.assertEqual(status, 200, answer)
            self.assertEqual(answer["sent"], sent)
            self.assertAlmostEqual(answer["value"], shown, places=15)
            self.assertEqual(self.sim.received()[before:], [sent, ":PULS1:WIDT?"])
            self.assertAlmostEqual(self.server.json("GET", "/api/settings")[1]["width"][0], shown, places=15)
        # Lists by caption or keyword, flags by true/false, channels by letter.
        for name, body, sent in [("mode", {"value": "Burst", "channel": "B"}, ":PULS2:CMOD BURS"),
                                 ("mode", {"value": "NORM", "channel": 2}, ":PULS2:CMOD NORM"),
                                 ("enabled", {"value": False, "channel": "Ch C"}, ":PULS3:STAT 0"),
                                 ("enabled", {"value": True, "channel": 3}, ":PULS3:STAT 1"),
                                 ("syncSource", {"value": "Ch A", "channel": 2}, ":PULS2:SYNC CHA"),
                                 ("syncSource", {"value": "T0", "channel": 2}, ":PULS2:SYNC T0")]:
            before = len(self.sim.received())
            status, answer = self.server.json("PUT", "/api/settings/" + name, body)
            self.assertEqual(status, 200, answer)
            self.assertEqual(sets(self.sim.received()[before:]), [sent])

    def test_refused_requests_never_reach_the_generator(self):
        wait_for(lambda: self.server.json("PUT", "/api/settings/mode", {"value": 0, "channel": 1})[0] == 200,
                 "channel A in the normal mode")
        before = len(self.sim.received())
        evil = {"Origin": "http://evil.example"}
        cases = [
            # (method, path, body, token, headers, status, words in the error)
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 1}, False, None, 403, "token"),
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 1}, "0" * 32, None, 403, "token"),
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 1}, True, evil, 403, "another site"),
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 1}, True, {"Host": "evil.example:%d" % 80},
             403, "does not name this server"),
            ("PUT", "/api/settings/width", '{"value": 2e-6, "channel": ', True, None, 400, "no JSON"),
            ("PUT", "/api/settings/width", "[1, 2]", True, None, 400, "JSON object"),
            ("PUT", "/api/settings/width", {"value": 2e-6}, True, None, 400, "name the channel"),
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 9}, True, None, 400, "channel"),
            ("PUT", "/api/settings/width", {"value": 2e-6, "channel": 1, "extra": 1}, True, None, 400, "extra"),
            ("PUT", "/api/settings/width", {"value": 99999, "channel": 1}, True, None, 422, "out of range"),
            ("PUT", "/api/settings/width", {"value": -1e-6, "channel": 1}, True, None, 422, "out of range"),
            ("PUT", "/api/settings/width", {"value": "wide", "channel": 1}, True, None, 400, "Not a valid number"),
            ("PUT", "/api/settings/period", {"value": 1e-3, "channel": 2}, True, None, 422, "system timer"),
            ("PUT", "/api/settings/nosuch", {"value": 1}, True, None, 404, "no setting"),
            ("PUT", "/api/settings/mode", {"value": "Sideways", "channel": 1}, True, None, 400, "not in the list"),
            ("PUT", "/api/settings/mode", {"value": 1.5, "channel": 1}, True, None, 422, "item"),
            ("PUT", "/api/settings/burstCount", {"value": 5, "channel": 1}, True, None, 409, "Ch A Burst Count"),
            ("PUT", "/api/settings/syncSource", {"value": "Ch A", "channel": 1}, True, None, 422, "itself"),
            ("PUT", "/api/settings/amplitude", {"value": 4, "channel": 4}, True, None, 200, ""),
            ("POST", "/api/run", None, False, None, 403, "token"),
            ("POST", "/api/recall/7", None, True, None, 404, "bins 0"),
            ("POST", "/api/store/0", None, True, None, 404, "bins 1 to 6"),
            ("GET", "/api/run", None, True, None, 405, "POST"),
            ("PUT", "/api/identity", {"value": 1}, True, None, 405, "GET"),
            ("GET", "/nosuch", None, True, None, 404, "no such page"),
        ]
        for method, path, body, token, headers, status, words in cases:
            with self.subTest(path=path, body=body, status=status):
                got, _, data = self.server.request(method, path, body, token=token, headers=headers)
                self.assertEqual(got, status, data)
                if status != 200:
                    self.assertIn(words, json.loads(data)["error"])
        # Only the one edit that was taken reached the generator.
        self.assertEqual(sets(self.sim.received()[before:]), [":PULS4:OUTP:AMPL 4.00"])

    def test_odd_heads_and_bodies_are_refused_and_closed(self):
        host = "Host: 127.0.0.1:%d\r\n" % self.server.port
        cases = [
            (b"GET /api/identity HTTP/1.1\r\n" + host.encode() + b"X-Pad: " + b"a" * 20000 + b"\r\n\r\n", b" 431 "),
            (b"PUT /api/settings/width HTTP/1.1\r\n" + host.encode() + b"Content-Length: 10000000\r\n\r\n{",
             b" 413 "),
            (b"PUT /api/settings/width HTTP/1.1\r\n" + host.encode() + b"Transfer-Encoding: chunked\r\n\r\n",
             b" 411 "),
            (b"GARBAGE\r\n\r\n", b" 400 "),
            (b"GET /api/identity HTTP/1.1\r\n\r\n", b" 400 "),
            (b"GET /api/identity HTTP/1.1\r\nHost: attacker.example\r\n\r\n", b" 403 "),
        ]
        before = len(self.sim.received())
        for data, status in cases:
            with self.subTest(data=data[:40]):
                answer = raw(self.server.host, self.server.port, data)
                self.assertIn(status, answer.split(b"\r\n", 1)[0])
                self.assertIn(b'{"error":', answer)
        self.assertEqual(sets(self.sim.received()[before:]), [])
        self.assertEqual(self.server.json("GET", "/api/identity")[0], 200)

    def test_a_slow_client_is_closed_and_the_server_keeps_serving(self):
        sock = socket.create_connection((self.server.host, self.server.port), timeout=WAIT)
        closed = threading.Event()
        request = b"GET /api/identity HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"

        def dribble():
            try:
                for byte in request:
                    sock.sendall(bytes([byte]))
                    if closed.wait(1.0):
                        return
            except OSError:
                pass

        sender = threading.Thread(target=dribble)
        sender.start()
        received = b""
        try:
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                received += chunk
        except (ConnectionResetError, socket.timeout):
            pass
        closed.set()
        sender.join()
        sock.close()
        self.assertIn(b" 408 ", received.split(b"\r\n", 1)[0])
        # Meanwhile and after, others were served.
        self.assertEqual(self.server.json("GET", "/api/status")[0], 200)

    def test_two_hundred_connections_at_once(self):
        socks = []
        try:
            for _ in range(200):
                socks.append(socket.create_connection((self.server.host, self.server.port), timeout=WAIT))
            request = ("GET /api/identity HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                       % self.server.port).encode()
            answers = {}
            for sock in socks:
                try:
                    sock.sendall(request)
                except OSError:
                    pass
            for sock in socks:
                data = b""
                try:
                    while True:
                        chunk = sock.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                except (ConnectionResetError, socket.timeout):
                    pass
                status = data.split(b" ", 2)[1] if data.startswith(b"HTTP/1.1 ") else b"closed"
                answers[status] = answers.get(status, 0) + 1
            self.assertEqual(set(answers) - {b"200", b"503"}, set(), answers)
            self.assertGreater(answers.get(b"200", 0), 0, answers)
        finally:
            for sock in socks:
                sock.close()
        self.assertEqual(self.server.json("GET", "/api/identity")[0], 200)

    def test_pages_are_told_every_change_and_at_most_sixteen_at_once(self):
        pages = [LivePage(self.server.host, self.server.port) for _ in range(16)]
        try:
            self.assertEqual([page.status for page in pages], [101] * 16)
            extra = LivePage(self.server.host, self.server.port)
            self.assertEqual(extra.status, 503)
            extra.close()
            cross = LivePage(self.server.host, self.server.port, origin="http://evil.example")
            self.assertEqual(cross.status, 403)
            cross.close()
            first = pages[0].message()
            self.assertIn("settings", first)
            # A SCPI client's set reaches the page without its asking.
            scpi = Client(self.server.scpi_port)
            try:
                scpi.send(b":PULS2:WIDT 7E-6\n")
                self.assertEqual(scpi.query("*OPC?"), "1")
            finally:
                scpi.close()
            wait_for(lambda: abs(pages[0].message()["settings"]["width"][1] - 7e-6) < 1e-12,
                     "the page told of channel B's new width")
        finally:
            for page in pages:
                page.close()


class Beyond(unittest.TestCase):
    """A server on every address says that anyone there can watch, and keeps
    to the allow-list."""

    def test_every_address_warns_and_the_allow_list_holds(self):
        sim = Simulator()
        try:
            server = WebServe(sim, web="0.0.0.0:0", scpi=False, allow=["10.11.12.0/24"])
            try:
                self.assertIsNone(server.scpi_port)
                wait_for(lambda: "anyone on that network can watch" in server.complained(), "the warning")
                answer = raw("127.0.0.1", server.port,
                             b"GET /api/identity HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % server.port)
                self.assertIn(b" 403 ", answer.split(b"\r\n", 1)[0])
                self.assertIn(b"allow-list", answer)
            finally:
                self.assertEqual(server.end(), 0)
        finally:
            sim.close()


if __name__ == "__main__":
    unittest.main()
