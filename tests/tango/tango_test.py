"""jt6400-tango against the simulated generator, with PyTango as the client:
the attributes made from the setting table for every model, writes that
reach the generator once and come back read, the panel's limits, lists and
refusals, and the generator's own refusals."""
import os
import re
import unittest

import tango

from tango_support import Events, SecondSimulator, Simulator, TangoServer, send_to_simulator, wait_for

# What the generator answers to a list setting's query, and the panel's
# captions that may stand for it (one word is in several lists).
CAPTIONS = {
    "NORM": {"Continuous", "Normal"}, "SING": {"Single Shot"}, "BURS": {"Burst"}, "DCYC": {"Duty Cycle"},
    "DIS": {"Disabled"}, "TRIG": {"Triggered"}, "GAT": {"Gated"}, "REARM": {"ReArm"},
    "FALL": {"Falling"}, "RIS": {"Rising"}, "LOW": {"Low", "Active Low"}, "HIGH": {"High", "Active High"},
    "INV": {"Inverted"}, "LOWWR": {"ActiveLoWR"}, "HIGHWR": {"ActiveHiWR"},
    "T0": {"T0"}, "CHA": {"ChA", "Ch A"}, "CHB": {"ChB", "Ch B"}, "CHC": {"ChC", "Ch C"}, "CHD": {"ChD", "Ch D"},
    "CHE": {"Ch E"}, "CHF": {"Ch F"}, "CHG": {"Ch G"}, "CHH": {"Ch H"},
}
MUX_GATES = ["Disabled", "Gated", "Inhibit", "Invert"]
# The status poll's questions, asked once a second between the requests.
POLL = {":PULS0:STAT?", "*ERS?", ":PULS0:COUN:COUN?", ":PULS0:EXTP:PER?"}


def requested(lines):
    """The lines of a trace that requests sent: the status poll's left out."""
    return [line for line in lines if line not in POLL]

# model: channels, standard channels, Plus features
MODELS = {
    "6402": (2, 2, False), "6404": (4, 4, False), "6402+": (4, 2, True),
    "6404+": (8, 4, True), "6422": (4, 2, True), "6424": (8, 4, True),
}
CHANNEL_SETTINGS = ["Enabled", "Delay", "Width", "Mode", "BurstCount", "DutyCycleOn", "DutyCycleOff",
                    "SyncSource", "Polarity", "WaitCount", "GateMode"]
OUTPUT_STAGE = ["Amplitude", "Multiplexer", "MuxGate"]
PLUS = ["PeriodCounter", "PeriodCounterAutoUpdate", "PeriodsToAverage", "ShotCounter", "ShotCounterSource",
        "SyncUpdate", "DutyCycleCounts"]
SYSTEM = ["Period", "BurstCount", "PulseMode", "DutyCycleOnCounts", "DutyCycleOffCounts", "ExternalMode",
          "Threshold", "TriggerEdge", "GatePolarity", "AutoStart"]
FIXED = ["Model", "SerialNumber", "Firmware", "ShotCount", "MeasuredPeriod", "ErrorCode"]


def letter(n):
    return "ABCDEFGH"[n - 1]


def expected_attributes(model):
    channels, standard, plus = MODELS[model]
    names = FIXED + (PLUS if plus else []) + SYSTEM
    for n in range(1, channels + 1):
        names += ["Ch%s_%s" % (letter(n), s) for s in CHANNEL_SETTINGS]
        if n <= standard:
            names += ["Ch%s_%s" % (letter(n), s) for s in OUTPUT_STAGE]
    return names


def distinct_settings(model):
    """Values unlike the generator's defaults, on the system timer and on
    the first and last channel."""
    channels, _, plus = MODELS[model]
    last = channels
    lines = [":PULS0:PER 0.002", ":PULS0:MOD BURS", ":PULS0:BCO 7", ":PULS0:EXT:MODE TRIG", ":PULS0:EXT:LEV 3.3",
             ":PULS0:EXT:EDG FALL", ":PULS0:EXT:POL LOW", ":SYST:AUT 1",
             ":PULS%d:WIDT 0.000004" % last, ":PULS%d:DEL 0.00000012" % last, ":PULS%d:CMOD DCYC" % last,
             ":PULS%d:SYNC CHA" % last, ":PULS%d:POL INV" % last, ":PULS%d:CGAT HIGH" % last,
             ":PULS%d:WCO 5" % last, ":PULS%d:STAT 0" % last, ":PULS%d:PCO 11" % last,
             ":PULS1:OUTP:AMPL 4.5", ":PULS1:MUX 3", ":PULS1:MUXG 2"]
    if plus:
        lines += [":PULS0:CCO 9", ":PULS0:COUN:SOUR CHB", ":PULS0:EXTP:NCOU 4", ":SYST:UPD:AUTO 0"]
    return lines


