"""The web page in a real browser (headless Chromium driven by Selenium)
against jt6400-cli serve --web and the simulated generator: what a user
sees and does, found by the controls' accessible names, and what reaches the
generator's line."""
import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from serve_support import Client
from web_support import WAIT, Simulator, WebServe, wait_for

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def browser():
    """A headless Chromium with a profile of its own, ended by its owner."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     "--window-size=1400,1800", "--no-first-run", "--disable-extensions"):
        options.add_argument(argument)
    profile = tempfile.mkdtemp(prefix="jt6400-chromium-")
    options.add_argument("--user-data-dir=" + profile)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    driver.jt6400_profile = profile
    return driver


def close(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.jt6400_profile, ignore_errors=True)


def control(driver, name):
    """The control a screen reader announces as Name."""
    return driver.find_element(By.CSS_SELECTOR, '[aria-label="%s"]' % name)


def value_of(driver, name):
    """The control's value; None while the page has not built it."""
    try:
        return control(driver, name).get_property("value")
    except (NoSuchElementException, StaleElementReferenceException):
        return None


def enabled(driver, name):
    return control(driver, name).is_enabled()


def sets(lines):
    return [line for line in lines if not line.rstrip().endswith("?")]


class WebPageInABrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()
        cls.server = WebServe(cls.sim)
        cls.drivers = []

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            close(driver)
        code = cls.server.end()
        cls.sim.close()
        assert code == 0, "serve ended with %d: %s" % (code, cls.server.complained())

    def open(self, path="/control", token=True):
        driver = browser()
        self.drivers.append(driver)
        url = "http://%s/%s" % (self.server.address(), path.lstrip("/"))
        if token:
            url += "?token=" + self.server.token
        driver.get(url)
        if path == "/control":
            wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, '[aria-label="T0 Period"]'), "the control page")
            wait_for(lambda: value_of(driver, "T0 Period"), "the period shown")
        return driver

    def test_the_welcome_page_shows_the_generator_and_links_on_with_the_token(self):
        driver = self.open("/")
        wait_for(lambda: driver.find_element(By.ID, "model").text == "6404+", "the model")
        self.assertEqual(driver.find_element(By.ID, "serialNumber").text, "1234")
        self.assertEqual(driver.find_element(By.ID, "firmware").text, "2.1.0")
        self.assertEqual(driver.find_element(By.ID, "port").text, "COM1")
        self.assertEqual(driver.find_element(By.ID, "scpi").text,
                         "TCPIP::127.0.0.1::%d::SOCKET" % self.server.scpi_port)
        wait_for(lambda: driver.find_element(By.ID, "runState").text in ("Running", "Stopped"), "the run state")
        link = driver.find_element(By.ID, "controlLink")
        self.assertTrue(link.get_attribute("href").endswith("/control?token=" + self.server.token))
        link.click()
        wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, '[aria-label="Ch A Width"]'), "the control page")
        self.assertEqual(control(driver, "Ch A Width").accessible_name, "Ch A Width")

    def test_a_width_typed_reaches_the_generator_once(self):
        driver = self.open()
        width = control(driver, "Ch A Width")
        before = len(self.sim.received())
        width.clear()
        width.send_keys("4.5E-6", Keys.ENTER)
        wait_for(lambda: ":PULS1:WIDT?" in self.sim.received()[before:], "the width read back")
        self.assertEqual(sets(self.sim.received()[before:]), [":PULS1:WIDT 0.000004500"])
        wait_for(lambda: value_of(driver, "Ch A Width") == "0.000004500", "the width shown")
        self.assertEqual(driver.find_element(By.ID, "message").text, "")

    def test_a_mode_change_greys_the_controls_the_window_greys(self):
        driver = self.open()
        mode = Select(control(driver, "Ch B Mode"))
        mode.select_by_visible_text("Normal")
        wait_for(lambda: not enabled(driver, "Ch B Burst Count"), "the burst count greyed")
        for mode_text, burst, duty in [("Burst", True, False), ("Duty Cycle", False, True), ("Normal", False, False)]:
            Select(control(driver, "Ch B Mode")).select_by_visible_text(mode_text)
            wait_for(lambda: enabled(driver, "Ch B Burst Count") == burst and
                     enabled(driver, "Ch B Duty Cycle On") == duty and
                     enabled(driver, "Ch B Duty Cycle Off") == duty, "the %s mode's controls" % mode_text)
        # The trigger controls follow the external input's mode.
        Select(control(driver, "External Mode")).select_by_visible_text("Gated")
        wait_for(lambda: enabled(driver, "Gate Polarity") and
                 not enabled(driver, "Trigger Edge"), "the gate's controls")
        Select(control(driver, "External Mode")).select_by_visible_text("Disabled")
        wait_for(lambda: not enabled(driver, "Gate Polarity"), "the trigger controls greyed")

    def test_a_scpi_clients_change_appears_without_reload(self):
        driver = self.open()
        driver.execute_script("window.jt6400Loaded = true;")
        scpi = Client(self.server.scpi_port)
        try:
            scpi.send(b":PULS2:DEL 1.25E-6\n")
            self.assertEqual(scpi.query("*OPC?"), "1")
        finally:
            scpi.close()
        wait_for(lambda: value_of(driver, "Ch B Delay") == "0.000001250000", "channel B's delay in the page")
        self.assertTrue(driver.execute_script("return window.jt6400Loaded === true;"), "the page was reloaded")

    def test_two_browsers_see_each_others_edits(self):
        first, second = self.open(), self.open()
        for writer, reader, text, shown in [(first, second, "3E-6", "0.000003000"),
                                            (second, first, "6E-6", "0.000006000")]:
            field = control(writer, "Ch C Width")
            field.clear()
            field.send_keys(text, Keys.ENTER)
            wait_for(lambda: value_of(reader, "Ch C Width") == shown, "the other browser's edit")

    def test_without_the_token_the_page_only_shows_and_an_edit_is_refused(self):
        driver = self.open(token=False)
        self.assertIn("Read-only", driver.find_element(By.ID, "access").text)
        wait_for(lambda: not enabled(driver, "Ch A Width"), "the width read-only")
        self.assertFalse(enabled(driver, "T0 Period"))
        self.assertFalse(driver.find_element(By.ID, "runButton").is_enabled())
        before = len(self.sim.received())
        status = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/settings/width', {method: 'PUT', headers: {'Content-Type': 'application/json'},
                                          body: JSON.stringify({value: 8e-6, channel: 1})})
              .then(r => done(r.status), e => done(String(e)));""")
        self.assertEqual(status, 403)
        self.assertEqual(sets(self.sim.received()[before:]), [])


if __name__ == "__main__":
    unittest.main()
