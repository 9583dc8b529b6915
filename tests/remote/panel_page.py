"""The panel's web page in headless Chromium, for the panel's own test
(PanelWebTest.cpp), which runs this script against the page's address and
answers it: it prints "ready" once the control page shows the generator,
waits for the width the test sets in the window to appear ("seen"), types a
width into "Ch A Width" and picks the burst mode in "Ch B Mode" ("typed"),
and waits until the page shows "Ch B Burst Count" editable ("greyed as the
window")."""
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from web_browser_test import browser, close, control, enabled, value_of
from web_support import wait_for


def say(text):
    print(text, flush=True)


def main(url):
    driver = browser()
    try:
        driver.get(url.replace("/?", "/control?"))
        wait_for(lambda: value_of(driver, "T0 Period"), "the control page")
        wait_for(lambda: not enabled(driver, "Ch B Burst Count"), "the normal mode's greyed burst count")
        say("ready")
        wait_for(lambda: value_of(driver, "Ch C Width") == "0.000005000", "the window's width in the page")
        say("seen")
        width = control(driver, "Ch A Width")
        width.clear()
        width.send_keys("4.5E-6", Keys.ENTER)
        Select(control(driver, "Ch B Mode")).select_by_visible_text("Burst")
        say("typed")
        wait_for(lambda: enabled(driver, "Ch B Burst Count"), "the burst count editable")
        wait_for(lambda: value_of(driver, "Ch A Width") == "0.000004500", "the width read back")
        say("greyed as the window")
        if driver.find_element(By.ID, "message").text:
            raise AssertionError(driver.find_element(By.ID, "message").text)
    finally:
        close(driver)


if __name__ == "__main__":
    main(sys.argv[1])