def query_of(config):
    match = re.search(r'read with "([^"]+)"', config.description)
    return match.group(1) if match else None


class EveryModel(unittest.TestCase):
    def test_every_attribute_of_every_model_reads_what_the_generator_holds(self):
        for model in MODELS:
            with self.subTest(model=model):
                sim = Simulator("--model", model)
                try:
                    send_to_simulator(sim, distinct_settings(model))
                    server = TangoServer(sim)
                    try:
                        self.check_attributes(server.proxy, model)
                    finally:
                        self.assertEqual(server.end(), 0, server.output)
                finally:
                    sim.close()

    def check_attributes(self, proxy, model):
        names = list(proxy.get_attribute_list())
        self.assertEqual(sorted(names), sorted(expected_attributes(model) + ["State", "Status"]))
        self.assertEqual(proxy.Model, model)
        self.assertEqual(proxy.SerialNumber, 1234)
        self.assertEqual(proxy.Firmware, "2.1.0")
        checked = 0
        for name in names:
            config = proxy.get_attribute_config(name)
            query = query_of(config)
            if query is None:
                continue
            value = proxy.read_attribute(name).value
            answer = proxy.Query(query)
            if config.data_type == tango.CmdArgType.DevEnum:
                label = config.enum_labels[int(value)]
                if re.fullmatch(r"\d+", answer):
                    self.assertEqual(label, MUX_GATES[int(answer)], name)
                else:
                    self.assertIn(label, CAPTIONS[answer], name)
            elif config.data_type == tango.CmdArgType.DevBoolean:
                self.assertEqual(bool(value), int(answer) != 0, name)
            else:
                self.assertAlmostEqual(float(value), float(answer), places=12, msg=name)
            checked += 1
        self.assertEqual(checked, len(names) - len(FIXED) - 2)
        # The distinct values are what the attributes read.
        last = letter(MODELS[model][0])
        self.assertAlmostEqual(proxy.Period, 0.002, places=12)
        self.assertAlmostEqual(proxy.read_attribute("Ch%s_Width" % last).value, 4e-6, places=12)
        self.assertEqual(proxy.read_attribute("Ch%s_SyncSource" % last).value, 1)
        self.assertEqual(proxy.read_attribute("Ch%s_Enabled" % last).value, False)
        self.assertEqual(proxy.ChA_Multiplexer, 3)
        self.assertAlmostEqual(proxy.ChA_Amplitude, 4.5, places=6)


