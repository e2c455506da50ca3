"""The cartridge's profile sheets and status panel in headless Chromium,
from the main page of `quorvane monitor ui --monitor` on a scratch suite
folder with the example profiles (which watch only this machine): a
profile's description edited, its type changed and changed back (the sheet
shows itself again each time), a copy cancelled, the add wizard's General
page, and a row's status panel. Screenshots of the General page in both
sheets and of the panel."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import browser  # noqa: E402

check = browser.check
source = os.environ["QV_SOURCE_DIR"]
suite = tempfile.mkdtemp(prefix="qv-suite-")
datfiles = os.path.join(suite, "qvm_alrt", "datfiles")
os.makedirs(datfiles)
shutil.copy(os.path.join(source, "examples", "rivid.ini"), os.path.join(suite, "qvm_alrt", "rivid.ini"))
examples = os.path.join(source, "examples", "monitor")
for name in sorted(os.listdir(examples)):
    if name.endswith(".amp"):
        shutil.copy(os.path.join(examples, name), os.path.join(datfiles, name))


def amp_files():
    return sorted(n for n in os.listdir(datfiles) if n.endswith(".amp"))


def stored(name, key):
    with open(os.path.join(datfiles, name), encoding="latin-1") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\r\n").split("=", 1)[1]
    return None


before = amp_files()
web = browser.Browser("monitor_sheets_web")
program = browser.Quorvane(["monitor", "ui", "--app", suite, "--monitor"],
                           {"QUORVANE_KEY_FILE": os.path.join(suite, "key")})
SHEET = "Edit Alerting and Monitoring Profile"


def row_button(description, name):
    if not web.profile_button(description, name):
        browser.fail("%r is not listed" % description)


def expect_title(title):
    """Waits for a page of that title; a failure keeps a screenshot and the
    page's text."""
    if not web.wait_title(title):
        web.shot("unexpected")
        browser.fail("%r instead of %r:\n%s" % (web.title, title, web.text()))


def reach(done, what):
    """After a button that opens a window: it comes at once, or, when the
    cartridge opened it after the answer was sent (a sheet shown again on a
    new type), the main page offers a link to it."""
    end = time.time() + 30
    while time.time() < end:
        if web.stable(done):
            return
        if web.title == "Monitor profiles" and web.finds('p.notice a'):
            web.stable(lambda: web.find('p.notice a').click())
        time.sleep(0.2)
    web.shot("unexpected")
    browser.fail("%s did not come: %r\n%s" % (what, web.title, web.text()))


def open_window(title):
    reach(lambda: web.title == title, repr(title))


def choose_type(index):
    from selenium.webdriver.support.ui import Select
    Select(web.find('select[name="c1053"]')).select_by_index(index)


try:
    web.open(program.address)
    expect_title("Monitor profiles")
    check(web.wait_text("Local host ping"), web.text())

    # A new description and OK rewrite the profile's file.
    row_button("Local host ping", "edit")
    open_window(SHEET)
    check(web.wait_text("Device to Monitor"), web.text())
    web.shot("edit-sheet-general")
    field = web.find('input[name="c1055"]')
    field.clear()
    field.send_keys("Ping of this machine")
    web.button("press", "OK").click()
    expect_title("Monitor profiles")
    check(web.wait_text("Ping of this machine"), web.text())
    check(stored("lert0000.amp", "Description") == "Ping of this machine", stored("lert0000.amp", "Description"))

    # Another type closes the sheet and shows it again on that type; back to
    # PING the same way; the changed host then asks "Flush History".
    row_button("Ping of this machine", "edit")
    open_window(SHEET)
    choose_type(1)  # DNS
    web.button("press", "OK").click()
    open_window(SHEET)
    check(web.wait_text("Asks a Domain Name Server"), web.text())
    web.shot("edit-sheet-new-type")
    choose_type(2)  # PING, the first protocol
    web.button("press", "OK").click()
    open_window(SHEET)
    check(web.wait_text("Sends ICMP echo requests"), web.text())
    web.button("press", "OK").click()
    # The type change cleared the host, which the PING page needs.
    open_window("Invalid Profile Data")
    check("You must enter a host name." in web.text(), web.text())
    web.button("answer", "OK").click()
    open_window(SHEET)
    host = web.find('input[name="c1097"]')
    host.clear()
    host.send_keys("localhost")
    web.button("press", "OK").click()
    open_window("Flush History")
    check("Do you want to flush the log file?" in web.text(), web.text())
    web.shot("flush-history")
    web.button("answer", "No").click()
    expect_title("Monitor profiles")
    check(stored("lert0000.amp", "MonitorType") == "PING", stored("lert0000.amp", "MonitorType"))
    check(stored("lert0000.amp", "HostName") == "localhost", stored("lert0000.amp", "HostName"))

    # A cancelled copy writes nothing.
    row_button("Ping of this machine", "copy")
    open_window(SHEET)
    check(web.find('input[name="c1055"]').get_attribute("value") == "Copy of Ping of this machine", "the copy's name")
    web.button("press", "Cancel").click()
    expect_title("Monitor profiles")
    check(amp_files() == before, "files after the cancelled copy: %r" % amp_files())

    # The add wizard opens on its General page with the grouped type list.
    web.stable(lambda: web.button("add", "1").click())
    open_window("Create Alerting and Monitoring Profile")
    check(web.wait_text("Add Alerting and Monitoring Profile - Description and Monitor Type"), web.text())
    headings = [o.text for o in web.finds('select[name="c1053"] option.heading')]
    check("IP Device Monitors" in headings and "Disk and File Monitors" in headings, headings)
    web.shot("wizard-general")
    web.button("press", "Cancel").click()
    expect_title("Monitor profiles")
    check(amp_files() == before, "files after the cancelled wizard: %r" % amp_files())

    # A row's status panel beside the list.
    row_button("Ping of this machine", "status")
    reach(lambda: "Next Poll Time:" in web.text(), "the status panel")
    check("Ping of this machine" in web.text(), web.text())
    web.shot("status-panel")
finally:
    web.close()
    status = program.stop()
    shutil.rmtree(suite, ignore_errors=True)

check(status == 0, "exit status %s\n%s" % (status, program.errors))
print("screenshots in " + web.shots)
