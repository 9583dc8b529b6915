#!/usr/bin/python3
"""The web page's figures in one run against one simulated generator
(jt6400-cli serve --web, headless Chromium): page load to the full control
page, an edit typed in the page to its command on the wire, a SCPI client's
change to the page's update (median and p95 of each), and the idle CPU of
serve --web with one page open.

Usage: bench/web.py BUILD_DIR"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "remote"))
os.environ.setdefault("JT6400_BIN", os.path.join(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build"), "bin"))

from selenium.webdriver.common.keys import Keys  # noqa: E402

from serve_support import Client  # noqa: E402
from web_browser_test import browser, close, control, value_of  # noqa: E402
from web_support import Simulator, WebServe, wait_for  # noqa: E402

LOADS = 10
EDITS = 20
UPDATES = 20
IDLE_SECONDS = 10


def p95(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def row(name, values, target):
    median = statistics.median(values)
    print("%-40s %9.1f ms %9.1f ms   %s" % (name, median * 1000, p95(values) * 1000, target))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    sim = Simulator()
    server = WebServe(sim)
    driver = browser()
    try:
        url = "http://%s/control?token=%s" % (server.address(), server.token)
        loads = []
        for _ in range(LOADS):
            start = time.monotonic()
            driver.get(url)
            wait_for(lambda: value_of(driver, "Ch H Gate Mode") is not None and value_of(driver, "T0 Period"),
                     "the full control page", timeout=60)
            loads.append(time.monotonic() - start)

        edits = []
        for i in range(EDITS):
            sent = ":PULS1:WIDT 0.%09d" % (2000 + i * 5)
            field = control(driver, "Ch A Width")
            field.clear()
            start = time.monotonic()
            field.send_keys("%.9f" % ((2000 + i * 5) * 1e-9), Keys.ENTER)
            wait_for(lambda: sent in sim.received(), "the edit on the wire", timeout=60)
            edits.append(time.monotonic() - start)

        updates = []
        scpi = Client(server.scpi_port)
        try:
            for i in range(UPDATES):
                shown = "0.%09d" % (3000 + i * 5)
                start = time.monotonic()
                scpi.send((":PULS2:WIDT %.9f\n" % ((3000 + i * 5) * 1e-9)).encode())
                wait_for(lambda: value_of(driver, "Ch B Width") == shown, "the page's update", timeout=60)
                updates.append(time.monotonic() - start)
        finally:
            scpi.close()

        # One page open, nobody doing anything: serve's own share of a core.
        time.sleep(1)
        before, at = cpu_seconds(server.proc.pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        idle = (cpu_seconds(server.proc.pid) - before) / (time.monotonic() - at) * 100

        print("web page (serve --web, headless Chromium)     median        p95   target")
        row("page load to the full control page", loads, "")
        row("edit in the page to the wire", edits, "")
        row("SCPI change to the page's update", updates, "< 1000 ms")
        print("%-40s %9.2f %%   (target < 1 %%)" % ("idle CPU of serve --web, one page open", idle))
    finally:
        close(driver)
        server.end()
        sim.close()


if __name__ == "__main__":
    main()