class Served(unittest.TestCase):
    """One 6404+ and one server; the width of channel A is refused by the
    generator for one value."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator("--model", "6404+", "--answer", "refuse@:PULS1:WIDT 0.000009")
        cls.server = TangoServer(cls.sim)
        cls.proxy = cls.server.proxy

    @classmethod
    def tearDownClass(cls):
        code = cls.server.end()
        cls.sim.close()
        assert code == 0, "jt6400-tango ended with %d: %s" % (code, cls.server.output)

    def sent(self, since, prefix):
        return [line for line in self.sim.received()[since:] if line.startswith(prefix)]

    def test_a_write_reaches_the_generator_once_and_its_read_back_comes_back(self):
        for value, sent, read in [(2e-6, ":PULS1:WIDT 0.000002000", 2e-6),
                                  # Off the 5 ns step: rounded as the panel rounds it.
                                  (3.0000012e-6, ":PULS1:WIDT 0.000003000", 3e-6)]:
            with self.subTest(value=value):
                before = len(self.sim.received())
                self.proxy.ChA_Width = value
                self.assertEqual(requested(self.sim.received()[before:]), [sent, ":PULS1:WIDT?"])
                self.assertAlmostEqual(self.proxy.ChA_Width, read, places=15)
        before = len(self.sim.received())
        self.proxy.ChB_Mode = 2
        self.assertEqual(requested(self.sim.received()[before:]), [":PULS2:CMOD BURS", ":PULS2:CMOD?"])
        self.assertEqual(self.proxy.ChB_Mode, 2)
        self.proxy.ChB_Mode = 0

    def test_limits_and_lists_are_the_panels(self):
        expected = {"Period": ("5e-08", "1000", "s"), "ChA_Width": ("1e-08", "1000", "s"),
                    "ChA_Delay": ("-1000", "1000", "s"), "ChA_Amplitude": ("3.3", "5", "V"),
                    "Threshold": ("0.2", "15", "V"), "BurstCount": ("1", "4000000000", ""),
                    "ChB_BurstCount": ("1", "1000000", ""), "ChA_WaitCount": ("0", "1000000", ""),
                    "PeriodsToAverage": ("1", "15", ""), "ChA_Multiplexer": ("0", "255", "")}
        for name, (low, high, unit) in expected.items():
            with self.subTest(name=name):
                config = self.proxy.get_attribute_config(name)
                self.assertEqual((float(config.min_value), float(config.max_value), config.unit),
                                 (float(low), float(high), unit))
        labels = {"PulseMode": ["Continuous", "Single Shot", "Burst", "Duty Cycle"],
                  "ChB_Mode": ["Normal", "Single Shot", "Burst", "Duty Cycle"],
                  "ExternalMode": ["Disabled", "Triggered", "Gated", "ReArm"],
                  "ChA_GateMode": ["Disabled", "Active Low", "Active High", "ActiveLoWR", "ActiveHiWR"],
                  "ChA_MuxGate": MUX_GATES,
                  "ChC_SyncSource": ["T0", "Ch A", "Ch B", "Ch C", "Ch D", "Ch E", "Ch F", "Ch G", "Ch H"]}
        for name, expected_labels in labels.items():
            with self.subTest(name=name):
                self.assertEqual(list(self.proxy.get_attribute_config(name).enum_labels), expected_labels)
        self.assertEqual(self.proxy.get_attribute_config("ChB_Width").label, "Ch B Width")
        # Times and voltages shown with the digits the generator takes.
        for name, shown in {"Period": "%.9f", "ChA_Delay": "%.12f", "ChA_Amplitude": "%.2f",
                            "MeasuredPeriod": "%.10f"}.items():
            with self.subTest(name=name):
                self.assertEqual(self.proxy.get_attribute_config(name).format, shown)
        # Beyond a limit: Tango refuses it, nothing is sent.
        before = len(self.sim.received())
        with self.assertRaises(tango.DevFailed):
            self.proxy.ChA_Width = 2000
        self.assertEqual(self.sent(before, ":PULS1:WIDT"), [])

    def test_the_panels_refusal_and_the_generators_refusal_raise_and_change_nothing(self):
        self.proxy.ChA_SyncSource = 2
        before = len(self.sim.received())
        with self.assertRaises(tango.DevFailed) as raised:
            self.proxy.ChB_SyncSource = 1
        self.assertEqual(raised.exception.args[0].desc, "Error. You cannot sync two channels to each other.")
        self.assertEqual(self.sent(before, ":PULS2:SYNC"), [])
        self.assertEqual(self.proxy.ChB_SyncSource, 0)
        self.proxy.ChA_SyncSource = 0

        width = self.proxy.ChA_Width
        before = len(self.sim.received())
        with self.assertRaises(tango.DevFailed) as raised:
            self.proxy.ChA_Width = 9e-6
        self.assertIn("ERR: refused", raised.exception.args[0].desc)
        self.assertEqual(requested(self.sim.received()[before:]), [":PULS1:WIDT 0.000009000"])
        self.assertEqual(self.proxy.ChA_Width, width)


class Commands(unittest.TestCase):
    """Run, Stop, the bins, the generator's own language, Init, and the
    change events of each, on one generator and one server: the client
    library keeps its event connection to a server it has subscribed to
    (and fails to make it again once that server is gone), so the server
    outlives every subscription of the process."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator("--model", "6404+")
        cls.server = TangoServer(cls.sim)
        cls.proxy = cls.server.proxy

    @classmethod
    def tearDownClass(cls):
        code = cls.server.end()
        cls.sim.close()
        assert code == 0, "jt6400-tango ended with %d: %s" % (code, cls.server.output)

    def setUp(self):
        self.subscriptions = []

    def tearDown(self):
        for subscription in self.subscriptions:
            subscription.close()

    def listen(self, attribute):
        events = Events(self.proxy, attribute)
        self.subscriptions.append(events)
        # The first event is the value at subscription.
        wait_for(events.values, "the first event of " + attribute)
        return events

    def test_run_stop_and_the_state_events(self):
        states = self.listen("State")
        self.assertEqual(states.last(), tango.DevState.ON)
        before = len(self.sim.received())
        self.proxy.Run()
        self.assertEqual(requested(self.sim.received()[before:]), [":PULS0:STAT ON"])
        self.assertEqual(self.proxy.state(), tango.DevState.RUNNING)
        self.assertIn("is running", self.proxy.status())
        wait_for(lambda: states.last() == tango.DevState.RUNNING, "the RUNNING event")
        self.proxy.Stop()
        self.assertEqual(self.proxy.state(), tango.DevState.ON)
        wait_for(lambda: states.last() == tango.DevState.ON, "the ON event")

    def test_change_events_for_a_write_a_recall_and_another_clients_line(self):
        widths = self.listen("ChA_Width")
        self.proxy.ChA_Width = 2e-6
        self.proxy.StoreBin(3)
        self.assertIn("*SAV 3", self.sim.received())
        wait_for(lambda: widths.last() == 2e-6, "the written width's event")
        # Another client of the line sets the width in the generator's words.
        self.assertEqual(self.proxy.SendCommand(":PULS1:WIDT 0.000004"), "ok")
        self.assertAlmostEqual(self.proxy.ChA_Width, 4e-6, places=15)
        wait_for(lambda: widths.last() == 4e-6, "the event of the width set by a line")
        before = len(self.sim.received())
        self.proxy.RecallBin(3)
        # The recall is followed by the whole read-back.
        received = self.sim.received()[before:]
        self.assertEqual(requested(received)[0], "*RCL 3")
        self.assertIn(":PULS0:PER?", received)
        self.assertIn(":PULS8:WIDT?", received)
        self.assertAlmostEqual(self.proxy.ChA_Width, 2e-6, places=15)
        wait_for(lambda: widths.last() == 2e-6, "the recalled width's event")
        self.assertEqual(self.proxy.state(), tango.DevState.ON)

    def test_the_generators_language_is_checked_as_the_terminals(self):
        self.proxy.ChA_Width = 1.5e-6
        self.assertEqual(self.proxy.Query(":PULS1:WIDT"), "0.000001500000")
        self.assertEqual(self.proxy.Query("*IDN?"), "JT,6404+,1234,2.1.0-3.0.7")
        before = len(self.sim.received())
        for text in [":PULS1:WIDT 1E-6\n*RST", "*IDN?\x1b", "   "]:
            with self.subTest(text=text):
                with self.assertRaises(tango.DevFailed) as raised:
                    self.proxy.SendCommand(text)
                self.assertIn("was not sent", raised.exception.args[0].desc)
        self.assertEqual(requested(self.sim.received()[before:]), [])
        # The generator's refusal of a line is its reply; of a bin, an error.
        self.assertTrue(self.proxy.SendCommand(":PULS1:NOSUCH 1").startswith("?"))
        with self.assertRaises(tango.DevFailed) as raised:
            self.proxy.StoreBin(9)
        self.assertIn("ERR", raised.exception.args[0].desc)

    def test_init_and_refresh_read_the_generator_back(self):
        states = self.listen("State")
        for command in ["Init", "Refresh"]:
            with self.subTest(command=command):
                before = len(self.sim.received())
                told = len(states.changes())
                self.proxy.command_inout(command)
                self.assertEqual(self.proxy.state(), tango.DevState.ON)
                received = self.sim.received()[before:]
                self.assertIn(":PULS0:PER?", received)
                self.assertIn(":PULS8:CGAT?", received)
                # INIT while it read, then ON again.
                wait_for(lambda: states.changes()[told:] == [tango.DevState.INIT, tango.DevState.ON],
                         "INIT and ON told")


class GeneratorState(unittest.TestCase):
    """The generator's error, loss and return; each test has a generator of
    its own."""

    def test_an_error_of_the_generator_is_an_alarm_until_it_is_cleared(self):
        sim = Simulator("--model", "6404+", "--error", "2")
        server = TangoServer(sim)
        try:
            proxy = server.proxy
            self.assertEqual(proxy.state(), tango.DevState.ALARM)
            self.assertIn("error 2: Over Temperature Error", proxy.status())
            self.assertEqual(proxy.ErrorCode, 2)
            proxy.SendCommand("*CLS")
            wait_for(lambda: proxy.state() == tango.DevState.ON, "the alarm's end")
            self.assertEqual(proxy.ErrorCode, 0)
        finally:
            self.assertEqual(server.end(), 0)
            sim.close()

    def test_the_generators_loss_is_a_fault_and_its_return_on_again(self):
        sim = Simulator("--model", "6404+")
        server = TangoServer(sim)
        try:
            proxy = server.proxy
            states = Events(proxy, "State")
            try:
                sim.vanish()
                wait_for(lambda: proxy.state() == tango.DevState.FAULT, "the FAULT state")
                self.assertIn("stopped answering", proxy.status())
                wait_for(lambda: tango.DevState.FAULT in states.values(), "the FAULT event")
                # Nothing reaches the line while it is away.
                with self.assertRaises(tango.DevFailed) as raised:
                    proxy.ChA_Width = 2e-6
                self.assertIn("not there", raised.exception.args[0].desc)
                # Another generator on the port is refused; the same one is
                # served again once it has been read back.
                sim.restart("--serial", "5678")
                wait_for(lambda: "5678" in proxy.status(), "the other generator refused")
                self.assertEqual(proxy.state(), tango.DevState.FAULT)
                sim.restart()
                wait_for(lambda: proxy.state() == tango.DevState.ON, "the ON state again")
                wait_for(lambda: states.last() == tango.DevState.ON, "the ON event")
                self.assertIn(":PULS8:WIDT?", sim.received())
                proxy.ChA_Width = 3e-6
                self.assertEqual(requested(sim.received())[-2:], [":PULS1:WIDT 0.000003000", ":PULS1:WIDT?"])
            finally:
                states.close()
        finally:
            self.assertEqual(server.end(), 0)
            sim.close()


class FileDatabase(unittest.TestCase):
    """The server as a site registers it, with its devices and their
    properties in a Tango database: here Tango's file database (-file=).
    A database server (tango-db on MariaDB) is not installed on this
    machine, and its set-up asks questions that a test cannot answer."""

    def test_each_device_finds_its_generator_by_its_port_or_serial_number(self):
        sim = Simulator("--serial", "1111")
        other = SecondSimulator(sim, "COM2", "--serial", "1234", "--model", "6424")
        database = os.path.join(sim.dir.name, "jt6400.res")
        with open(database, "w") as f:
            f.write('jt6400-tango/test/DEVICE/JT6400: "lab/timing/gen1",\\\n'
                    '                                 "lab/timing/gen2"\n'
                    "lab/timing/gen1->Port: COM2\n"
                    "lab/timing/gen2->SerialNumber: 1111\n")
        server = TangoServer(sim, "-file=" + database)
        try:
            gen1 = server.proxy
            gen2 = tango.DeviceProxy(server.name().replace("gen1", "gen2"))
            wait_for(lambda: gen2.state() == tango.DevState.ON, "the second device's generator")
            self.assertEqual((gen1.Model, gen1.SerialNumber), ("6424", 1234))
            self.assertIn("on COM2", gen1.status())
            self.assertEqual((gen2.Model, gen2.SerialNumber), ("6404+", 1111))
            self.assertIn("on COM1", gen2.status())
            # Each device's lines go to its own generator.
            gen1.ChH_Width = 2e-6
            self.assertEqual(requested(other.received())[-2:], [":PULS8:WIDT 0.000002000", ":PULS8:WIDT?"])
            gen2.Run()
            self.assertEqual(requested(sim.received())[-1], ":PULS0:STAT ON")
            self.assertNotIn(":PULS0:STAT ON", other.received())
            self.assertEqual((gen1.state(), gen2.state()), (tango.DevState.ON, tango.DevState.RUNNING))
        finally:
            self.assertEqual(server.end(), 0, server.output)
            other.close()
            sim.close()


if __name__ == "__main__":
    unittest.main()
